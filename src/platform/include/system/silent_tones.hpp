// SPDX-License-Identifier: MIT
#pragma once
// A tone generator without a speaker: it plays nothing, but takes each tone off the queue when a
// real speaker would have finished it, so the music's timing (a full queue making the program
// wait, a cut-off emptying it) is the same as with sound.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "devices.hpp"

namespace slope::platform::system {

class SilentToneOutput final : public ToneOutput {
 public:
  // An idle player sleeps until queue_changed() wakes it: every tone the services queue is
  // followed by that call, so an idle game costs no wake-ups here.
  SilentToneOutput() = default;
  ~SilentToneOutput() override;
  SilentToneOutput(const SilentToneOutput&) = delete;
  SilentToneOutput& operator=(const SilentToneOutput&) = delete;

  // Starts the player thread; it blocks every signal, so signals reach the game thread.
  void start(ToneSource& source) override;
  // Wakes the player so a new tone starts, or a cut tone ends, at once.
  void queue_changed() override;
  // Ends and joins the player thread; idempotent.
  void stop() override;

  // How long a tone lasts: duration_ticks music ticks.
  static std::chrono::nanoseconds tone_length(const Tone& tone);

 private:
  void play(ToneSource& source);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::uint64_t changes_ = 0;  // counts queue_changed() calls, under mutex_
  std::thread player_;
};

}  // namespace slope::platform::system
