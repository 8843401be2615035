// SPDX-License-Identifier: MIT
#include <string>
#include <vector>

#include "music.hpp"
#include "services_fixture.hpp"

namespace slope::testing {
namespace {

using platform::Tone;

constexpr const char* kJingle = "MB O4 L32 CDEFGAB";

// Seven notes give a sounding entry and a silent one each, with divisor 0 for silence. Together
// they last 7 x 35 = 245 ticks, a number that later tests build on.
TEST(Music, JingleIsFourteenEntriesOfTheTable) {
  MusicSettings settings;
  const auto tones = parse_music(kJingle, settings);
  ASSERT_TRUE(tones.has_value());
  const std::vector<Tone> expected = {{1139, 31}, {0, 4},    {1015, 31}, {0, 4},    {904, 31},
                                      {0, 4},     {854, 31}, {0, 4},     {760, 31}, {0, 4},
                                      {677, 31},  {0, 4},    {603, 31},  {0, 4}};
  EXPECT_EQ(*tones, expected);
  EXPECT_TRUE(settings.background);
  EXPECT_EQ(settings.octave, 4);
  EXPECT_EQ(settings.length, 32);
}

// A note in octave n takes its octave 6 frequency divided by 2 to the power 6 - n, rounded to
// whole hertz before the timer clock is divided by it. O0C is 4186 / 64 = 65.40625, so 65, and
// 1193180 / 65 gives 18356.
TEST(Music, OctavesHalveOctave6RoundedHalfUp) {
  struct Case {
    const char* text;
    std::uint16_t divisor;  // 1193180 / the rounded frequency, rounded down
  };
  for (const auto& c : {Case{"O6C", 285},     // 4186 Hz
                        Case{"O0C", 18356},   // 65.40625 -> 65 Hz
                        Case{"O1D", 8116},    // 146.84 -> 147 Hz
                        Case{"O2E", 3615},    // 329.625 -> 330 Hz
                        Case{"O3A", 1355},    // 880 Hz
                        Case{"O4C", 1139},    // 1046.5 -> 1047 Hz (1046 would give 1140)
                        Case{"O4B", 603},     // 1975.5 -> 1976 Hz
                        Case{"O5B", 301}}) {  // 3951 Hz
    MusicSettings settings;
    const auto tones = parse_music(c.text, settings);
    ASSERT_TRUE(tones.has_value()) << c.text;
    ASSERT_EQ(tones->size(), 2u);
    EXPECT_EQ((*tones)[0].divisor, c.divisor) << c.text;
  }
}

// Both shares of D are rounded down, so a tick can be lost: L32 gives D = 36, of which 31 sound
// and 4 stay silent, 35 in all. Plain C equals L4, the default length.
TEST(Music, NoteLengthSplitsIntoSevenEighthsSoundAndOneEighthSilence) {
  struct Case {
    const char* text;
    std::uint16_t sounds, silent;  // D = floor(139776 / (120 x L))
  };
  for (const auto& c : {Case{"L1C", 1018, 145}, Case{"L4C", 254, 36}, Case{"C", 254, 36},
                        Case{"L32C", 31, 4}, Case{"L64C", 15, 2}}) {
    MusicSettings settings;
    const auto tones = parse_music(c.text, settings);
    ASSERT_TRUE(tones.has_value()) << c.text;
    EXPECT_EQ((*tones)[0].duration_ticks, c.sounds) << c.text;
    EXPECT_EQ((*tones)[1], (Tone{0, c.silent})) << c.text;
  }
}

TEST(Music, SettingsCarryOverToTheNextText) {
  MusicSettings settings;
  // A text without notes is valid: it only changes the settings.
  ASSERT_TRUE(parse_music("O2 L16", settings).has_value());
  const auto tones = parse_music("C", settings);
  ASSERT_TRUE(tones.has_value());
  // L16 gives D = 72, which splits evenly into 63 and 9.
  EXPECT_EQ(*tones, (std::vector<Tone>{{4554, 63}, {0, 9}}));  // 261.625 -> 262 Hz
}

class BadMusic : public ServicesTest, public ::testing::WithParamInterface<const char*> {};
// Some texts have good notes before the bad part. Silence after a second shows that none of those
// were queued before the error was found.
TEST_P(BadMusic, IsTheRunTimeErrorAndQueuesNothing) {
  EXPECT_TRUE(is_illegal_function_call([&] { services->play_music(GetParam()); }));
  machine.advance_by(1s);
  EXPECT_TRUE(machine.played_tones().empty());
}
// The numbers stand just outside the accepted ranges, octaves 0 to 6 and lengths 1 to 64. M, O and
// L with nothing behind them fail too.
INSTANTIATE_TEST_SUITE_P(Music, BadMusic,
                         ::testing::Values("X", "MB O7 C", "L0 C", "L65 C", "M", "MX", "O", "L",
                                           "O4 L32 CDEFGABH", "MB O4 L32 C,D", "O-1 C"));

// The start of each played tone, in timer cycles.
std::vector<std::uint64_t> start_cycles(const HeadlessMachine& machine) {
  std::vector<std::uint64_t> out;
  // Whole cycles allow exact comparison, so a gap between two tones cannot hide in rounding to
  // ticks.
  for (const auto& t : machine.played_tones()) out.push_back(to_cycles(t.start));
  return out;
}

TEST_F(ServicesTest, JingleStartsBeforePlayMusicReturnsAndPlaysInTheBackground) {
  machine.advance_by(1s);
  services->play_music(kJingle);
  EXPECT_EQ(machine.now(), MonoTime{1s});  // background: the program goes on at once
  // The first tone is already recorded with no time passed, so play_music itself starts the sound.
  ASSERT_EQ(machine.played_tones().size(), 1u);
  EXPECT_EQ(machine.played_tones()[0].tone, (Tone{1139, 31}));
  EXPECT_TRUE(machine.sounding());
  // The jingle needs about 0.42 s, so 500 ms covers all 14 entries.
  machine.advance_by(500ms);
  EXPECT_EQ(machine.played_tones().size(), 14u);
  EXPECT_FALSE(machine.sounding());
}

TEST_F(ServicesTest, TwoJinglesPlayBackToBackIn490Ticks) {
  services->play_music(kJingle);
  machine.advance_by(100ms);  // the first is still playing
  services->play_music(kJingle);
  machine.advance_by(2s);
  const auto& played = machine.played_tones();
  ASSERT_EQ(played.size(), 28u);
  const auto starts = start_cycles(machine);
  for (std::size_t i = 0; i + 1 < played.size(); ++i) {
    // No gap, no overlap, and nothing cut short or restarted.
    EXPECT_EQ(starts[i + 1], starts[i] + played[i].tone.duration_ticks * kCyclesPerTick) << i;
    EXPECT_EQ(played[i].cycles_played, played[i].tone.duration_ticks * kCyclesPerTick) << i;
    EXPECT_EQ(played[i].tone, played[i % 14].tone);
  }
  // From the first start to the end of the last entry, silence included: 2 x 245 ticks.
  const auto total = starts.back() + played.back().cycles_played - starts.front();
  EXPECT_EQ(total, 490 * kCyclesPerTick);  // 0.841 s
}

TEST_F(ServicesTest, FullQueueMakesPlayMusicWaitForAFreePlace) {
  // 20 jingles are 280 entries; the queue holds 256 and the first is taken at once. The last
  // place comes free when the 24th entry starts: 11 notes of 35 ticks and one of 31 sound first.
  for (int i = 0; i < 20; ++i) services->play_music(kJingle);
  const auto waited = to_cycles(machine.now());
  EXPECT_GE(waited, 416 * kCyclesPerTick);
  // The exact wait is 11 x 35 + 31 = 416 ticks; this bound allows less than two ticks of delay.
  EXPECT_LT(waited, 418 * kCyclesPerTick);
  machine.advance_by(10s);
  const auto& played = machine.played_tones();
  ASSERT_EQ(played.size(), 280u);
  const auto starts = start_cycles(machine);
  // The wait must leave no gap: the 280 entries end at exactly 4900 ticks, about 8.4 s.
  EXPECT_EQ(starts.back() + played.back().cycles_played, 20 * 245 * kCyclesPerTick);
}

TEST_F(ServicesTest, BreakEndsTheWaitForAFullQueue) {
  machine.press_break(100ms);
  const auto exit = exit_of([&] {
    for (int i = 0; i < 20; ++i) services->play_music(kJingle);
  });
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->status(), 130);
  EXPECT_GE(machine.now(), MonoTime{100ms});
  EXPECT_LT(machine.now(), MonoTime{110ms});
  EXPECT_EQ(shown_row(2, 1, 7), "*Break*");
  EXPECT_FALSE(machine.sounding());
  const auto tones = machine.played_tones().size();
  machine.advance_by(1s);
  EXPECT_EQ(machine.played_tones().size(), tones);
  EXPECT_TRUE(machine.given_back());
}

TEST_F(ServicesTest, ForegroundMusicHoldsTheProgramUntilItHasPlayed) {
  services->play_music("O4 L32 CD");
  // It goes on once the last entry, D's silence, has started at 66 ticks.
  EXPECT_GE(to_cycles(machine.now()), 66 * kCyclesPerTick);
  // The entries last 31, 4, 31 and 4 ticks, so 72 is just past their end at 70.
  EXPECT_LT(to_cycles(machine.now()), 72 * kCyclesPerTick);
  EXPECT_EQ(machine.played_tones().size(), 4u);
  // Once "MB" is given, music plays in the background for the rest of the run.
  services->play_music("MB");
  const auto before = machine.now();
  services->play_music("O4 L32 CD");
  // An unchanged clock shows that the background setting outlived the call that made it.
  EXPECT_EQ(machine.now(), before);
}

// Foreground music holds the program, and the break key ends it there, as it ends the wait for a
// full queue.
TEST_F(ServicesTest, BreakEndsForegroundMusic) {
  machine.press_break(20ms);
  const auto exit = exit_of([&] { services->play_music("O4 L4 CDEF"); });
  ASSERT_TRUE(exit.has_value()) << "the music played to its end";
  EXPECT_EQ(exit->status(), 130);
  EXPECT_LT(machine.now(), MonoTime{100ms});
  EXPECT_EQ(shown_row(2, 1, 7), "*Break*");
  EXPECT_FALSE(machine.sounding());
}

TEST_F(ServicesTest, EndProgramCutsTheMusicOff) {
  services->play_music(kJingle);
  machine.advance_by(80ms);  // inside the second note
  services->move_cursor(3, 1);
  const auto exit = exit_of([&] { services->end_program(); });
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->status(), 0);
  EXPECT_TRUE(exit->message().empty());
  EXPECT_FALSE(machine.sounding());
  ASSERT_EQ(machine.played_tones().size(), 3u);
  EXPECT_LT(machine.played_tones()[2].cycles_played, 31 * kCyclesPerTick);
  machine.advance_by(1s);
  EXPECT_EQ(machine.played_tones().size(), 3u);
  // Two line ends: its own and the display given back.
  EXPECT_EQ(machine.screen().cursor_row, 5);
  EXPECT_TRUE(machine.screen().cursor_visible);
  EXPECT_TRUE(machine.given_back());
}

}  // namespace
}  // namespace slope::testing
