// SPDX-License-Identifier: MIT
#include "system/system_clock.hpp"

#include <ctime>
#include <thread>

namespace slope::platform::system {

MonoTime steady_now() {
  return std::chrono::duration_cast<MonoTime>(std::chrono::steady_clock::now().time_since_epoch());
}

std::int32_t SystemClock::time_of_day_cs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const time_t seconds = ts.tv_sec;
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  const std::int32_t second_of_day = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // A leap second (tm_sec 60) stays inside the day.
  const std::int32_t hundredths =
      second_of_day * 100 +
      static_cast<std::int32_t>(
          std::chrono::duration_cast<Hundredths>(std::chrono::nanoseconds(ts.tv_nsec)).count());
  return hundredths >= kHundredthsPerDay ? kHundredthsPerDay - 1 : hundredths;
}

void SystemClock::sleep_until(MonoTime deadline) {
  // One relative sleep against the steady clock: it restarts itself after a signal, and a sleep
  // the system refuses returns at once instead of being retried in a loop.
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline)));
}

}  // namespace slope::platform::system
