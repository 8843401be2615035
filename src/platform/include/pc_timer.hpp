// SPDX-License-Identifier: MIT
#pragma once
// The PC's programmable interval timer. The machine's sound and clock ticks are counts of its
// cycles; every conversion of a cycle count to time, and back, is made here.

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace slope::platform {

inline constexpr std::uint32_t kTimerHz = 1193180;
inline constexpr std::uint32_t kTimerCyclesPerTick = 2048;        // one music tick
inline constexpr std::uint32_t kTimerCyclesPerClockTick = 65536;  // the PC's clock, ~18.2 Hz

// Timer cycles as time, rounded down, and time as timer cycles, rounded up; exact and without
// overflow for any length of run.
constexpr std::chrono::nanoseconds timer_cycles_to_time(std::uint64_t cycles) {
  constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
  const auto whole = cycles / kTimerHz;
  const auto rest = cycles % kTimerHz;
  return std::chrono::nanoseconds(
      static_cast<std::int64_t>(whole * kNsPerSecond + rest * kNsPerSecond / kTimerHz));
}
constexpr std::uint64_t time_to_timer_cycles_up(std::chrono::nanoseconds t) {
  constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
  const auto ns = static_cast<std::uint64_t>(std::max<std::int64_t>(0, t.count()));
  const auto whole = ns / kNsPerSecond;
  const auto rest = ns % kNsPerSecond;
  return whole * kTimerHz + (rest * kTimerHz + kNsPerSecond - 1) / kNsPerSecond;
}

inline constexpr std::chrono::nanoseconds kMusicTick = timer_cycles_to_time(kTimerCyclesPerTick);
inline constexpr std::chrono::nanoseconds kClockTick =
    timer_cycles_to_time(kTimerCyclesPerClockTick);

}  // namespace slope::platform
