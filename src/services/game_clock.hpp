// SPDX-License-Identifier: MIT
#pragma once
// The time-of-day clock the game reads: the computer's time at start, then counted on the
// monotonic clock, so that set_clock() changes only what the game sees.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devices.hpp"

namespace slope {

class GameClock final {
 public:
  explicit GameClock(platform::Clock& clock);

  // "HH:MM:SS", rounded to the nearest second; in the last half second of a day the hour is 24.
  std::string read();
  // False when the text is not a time "HH", "HH:MM" or "HH:MM:SS".
  bool set(std::string_view text);
  // The clock stood still for `duration` (a pause): it does not count that time.
  void hold(platform::MonoTime duration);
  // Hundredths of a second counted since the last set(), up to a day.
  std::int32_t hundredths_since_set();

 private:
  std::int32_t hundredths_now();

  platform::Clock& clock_;
  std::int32_t base_hundredths_ = 0;
  platform::MonoTime base_time_{};
  platform::MonoTime set_time_{};  // base_time_ at the last set(), moved on by every hold()
};

// The time of day as the clock text shows it.
std::string clock_text(std::int32_t hundredths);
// A clock text as hundredths since midnight, or nothing when it is not a valid time.
std::optional<std::int32_t> parse_clock_text(std::string_view text);

}  // namespace slope
