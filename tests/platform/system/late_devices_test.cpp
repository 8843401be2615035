// SPDX-License-Identifier: MIT
#include "system/late_devices.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace slope::platform::system {
namespace {

// What a device was asked, in order.
struct Calls {
  // The fake speaker is moved into the output under test, so the test keeps this log outside it
  // and reads the calls here.
  std::vector<std::string> seen;
};

// Logs each call by name and ignores the source, so a test can compare the exact order of calls a
// late speaker receives.
class RecordingTones final : public ToneOutput {
 public:
  explicit RecordingTones(Calls& calls) : calls_(calls) {}
  void start(ToneSource& /*source*/) override { calls_.seen.emplace_back("start"); }
  void queue_changed() override { calls_.seen.emplace_back("changed"); }
  void stop() override { calls_.seen.emplace_back("stop"); }

 private:
  // Held by reference: the log must outlive the output that owns this fake, which is why the tests
  // declare it first.
  Calls& calls_;
};

class NoTones final : public ToneSource {
 public:
  std::optional<Tone> next_tone() override { return std::nullopt; }
  std::uint32_t cut_count() const override { return 0; }
};

TEST(LateToneOutput, TheSpeakerFoundPlaysFromWhereTheQueueStands) {
  NoTones source;
  Calls calls;
  LateToneOutput tones;
  tones.start(source);
  tones.queue_changed();  // before the speaker is found: the tone waits in the queue
  // Nothing could reach the log before this. found() passes on the start and one "changed" for the
  // tone already queued; the second "changed" comes from the call below.
  tones.found(std::make_unique<RecordingTones>(calls));
  tones.queue_changed();
  tones.stop();
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"start", "changed", "changed", "stop"}));
}

TEST(LateToneOutput, ASpeakerFoundAfterTheEndIsStoppedAtOnce) {
  NoTones source;
  Calls calls;
  LateToneOutput tones;
  tones.start(source);
  tones.stop();
  // The end came first, so the speaker gets "stop" alone and is never started on the source.
  tones.found(std::make_unique<RecordingTones>(calls));
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"stop"}));
}

class OneStick final : public Joystick {
 public:
  // The first axis reads 200, and the mask 0b10 has bit 1 set, in step with button 1 being down.
  AxisReadings measure_axes() override { return {std::uint8_t{200}}; }
  bool button_down(int button) override { return button == 1; }
  unsigned buttons_down_since_last_call() override { return 0b10; }
};

TEST(LateJoystick, NoStickUntilOneIsFoundAndALookBeforeEachUseUntilThen) {
  int looks = 0;
  LateJoystick stick([&] { ++looks; });
  EXPECT_FALSE(stick.measure_axes()[0].has_value());
  EXPECT_FALSE(stick.button_down(1));
  EXPECT_EQ(stick.buttons_down_since_last_call(), 0u);
  EXPECT_FALSE(stick.attached());
  // Four calls without a stick, attached() among them, make four looks.
  EXPECT_EQ(looks, 4);
  stick.found(std::make_unique<OneStick>());
  EXPECT_EQ(stick.measure_axes()[0], std::uint8_t{200});
  EXPECT_TRUE(stick.button_down(1));
  EXPECT_EQ(stick.buttons_down_since_last_call(), 0b10u);
  EXPECT_TRUE(stick.attached());
  EXPECT_EQ(looks, 4) << "looked again once a stick was found";
}

}  // namespace
}  // namespace slope::platform::system
