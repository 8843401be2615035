// SPDX-License-Identifier: MIT
#pragma once
// Devices for the replay of one game of a session: until `caught_up` says so, the games before it
// play unseen and unheard, as fast as a timedemo; then the game itself plays at its own pace,
// shown and heard as any playback. Time goes on from where the fast part left it, so that the
// pace of play never sees the jump. The keyboard is the real one throughout: Q stops the replay.

#include <atomic>
#include <functional>
#include <memory>

#include "devices.hpp"

namespace slope {

class FastForward final {
 public:
  // `real` outlives this; `caught_up` is asked on the game's thread until it first says yes.
  FastForward(const platform::Devices& real, std::function<bool()> caught_up);
  ~FastForward();
  FastForward(const FastForward&) = delete;
  FastForward& operator=(const FastForward&) = delete;

  // The devices to hand to the services; they refer to this, which must outlive them.
  platform::Devices devices();

  // Whether the games before are still being played through.
  bool fast();

 private:
  class Screen;
  class Keys;
  class Speaker;
  class Time;
  class Gate;
  struct Parts;

  // The time the devices give: the real one, moved on by every wait skipped while fast.
  platform::MonoTime now();
  // While fast: a wait until `deadline`, skipped by moving the time on instead.
  void skip_to(platform::MonoTime deadline);
  // A deadline in the time the devices give, in the real devices' time.
  platform::MonoTime real_deadline(platform::MonoTime deadline) const;

  platform::Devices real_;
  std::function<bool()> caught_up_;
  // Read by the speaker's thread: while it is set, the speaker takes no tones and the game's
  // thread throws them away, so that the music queue has one reader at a time.
  std::atomic<bool> fast_{true};
  platform::MonoTime skipped_{};
  platform::ToneSource* source_ = nullptr;
  std::unique_ptr<Parts> parts_;
};

}  // namespace slope
