// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "system/system_clock.hpp"

namespace slope::platform::system {
namespace {

using std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (saved_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", saved_.c_str(), 1);
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::string saved_;
};

TEST(SystemClock, TimeOfDayIsLocalTimeInHundredths) {
  struct Case {
    const char* zone;
    int offset_hours;  // local time minus UTC
  };
  constexpr Case kCases[] = {{"UTC0", 0}, {"XST-3", 3}, {"YST5", -5}, {"ZST-13", 13}};
  SystemClock clock;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.zone);
    ScopedTimeZone zone(c.zone);
    // Read on the clock the code reads: time() takes a coarser copy of it, which lags behind for
    // a moment when the system's clock is stepped.
    const auto now_s = [] {
      timespec ts{};
      clock_gettime(CLOCK_REALTIME, &ts);
      return static_cast<std::int64_t>(ts.tv_sec);
    };
    const std::int64_t before = now_s();
    const std::int32_t cs = clock.time_of_day_cs();
    const std::int64_t after = now_s();
    ASSERT_GE(cs, 0);
    ASSERT_LE(cs, 8'639'999);
    const auto expected_second = [&](std::int64_t t) {
      return static_cast<std::int32_t>(((t + c.offset_hours * 3600) % 86400 + 86400) % 86400);
    };
    const std::int32_t second = cs / 100;
    EXPECT_TRUE(second == expected_second(before) || second == expected_second(after))
        << "read " << cs << " hundredths";
  }
}

TEST(SystemClock, SleepsUntilTheDeadlineAndNotForAPastOne) {
  SystemClock clock;
  const MonoTime start = clock.now();
  EXPECT_EQ(
      start.count() / 1'000'000,
      std::chrono::duration_cast<MonoTime>(Steady::now().time_since_epoch()).count() / 1'000'000)
      << "now() is the steady clock";
  clock.sleep_until(start + milliseconds(30));
  const MonoTime woke = clock.now();
  EXPECT_GE(woke - start, milliseconds(30));

  // A deadline in the past returns without sleeping, however far back it is: the thread never
  // goes to sleep (counted, so a busy machine that takes the processor away does not count).
  const auto sleeps = [] {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
  };
  const auto before = sleeps();
  clock.sleep_until(woke - std::chrono::hours(1));
  clock.sleep_until(MonoTime::min());
  EXPECT_EQ(sleeps(), before) << "a deadline in the past slept";
  EXPECT_GE(clock.now(), woke);
}

}  // namespace
}  // namespace slope::platform::system
