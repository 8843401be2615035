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
  // The player is a thread only while there are tones: it ends once the queue is empty, and
  // queue_changed() starts it again, so an idle game holds no thread and costs no wake-ups here.
  SilentToneOutput() = default;
  ~SilentToneOutput() override;
  SilentToneOutput(const SilentToneOutput&) = delete;
  SilentToneOutput& operator=(const SilentToneOutput&) = delete;

  void start(ToneSource& source) override;
  // Takes the next tone and starts the player with it, unless the player plays already, so a
  // new tone starts at once; a cut tone ends at once.
  void queue_changed() override;
  // Ends and joins the player thread; idempotent.
  void stop() override;

  // How long a tone lasts: duration_ticks music ticks.
  static std::chrono::nanoseconds tone_length(const Tone& tone);

 private:
  void play(ToneSource& source, Tone tone, std::uint32_t cuts);

  std::mutex mutex_;
  std::condition_variable wake_;
  ToneSource* source_ = nullptr;
  bool stopping_ = false;
  bool playing_ = false;  // the player thread runs, under mutex_
  std::thread player_;
};

}  // namespace slope::platform::system
