// SPDX-License-Identifier: MIT
#include "headless/headless_machine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <thread>
#include <vector>

namespace slope::platform::headless {
namespace {

using namespace std::chrono_literals;

// A tone source a test fills by hand.
class ScriptedTones final : public ToneSource {
 public:
  // Filling this does not by itself start a tone in an idle machine: the test calls
  // queue_changed() afterwards.
  std::deque<Tone> queue;
  std::uint32_t cuts = 0;
  // Hands out each tone once. An empty queue means nothing to play for now, not the end: tones
  // queued later are still taken.
  std::optional<Tone> next_tone() override {
    if (queue.empty()) return std::nullopt;
    // A copy, because pop_front() destroys the element that front() refers to.
    const auto t = queue.front();
    queue.pop_front();
    return t;
  }
  std::uint32_t cut_count() const override { return cuts; }
};

constexpr std::uint64_t kTick = kTimerCyclesPerTick;
// Virtual time of a number of timer cycles, rounded down to the nanosecond, and back, rounded up.
MonoTime cycles(std::uint64_t n) {
  // Multiplies first so that the division drops less than a nanosecond. The product fits in 64
  // bits up to about 1.8e10 cycles, some four hours of virtual time.
  return MonoTime(static_cast<std::int64_t>(n * 1'000'000'000ULL / kTimerHz));
}
std::uint64_t to_cycles(MonoTime t) {
  // Adding one less than the divisor makes the division round up. A cycle lasts over 800 ns, so
  // the part of a nanosecond lost in cycles() is made good here and a whole count survives the
  // round trip. The time must not be negative, since the cast would wrap it.
  return (static_cast<std::uint64_t>(t.count()) * kTimerHz + 999'999'999ULL) / 1'000'000'000ULL;
}

// A display redraws a row whose mark differs from the one it drew: no two changes, on any thread,
// may share a mark.
TEST(ScreenImageMarks, AreNeverGivenTwiceOnAnyThread) {
  constexpr int kThreads = 4;
  constexpr int kEach = 200'000;  // past a thread's first block of marks
  std::vector<std::vector<std::uint64_t>> marks(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&marks, t] {
      for (int i = 0; i < kEach; ++i) marks[t].push_back(platform::next_change_mark());
    });
  }
  for (auto& t : threads) t.join();
  std::vector<std::uint64_t> all;
  for (const auto& m : marks) all.insert(all.end(), m.begin(), m.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_NE(all.front(), 0u);  // 0 is a row never marked
  platform::ScreenImage image;
  const auto before = image.row_marks[3];
  image.at(4, 1) = {'x', 7};
  EXPECT_NE(image.row_marks[3], before);
}

TEST(HeadlessClock, MovesOnlyForwardAndOnlyWhenTold) {
  HeadlessMachine machine;
  Clock& clock = machine.devices().clock;
  EXPECT_EQ(clock.now(), MonoTime{0});
  machine.advance_by(5ms);
  EXPECT_EQ(clock.now(), MonoTime{5ms});
  machine.advance_to(MonoTime{1ms});  // never back
  EXPECT_EQ(clock.now(), MonoTime{5ms});
  clock.sleep_until(MonoTime{20ms});
  EXPECT_EQ(clock.now(), MonoTime{20ms});
  clock.sleep_until(MonoTime{10ms});  // already past: returns at once
  EXPECT_EQ(clock.now(), MonoTime{20ms});
  // Counts both sleep_until() calls, even the one that returned at once, but not the advances.
  EXPECT_EQ(machine.sleeps(), 2);
}

TEST(HeadlessClock, TimeOfDayCountsHundredthsAndWrapsAtMidnight) {
  HeadlessMachine machine;
  Clock& clock = machine.devices().clock;
  // A day has 8,640,000 hundredths, so this is ten of them, or 100 ms, before midnight.
  machine.set_time_of_day_cs(8'639'990);
  EXPECT_EQ(clock.time_of_day_cs(), 8'639'990);
  // 99 ms is 9.9 hundredths; the part is dropped, which gives 8,639,999 and not yet the wrap.
  machine.advance_by(99ms);
  EXPECT_EQ(clock.time_of_day_cs(), 8'639'999);
  machine.advance_by(1ms);
  EXPECT_EQ(clock.time_of_day_cs(), 0);
  machine.advance_by(24h);
  EXPECT_EQ(clock.time_of_day_cs(), 0);
}

TEST(HeadlessKeyboard, KeysArriveAtTheirTimeInOrder) {
  HeadlessMachine machine;
  Keyboard& keyboard = machine.devices().keyboard;
  // Typed out of time order on purpose: the keys must come out by arrival time, not by order of
  // call.
  machine.type_text("b", MonoTime{20ms});
  machine.type_text("a", MonoTime{10ms});
  machine.type_text("c", MonoTime{20ms});  // same time: after the one typed before it
  EXPECT_FALSE(keyboard.next_key().has_value());
  // The wait moves the clock only as far as the first key due, at 10 ms, and leaves that key for
  // next_key() to take.
  keyboard.wait_for_key(MonoTime{1s});
  EXPECT_EQ(machine.now(), MonoTime{10ms});
  EXPECT_EQ(keyboard.next_key(), (KeyEvent{'a', 0, false}));
  EXPECT_FALSE(keyboard.next_key().has_value());
  keyboard.wait_for_key(MonoTime{15ms});  // the deadline comes first
  EXPECT_EQ(machine.now(), MonoTime{15ms});
  keyboard.wait_for_key(MonoTime{1s});
  EXPECT_EQ(machine.now(), MonoTime{20ms});
  // Both keys are due at 20 ms, so the second needs no further wait.
  EXPECT_EQ(keyboard.next_key()->character, 'b');
  EXPECT_EQ(keyboard.next_key()->character, 'c');
  machine.press_break();
  EXPECT_TRUE(keyboard.next_key()->is_break);
  EXPECT_EQ(machine.keys_waiting(), 0u);
  // No key coming: a wait runs to its deadline, and one already past does not move the clock.
  keyboard.wait_for_key(MonoTime{2s});
  EXPECT_EQ(machine.now(), MonoTime{2s});
  keyboard.wait_for_key(MonoTime{1s});
  EXPECT_EQ(machine.now(), MonoTime{2s});
  // Five calls to wait_for_key(), among them the last one, whose deadline had already passed.
  EXPECT_EQ(machine.key_waits(), 5);
}

TEST(HeadlessJoystick, AxesAndButtons) {
  HeadlessMachine machine;
  Joystick& stick = machine.devices().joystick;
  // An axis that was never set reads as nullopt, which differs from a reading of zero.
  EXPECT_EQ(stick.measure_axes(), AxisReadings{});
  machine.set_axis(0, 128);
  machine.set_axis(3, 7);
  EXPECT_EQ(stick.measure_axes(),
            (AxisReadings{std::uint8_t{128}, std::nullopt, std::nullopt, std::uint8_t{7}}));

  EXPECT_EQ(stick.buttons_down_since_last_call(), 0u);
  // The press and release are both over before the stick is looked at, so button_down() misses
  // them and only the since-last-call mask, with bit 2 set, reports them.
  machine.tap_button(2);
  EXPECT_FALSE(stick.button_down(2));
  EXPECT_EQ(stick.buttons_down_since_last_call(), 1u << 2);
  EXPECT_EQ(stick.buttons_down_since_last_call(), 0u);  // a tap is seen once
  machine.set_button(1, true);
  EXPECT_TRUE(stick.button_down(1));
  EXPECT_EQ(stick.buttons_down_since_last_call(), 1u << 1);
  EXPECT_EQ(stick.buttons_down_since_last_call(), 1u << 1);  // held: seen at every look
  machine.set_button(1, false);
  EXPECT_EQ(stick.buttons_down_since_last_call(), 0u);
  // Numbers just outside the range, on either side, read as not pressed.
  EXPECT_FALSE(stick.button_down(-1));
  EXPECT_FALSE(stick.button_down(kButtons));
}

TEST(HeadlessTones, PlayBackToBackFromWhenTheyAreQueued) {
  HeadlessMachine machine;
  ScriptedTones source;
  ToneOutput& tones = machine.devices().tones;
  tones.start(source);
  machine.advance_by(10ms);
  // Each tone is a timer divisor and a length in ticks; divisor 0 is a silence.
  source.queue = {{1139, 31}, {0, 4}, {1015, 31}};
  tones.queue_changed();
  // Refers to the machine's own record, so the sizes checked further down grow as more tones
  // start.
  const auto& played = machine.played_tones();
  ASSERT_EQ(played.size(), 1u);  // the first has started
  // It starts on the first timer cycle at or after the moment it was queued.
  EXPECT_EQ(to_cycles(played[0].start), 11932u);  // 10 ms is 11931.8 cycles
  EXPECT_EQ(played[0].start, cycles(11932));
  EXPECT_TRUE(machine.sounding());
  // The three tones last 31 + 4 + 31 = 66 ticks, roughly 114 ms, so a second is ample for all of
  // them to end.
  machine.advance_by(1s);
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(to_cycles(played[1].start), 11932 + 31 * kTick);
  // The first tone and the silence together take 31 + 4 = 35 ticks. Starts are counted in whole
  // cycles, so no rounding builds up from tone to tone.
  EXPECT_EQ(to_cycles(played[2].start), 11932 + 35 * kTick);
  EXPECT_EQ(played[1].tone, (Tone{0, 4}));
  EXPECT_EQ(played[2].cycles_played, 31 * kTick);
  EXPECT_FALSE(machine.sounding());
  // A tone queued into silence starts when it is queued, not when the last one ended.
  source.queue = {{603, 31}};
  tones.queue_changed();
  ASSERT_EQ(played.size(), 4u);
  EXPECT_EQ(to_cycles(played[3].start), to_cycles(MonoTime{1010ms}));
}

TEST(HeadlessTones, ASilenceIsNotSounding) {
  HeadlessMachine machine;
  ScriptedTones source;
  ToneOutput& tones = machine.devices().tones;
  tones.start(source);
  source.queue = {{1139, 31}, {0, 400}};
  tones.queue_changed();
  EXPECT_TRUE(machine.sounding());
  // Past the tone's 31 ticks, about 54 ms, but well inside the silence of 400 ticks, about 0.7 s.
  machine.advance_by(100ms);
  // The silence is recorded as a played tone too, though it does not count as sounding.
  ASSERT_EQ(machine.played_tones().size(), 2u);
  EXPECT_FALSE(machine.sounding());
}

TEST(HeadlessTones, ACutStopsTheToneAtOnce) {
  HeadlessMachine machine;
  ScriptedTones source;
  ToneOutput& tones = machine.devices().tones;
  tones.start(source);
  source.queue = {{1139, 31}, {1015, 31}};
  tones.queue_changed();
  machine.advance_by(10ms);
  source.queue.clear();
  // The tone being played has already left the queue, so clearing the queue cannot stop it. The
  // raised count, noticed at queue_changed(), is what tells a cut from a queue that merely ran
  // empty.
  ++source.cuts;
  tones.queue_changed();
  EXPECT_FALSE(machine.sounding());
  // The second tone was cleared before its turn, so it leaves no record.
  ASSERT_EQ(machine.played_tones().size(), 1u);
  // 10 ms is 11931.8 cycles: the tone stopped at the cycle the cut came in.
  EXPECT_EQ(machine.played_tones()[0].cycles_played, 11932u);
  tones.stop();
  source.queue = {{1139, 31}};
  machine.advance_by(1s);
  EXPECT_EQ(machine.played_tones().size(), 1u);  // stopped: the source is not touched again
  EXPECT_EQ(source.queue.size(), 1u);
}

TEST(HeadlessTones, StopCutsTheToneItPlays) {
  HeadlessMachine machine;
  ScriptedTones source;
  ToneOutput& tones = machine.devices().tones;
  tones.start(source);
  source.queue = {{1139, 31}};
  tones.queue_changed();
  machine.advance_by(20ms);
  // No cut is counted here: stop() ends the tone by itself and records how far it got.
  tones.stop();
  EXPECT_FALSE(machine.sounding());
  EXPECT_EQ(machine.played_tones()[0].cycles_played, 23864u);  // 20 ms, rounded up to a cycle
}

TEST(HeadlessDisplay, KeepsTheLastImageAndRunsTheHook) {
  HeadlessMachine machine;
  Display& display = machine.devices().display;
  ScreenImage image;
  image.at(1, 1).character = 0xDB;
  image.at(25, 80).character = 'Z';
  image.at(25, 80).attribute = 0x9E;
  int hooked = 0;
  machine.on_present([&](const ScreenImage& s) {
    ++hooked;
    if (s.at(2, 2).character == 'X') throw std::runtime_error("stop");
  });
  display.present(image);
  EXPECT_EQ(machine.presents(), 1);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(machine.screen(), image);
  image.at(2, 2).character = 'X';
  EXPECT_THROW(display.present(image), std::runtime_error);
  EXPECT_FALSE(machine.given_back());
  display.give_back();
  EXPECT_TRUE(machine.given_back());

  const auto text = screen_text(machine.screen());
  EXPECT_EQ(text.substr(0, 4), "\u2588 ");  // code page 437 full block
  EXPECT_EQ(row_text(machine.screen(), 25, 79, 80), " Z");
  EXPECT_EQ(row_text(machine.screen(), 1, 2, 3), "  ");
  const auto attributes = screen_attributes(machine.screen());
  EXPECT_EQ(attributes.substr(0, 6), "07 07 ");
  EXPECT_EQ(attributes.substr(attributes.size() - 3), "9e\n");
}

TEST(HeadlessScreenText, EveryByteShowsAsOneGlyph) {
  ScreenImage image;
  // Code c goes to column c + 1, because columns start at 1 while the codes start at 0.
  for (int c = 0; c < 80; ++c) image.at(1, c + 1).character = static_cast<std::uint8_t>(c);
  for (int c = 0; c < 80; ++c)
    image.at(2, c + 1).character = static_cast<std::uint8_t>(176 + c % 80);
  const auto line = row_text(image, 1);
  // No control code reaches the text.
  for (const char ch : line) EXPECT_GE(static_cast<unsigned char>(ch), 0x20);
  // Column 66 holds code 65, which is 'A'; both column bounds are inclusive.
  EXPECT_EQ(row_text(image, 1, 66, 66), "A");
}

}  // namespace
}  // namespace slope::platform::headless
