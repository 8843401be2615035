// SPDX-License-Identifier: MIT
#pragma once
// The computer's own clocks: the local time of day for the game's clock, and the steady clock for
// pacing. Every real run uses these, whatever shows the screen.

#include "devices.hpp"

namespace slope::platform::system {

// Steady time since the steady clock's epoch; the time base of SystemClock::now() and of every
// deadline a real keyboard is handed.
MonoTime steady_now();

class SystemClock final : public Clock {
 public:
  // Local time of day through localtime_r, so TZ and a faked time of day are honoured.
  std::int32_t time_of_day_cs() override;
  MonoTime now() override { return steady_now(); }
  // Sleeps on the steady clock as a relative sleep: an absolute sleep on the monotonic clock is
  // refused by some time-faking preloads, and a failed sleep must not turn the loop into a spin.
  void sleep_until(MonoTime deadline) override;
};

}  // namespace slope::platform::system
