// SPDX-License-Identifier: MIT
#include "system/tone_relay.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace slope::platform::system {
namespace {

// A speaker that writes down what it was asked, and reads its source when told to.
class ReadingSpeaker final : public ToneOutput {
 public:
  void start(ToneSource& source) override {
    source_ = &source;
    calls.emplace_back("start");
  }
  void queue_changed() override {}
  void stop() override { calls.emplace_back("stop"); }
  std::optional<Tone> read() { return source_->next_tone(); }
  std::uint32_t cuts() const { return source_->cut_count(); }

  std::vector<std::string> calls;

 private:
  ToneSource* source_ = nullptr;
};

// Tones of one divisor, for ever, and a count of cuts a test sets.
class EndlessTones final : public ToneSource {
 public:
  explicit EndlessTones(std::uint16_t divisor) : divisor_(divisor) {}
  std::optional<Tone> next_tone() override {
    reads.fetch_add(1);
    return Tone{divisor_, 1};
  }
  std::uint32_t cut_count() const override { return cuts; }
  std::uint32_t cuts = 0;
  std::atomic<int> reads{0};

 private:
  std::uint16_t divisor_;
};

TEST(ToneRelay, OneMachineAfterAnotherOnASpeakerStartedOnceAndStoppedOnce) {
  ReadingSpeaker speaker;
  std::vector<std::uint32_t> cuts;
  {
    ToneRelay relay(speaker);
    EndlessTones first(100);
    relay.start(first);
    EXPECT_EQ(speaker.read(), (Tone{100, 1}));
    first.cuts = 1;
    cuts.push_back(speaker.cuts());
    relay.stop();
    // Between two machines: nothing to play, and the tone of the first is cut off.
    EXPECT_EQ(speaker.read(), std::nullopt);
    cuts.push_back(speaker.cuts());
    EndlessTones second(200);
    relay.start(second);
    EXPECT_EQ(speaker.read(), (Tone{200, 1}));
    cuts.push_back(speaker.cuts());
    relay.stop();
    cuts.push_back(speaker.cuts());
    EXPECT_EQ(first.reads.load(), 1);
    EXPECT_EQ(second.reads.load(), 1);
    EXPECT_EQ(speaker.calls, std::vector<std::string>{"start"});
  }
  EXPECT_EQ(speaker.calls, (std::vector<std::string>{"start", "stop"}));
  // Each stop changes the count the speaker sees, and the next source's own count starting from
  // nothing does not take it back.
  ASSERT_EQ(cuts.size(), 4u);
  EXPECT_NE(cuts[1], cuts[0]);
  EXPECT_EQ(cuts[2], cuts[1]);
  EXPECT_NE(cuts[3], cuts[2]);
}

// The speaker's thread reads all along while machine after machine starts and stops, each
// source gone right after its stop: once stop() returns, no read reaches it (the sanitizers see
// a read of one that is gone).
TEST(ToneRelayThreads, NoReadReachesASourceAfterItsStop) {
  ReadingSpeaker speaker;
  ToneRelay relay(speaker);
  auto source = std::make_unique<EndlessTones>(1);
  relay.start(*source);
  std::atomic<bool> done{false};
  std::atomic<int> tones{0};
  std::thread reader([&] {
    while (!done.load()) {
      if (speaker.read()) tones.fetch_add(1);
      speaker.cuts();
    }
  });
  for (int i = 0; i < 2000; ++i) {
    relay.stop();
    source.reset();
    source = std::make_unique<EndlessTones>(static_cast<std::uint16_t>(i + 2));
    relay.start(*source);
  }
  while (tones.load() == 0) std::this_thread::yield();
  done.store(true);
  reader.join();
  relay.stop();
}

}  // namespace
}  // namespace slope::platform::system
