// SPDX-License-Identifier: MIT
#pragma once
// Today's slope: a run whose first game begins from a random state that the day gives, the same
// for every player that day (in UTC), rather than from the time of day.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace slope {

// The day of `time` in UTC, "YYYY-MM-DD".
std::string utc_day(std::time_t time);

// The random state the first game of `day`'s run ("YYYY-MM-DD", a real day) begins from.
std::uint32_t daily_random_state(std::string_view day);

}  // namespace slope
