/*
 * Checks the system clock, the absent joystick and the silent tone player against real time. The
 * time of day is read under several time zones, each set by a guard that restores the old one, and
 * is bracketed by two readings of the system's time. The tone tests share a locked queue that
 * records when tones are taken and how often it was asked, and they poll those records instead of
 * guessing how far the player has come. The queue is declared before the player, so it outlives
 * it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "system/no_joystick.hpp"
#include "system/silent_tones.hpp"
#include "system/system_clock.hpp"

namespace slope::platform::system {
namespace {

using std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

// Changes the zone of the whole process while it lives. In the loop below each guard ends before
// the next begins, so every zone starts from the original setting.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // Copied at once, because the setenv() that follows may invalidate the text getenv() points
    // to.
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
  // A copy would restore the zone a second time, perhaps while another guard is in force.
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
  // The sign in a POSIX TZ string is UTC minus local time, so "XST-3" is three hours ahead and its
  // offset here is +3.
  constexpr Case kCases[] = {{"UTC0", 0}, {"XST-3", 3}, {"YST5", -5}, {"ZST-13", 13}};
  SystemClock clock;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.zone);
    ScopedTimeZone zone(c.zone);
    const std::int64_t before = std::time(nullptr);
    const std::int32_t cs = clock.time_of_day_cs();
    const std::int64_t after = std::time(nullptr);
    ASSERT_GE(cs, 0);
    // A day has 24 * 3600 * 100 = 8,640,000 hundredths, counted from 0.
    ASSERT_LE(cs, 8'639'999);
    const auto expected_second = [&](std::int64_t t) {
      // The inner remainder can be negative: 7200 with offset -5 gives -10800, plus 86400 is
      // 75600, or 21:00 the day before. The outer remainder brings results of 86400 and more back
      // into the day.
      return static_cast<std::int32_t>(((t + c.offset_hours * 3600) % 86400 + 86400) % 86400);
    };
    const std::int32_t second = cs / 100;
    // The second may turn between the readings, so a match with either end is enough.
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

  // A deadline in the past returns without sleeping, however far back it is.
  const auto before = Steady::now();
  clock.sleep_until(woke - std::chrono::hours(1));
  // The extreme case: subtracting the present time from this value would overflow.
  clock.sleep_until(MonoTime::min());
  EXPECT_LT(Steady::now() - before, milliseconds(20));
  EXPECT_GE(clock.now(), woke);
}

TEST(NoJoystick, NoAxisAnswersAndNoButtonIsDown) {
  NoJoystick stick;
  for (const auto& axis : stick.measure_axes()) EXPECT_FALSE(axis.has_value());
  for (int b = 0; b < kButtons; ++b) EXPECT_FALSE(stick.button_down(b));
  EXPECT_EQ(stick.buttons_down_since_last_call(), 0U);
}

// A music queue a test fills from its own thread; notes when each tone was taken.
class TestSource final : public ToneSource {
 public:
  void push(Tone t) {
    std::lock_guard lock(mutex_);
    queue_.push_back(t);
  }
  // The queue is emptied before the count rises, so whoever sees the new count no longer finds the
  // old tones.
  void cut() {
    {
      std::lock_guard lock(mutex_);
      queue_.clear();
    }
    cuts_.fetch_add(1);
  }
  std::optional<Tone> next_tone() override {
    std::lock_guard lock(mutex_);
    // Counts looks at an empty queue too, so a test can tell that the player looked though it took
    // nothing.
    ++asks_;
    if (queue_.empty()) return std::nullopt;
    const Tone t = queue_.front();
    queue_.pop_front();
    taken_at_.push_back(Steady::now());
    return t;
  }
  std::uint32_t cut_count() const override { return cuts_.load(); }

  std::vector<Steady::time_point> taken_at() const {
    std::lock_guard lock(mutex_);
    return taken_at_;
  }
  std::size_t waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }
  int asks() const {
    std::lock_guard lock(mutex_);
    return asks_;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Tone> queue_;
  std::vector<Steady::time_point> taken_at_;
  int asks_ = 0;
  std::atomic<std::uint32_t> cuts_{0};
};

// Waits up to `limit` for `done`; the limits are generous, only to end a broken test.
template <typename Done>
bool eventually(Done done, milliseconds limit = milliseconds(5000)) {
  const auto until = Steady::now() + limit;
  // The condition is tried before the time, so it runs at least once even with a limit of zero.
  while (!done()) {
    if (Steady::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

TEST(SilentToneOutput, ToneLengthIsMusicTicksOfTheTimer) {
  // A tick is 2048 counts of a 1,193,180 Hz timer, so 31 ticks last about 53.2 ms. The first
  // number of a tone has no part in its length: {0, 4} still lasts 8192 counts, 6,865,686 ns
  // rounded down.
  EXPECT_EQ(SilentToneOutput::tone_length({1139, 31}).count(),
            31LL * 2048 * 1'000'000'000 / 1193180);
  EXPECT_EQ(SilentToneOutput::tone_length({0, 4}).count(), 6'865'686);
  EXPECT_EQ(SilentToneOutput::tone_length({603, 0}).count(), 0);
}

TEST(SilentToneOutput, TakesEachToneWhenThePreviousOneWouldHaveEnded) {
  TestSource source;
  constexpr Tone kTone{1139, 20};  // 34.3 ms
  for (int i = 0; i < 5; ++i) source.push(kTone);
  SilentToneOutput tones;
  tones.start(source);
  tones.queue_changed();
  ASSERT_TRUE(eventually([&] { return source.taken_at().size() == 5; }));
  const auto taken = source.taken_at();
  for (std::size_t i = 1; i < taken.size(); ++i) {
    // Only a lower bound is checked, since a busy machine may take a tone late but the player must
    // not take it early.
    EXPECT_GE(taken[i] - taken[i - 1], SilentToneOutput::tone_length(kTone)) << "tone " << i;
  }
  tones.stop();
}

TEST(SilentToneOutput, AnIdlePlayerStartsANewToneWhenWoken) {
  TestSource source;
  // The idle look is far longer than the test, so only queue_changed() can start the tone.
  SilentToneOutput tones(milliseconds(600'000));
  tones.start(source);
  // Waits for the first look at the empty queue; otherwise that look could take the tone and the
  // wake would go untested.
  ASSERT_TRUE(eventually([&] { return source.asks() >= 1; }));
  source.push({1015, 1});
  tones.queue_changed();
  EXPECT_TRUE(eventually([&] { return source.waiting() == 0; }, milliseconds(60'000)));
  tones.stop();
}

TEST(SilentToneOutput, ACutEndsTheToneAtOnce) {
  TestSource source;
  SilentToneOutput tones(milliseconds(600'000));
  source.push({1139, 60'000});  // about 103 s
  tones.start(source);
  tones.queue_changed();
  // Once the queue is empty the long tone is being played, so the cut below meets a tone under
  // way, not one still waiting.
  ASSERT_TRUE(eventually([&] { return source.waiting() == 0; }));
  source.cut();
  source.push({1015, 1});
  tones.queue_changed();
  // Had the long tone played on, this would not be taken for 100 s.
  EXPECT_TRUE(eventually([&] { return source.taken_at().size() == 2; }, milliseconds(60'000)));
  tones.stop();
}

TEST(SilentToneOutput, StopJoinsAndLeavesTheSourceAlone) {
  TestSource source;
  source.push({1139, 60'000});
  SilentToneOutput tones;
  tones.start(source);
  tones.queue_changed();
  ASSERT_TRUE(eventually([&] { return source.waiting() == 0; }));
  // Left in the queue on purpose: stop() must neither play it nor take it, so one tone still waits
  // at the end.
  source.push({1015, 1});
  const auto started = Steady::now();
  tones.stop();
  EXPECT_LT(Steady::now() - started, milliseconds(10'000)) << "stop() waited for the tone";
  const int asks = source.asks();
  std::this_thread::sleep_for(milliseconds(120));
  EXPECT_EQ(source.asks(), asks);
  EXPECT_EQ(source.waiting(), 1U);
  tones.stop();  // a second stop is harmless

  SilentToneOutput never_started;
  never_started.stop();
}

}  // namespace
}  // namespace slope::platform::system
