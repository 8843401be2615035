// SPDX-License-Identifier: MIT
// The music queue between the game thread (push, cut) and a tone device's own thread
// (next_tone, cut_count), raced for real; run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "music.hpp"

namespace slope {
namespace {

using platform::Tone;

// Entry number n as a tone: the low 16 bits in the divisor, the high bits in the duration.
Tone numbered(std::uint32_t n) {
  return Tone{static_cast<std::uint16_t>(n & 0xFFFF), static_cast<std::uint16_t>(n >> 16)};
}
std::uint32_t number_of(const Tone& t) {
  return static_cast<std::uint32_t>(t.duration_ticks) << 16 | t.divisor;
}

// A tone device's thread: takes every entry it can until told to stop, then drains the queue.
class Consumer {
 public:
  explicit Consumer(MusicQueue& queue) : queue_(queue), thread_([this] { run(); }) {}
  ~Consumer() { stop(); }
  void stop() {
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
  }
  // Only after stop().
  const std::vector<std::uint32_t>& taken() const { return taken_; }
  std::uint32_t cuts_seen() const { return cuts_seen_; }

 private:
  void run() {
    for (;;) {
      const bool stopping = stop_.load(std::memory_order_acquire);
      cuts_seen_ = queue_.cut_count();
      bool any = false;
      while (const auto tone = queue_.next_tone()) {
        taken_.push_back(number_of(*tone));
        any = true;
      }
      if (stopping && !any) return;
      if (!any) std::this_thread::yield();
    }
  }

  MusicQueue& queue_;
  std::atomic<bool> stop_{false};
  std::vector<std::uint32_t> taken_;
  std::uint32_t cuts_seen_ = 0;
  std::thread thread_;
};

constexpr std::uint32_t kEntries = 200'000;

TEST(MusicQueueThreads, EveryEntryArrivesOnceAndInOrder) {
  MusicQueue queue;
  Consumer consumer(queue);
  for (std::uint32_t n = 0; n < kEntries; ++n) {
    while (!queue.push(numbered(n))) {
      ASSERT_LE(queue.queued(), MusicQueue::kCapacity);
      std::this_thread::yield();
    }
  }
  consumer.stop();
  const auto& taken = consumer.taken();
  ASSERT_EQ(taken.size(), kEntries);
  for (std::uint32_t n = 0; n < kEntries; ++n) ASSERT_EQ(taken[n], n) << "entry " << n;
  EXPECT_EQ(queue.queued(), 0u);
}

TEST(MusicQueueThreads, CutsRacingTheDeviceDropOnlyWhatWasQueued) {
  MusicQueue queue;
  Consumer consumer(queue);
  std::uint32_t cuts = 0;
  std::vector<std::uint32_t> cut_at;  // the first entry pushed after each cut
  for (std::uint32_t n = 0; n < kEntries; ++n) {
    if (n % 997 == 0) {
      queue.cut();
      ++cuts;
      cut_at.push_back(n);
      // Just after a cut nothing is waiting for the device.
      ASSERT_EQ(queue.queued(), 0u);
    }
    while (!queue.push(numbered(n))) std::this_thread::yield();
  }
  consumer.stop();
  const auto& taken = consumer.taken();
  ASSERT_FALSE(taken.empty());
  for (std::size_t i = 1; i < taken.size(); ++i) {
    ASSERT_LT(taken[i - 1], taken[i]) << "an entry twice or out of order at " << i;
    // A gap in the numbers is only ever the cut-off tail before a cut.
    if (taken[i] != taken[i - 1] + 1) {
      bool cut_between = false;
      for (const auto c : cut_at) cut_between |= taken[i - 1] < c && c <= taken[i];
      ASSERT_TRUE(cut_between) << "entries " << taken[i - 1] << " to " << taken[i] << " lost";
    }
  }
  // Everything pushed after the last cut plays.
  EXPECT_EQ(taken.back(), kEntries - 1);
  EXPECT_EQ(consumer.cuts_seen(), cuts);
  EXPECT_EQ(queue.queued(), 0u);
}

TEST(MusicQueueThreads, AFullQueueFreesPlacesAsTheDeviceTakesThem) {
  MusicQueue queue;
  for (std::uint32_t n = 0; n < MusicQueue::kCapacity; ++n) ASSERT_TRUE(queue.push(numbered(n)));
  EXPECT_FALSE(queue.push(numbered(999)));
  EXPECT_EQ(queue.queued(), MusicQueue::kCapacity);
  std::thread device([&] {
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(queue.next_tone().has_value());
  });
  device.join();
  EXPECT_EQ(queue.queued(), MusicQueue::kCapacity - 10);
  for (std::uint32_t n = 0; n < 10; ++n) EXPECT_TRUE(queue.push(numbered(1000 + n)));
  EXPECT_FALSE(queue.push(numbered(999)));
  // A cut empties it at once, even before the device has moved past the cut entries.
  queue.cut();
  EXPECT_EQ(queue.queued(), 0u);
  std::thread drain([&] { EXPECT_FALSE(queue.next_tone().has_value()); });
  drain.join();
  EXPECT_TRUE(queue.push(numbered(7)));
  EXPECT_EQ(queue.next_tone(), numbered(7));
}

}  // namespace
}  // namespace slope
