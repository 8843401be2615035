// SPDX-License-Identifier: MIT
#include "daily.hpp"

#include <chrono>
#include <cstdio>

namespace slope {

std::string utc_day(std::time_t time) {
  using namespace std::chrono;
  const year_month_day day{floor<days>(system_clock::from_time_t(time))};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return text;
}

std::uint32_t daily_random_state(std::string_view day) {
  using namespace std::chrono;
  const auto number = [&day](std::size_t at, std::size_t digits) {
    int n = 0;
    for (std::size_t i = at; i < at + digits; ++i) n = n * 10 + (day[i] - '0');
    return n;
  };
  const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                            std::chrono::day{static_cast<unsigned>(number(8, 2))}};
  // The day's number, mixed so that one day's slope tells nothing of the next. Every recorded
  // daily run is played back through this: it must never change.
  auto x = static_cast<std::uint32_t>(sys_days{date}.time_since_epoch().count());
  x *= 0x9E3779B9u;
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  return x & 0xFFFFFFu;
}

}  // namespace slope
