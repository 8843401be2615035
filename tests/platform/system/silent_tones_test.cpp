// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "system/silent_tones.hpp"

namespace slope::platform::system {
namespace {

using std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

// A music queue a test fills from its own thread; notes when each tone was taken.
class TestSource final : public ToneSource {
 public:
  void push(Tone t) {
    std::lock_guard lock(mutex_);
    queue_.push_back(t);
  }
  void cut() {
    {
      std::lock_guard lock(mutex_);
      queue_.clear();
    }
    cuts_.fetch_add(1);
  }
  std::optional<Tone> next_tone() override {
    std::lock_guard lock(mutex_);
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
  while (!done()) {
    if (Steady::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

TEST(SilentToneOutput, ToneLengthIsMusicTicksOfTheTimer) {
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
    EXPECT_GE(taken[i] - taken[i - 1], SilentToneOutput::tone_length(kTone)) << "tone " << i;
  }
  tones.stop();
}

// The threads of this process, as the system counts them.
std::size_t threads_now() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++n;
  }
  return n;
}

TEST(SilentToneOutput, AnIdlePlayerHoldsNoThreadAndStartsANewToneWhenWoken) {
  TestSource source;
  // A thread of the process's own first: a sanitizer starts one of its own with the first.
  std::thread([] {}).join();
  const std::size_t before = threads_now();
  SilentToneOutput tones;
  tones.start(source);
  tones.queue_changed();
  // It looks at the queue, finds it empty and starts no thread: an idle game costs nothing.
  EXPECT_EQ(source.asks(), 1);
  EXPECT_EQ(threads_now(), before);
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(source.asks(), 1) << "the idle player looked again by itself";
  for (int jingle = 0; jingle < 3; ++jingle) {
    source.push({1015, 1});
    tones.queue_changed();
    EXPECT_TRUE(eventually([&] { return source.waiting() == 0; }, milliseconds(60'000)));
    EXPECT_TRUE(eventually([&] { return threads_now() == before; })) << "jingle " << jingle;
  }
  tones.stop();
}

TEST(SilentToneOutput, ACutEndsTheToneAtOnce) {
  TestSource source;
  SilentToneOutput tones;
  source.push({1139, 60'000});  // about 103 s
  tones.start(source);
  tones.queue_changed();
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
