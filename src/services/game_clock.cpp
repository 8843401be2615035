// SPDX-License-Identifier: MIT
#include "game_clock.hpp"

#include <algorithm>
#include <cctype>

namespace slope {

GameClock::GameClock(platform::Clock& clock)
    : clock_(clock),
      base_hundredths_(clock.time_of_day_cs()),
      base_time_(clock.now()),
      set_time_(base_time_) {}

// The remainder wraps at midnight: two seconds after 23:59:59, 8639900 + 200 becomes 100, which is
// 00:00:01.
std::int32_t GameClock::hundredths_now() {
  const auto elapsed =
      std::chrono::duration_cast<platform::Hundredths>(clock_.now() - base_time_).count();
  return static_cast<std::int32_t>((base_hundredths_ + elapsed) % platform::kHundredthsPerDay);
}

std::string GameClock::read() {
  return clock_text(hundredths_now());
}

// A text that does not parse leaves the clock as it was; a valid one restarts both the time of day
// and the count since the set.
bool GameClock::set(std::string_view text) {
  const auto hundredths = parse_clock_text(text);
  if (!hundredths) return false;
  base_hundredths_ = *hundredths;
  base_time_ = clock_.now();
  set_time_ = base_time_;
  return true;
}

// Moving both starting points forward by the pause leaves each elapsed time as it was when the
// pause began.
void GameClock::hold(platform::MonoTime duration) {
  base_time_ += duration;
  set_time_ += duration;
}

std::int32_t GameClock::hundredths_since_set() {
  const auto elapsed =
      std::chrono::duration_cast<platform::Hundredths>(clock_.now() - set_time_).count();
  // The cap is applied in 64 bits, before the narrowing cast.
  return static_cast<std::int32_t>(std::min<std::int64_t>(elapsed, platform::kHundredthsPerDay));
}

// For example, 5949 gives 00:00:59 and 5950 gives 00:01:00.
std::string clock_text(std::int32_t hundredths) {
  // Hundredths of 50 and more round up, carrying into the minutes and the hours.
  const int seconds = (hundredths + 50) / 100;
  const int h = seconds / 3600;
  const int m = seconds / 60 % 60;
  const int s = seconds % 60;
  // Starts as eight colons; places 2 and 5 are never overwritten and stay as separators.
  std::string out(8, ':');
  out[0] = static_cast<char>('0' + h / 10);
  out[1] = static_cast<char>('0' + h % 10);
  out[3] = static_cast<char>('0' + m / 10);
  out[4] = static_cast<char>('0' + m % 10);
  out[6] = static_cast<char>('0' + s / 10);
  out[7] = static_cast<char>('0' + s % 10);
  return out;
}

// Parts left out count as zero and one digit is enough: "7:5" is 07:05:00, or 2550000.
std::optional<std::int32_t> parse_clock_text(std::string_view text) {
  int parts[3] = {0, 0, 0};
  const int limits[3] = {23, 59, 59};
  int part = 0;
  std::size_t i = 0;
  while (true) {
    int digits = 0;
    int value = 0;
    // Stops after two digits, so a third one is met by the colon test below and refused.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 2) {
      value = value * 10 + (text[i] - '0');
      ++digits;
      ++i;
    }
    // No digits means an empty text, a doubled colon or one at the end.
    if (digits == 0 || value > limits[part]) return std::nullopt;
    parts[part] = value;
    if (i == text.size()) break;
    if (text[i] != ':' || part == 2) return std::nullopt;
    ++i;
    ++part;
  }
  return (parts[0] * 3600 + parts[1] * 60 + parts[2]) * 100;
}

}  // namespace slope
