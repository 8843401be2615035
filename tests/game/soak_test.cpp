// SPDX-License-Identifier: MIT
// Long random play across many games: random keys, stick readings and buttons, with the game's
// invariants checked at every frame. SoakFull runs a million frames (make soak).

#include <cstring>
#include <random>

#include "game_harness.hpp"

namespace slope::game::testing {
namespace {

// The panel columns that nothing but the score and the clock may change.
bool panel_unchanged(const ScreenImage& now, const ScreenImage& drawn) {
  // Row 25 is left to check_frame, which tests the status bar by itself. Rows 2 and 4 hold the
  // figures that may change. The other rows are compared as 50 cells in one block, columns 30 to
  // 79.
  for (int row = 1; row <= 24; ++row) {
    if (row == 2 || row == 4) continue;
    if (std::memcmp(&now.at(row, 30), &drawn.at(row, 30), sizeof(platform::Cell) * 50) != 0) {
      return false;
    }
  }
  return true;
}

// A failed ASSERT returns from this function only, so the caller has to ask HasFatalFailure before
// it plays on.
void check_frame(const Moment& m, const ScreenImage& drawn) {
  const auto& s = m.state;
  ASSERT_GE(s.skier_col, 2);
  ASSERT_LE(s.skier_col, 27);
  ASSERT_TRUE(s.direction >= -1 && s.direction <= 1);
  ASSERT_GE(s.tree_count, 1);
  ASSERT_LE(s.tree_count, kMaxTrees);
  // A tree_limit below 1 still leaves room for the one tree a game starts with.
  ASSERT_LE(s.tree_count, std::max(s.tree_limit, 1));
  for (int i = 1; i <= s.tree_count; ++i) {
    const auto n = static_cast<std::size_t>(i);
    ASSERT_TRUE(s.tree_row[n] >= 1 && s.tree_row[n] <= 22) << "tree " << i;
    // A tree is five cells wide, so one at column 25 ends at column 29, just short of the panel.
    ASSERT_TRUE(s.tree_col[n] >= 2 && s.tree_col[n] <= 25) << "tree " << i;
  }
  ASSERT_TRUE(s.score >= 0 && s.score <= kMaxInteger && s.score % 10 == 0) << s.score;
  ASSERT_TRUE(s.frame_count >= 1 && s.frame_count <= kMaxInteger);
  // The row runs from 2 to 151 and starts over: frame 149 gives 151, frame 150 gives 2.
  ASSERT_EQ(s.bonus_row, s.frame_count % 150 + 2);
  for (int column = 1; column <= 79; ++column) {
    ASSERT_EQ(m.screen.at(25, column).attribute >> 4, 7) << "status bar, column " << column;
  }
  ASSERT_TRUE(panel_unchanged(m.screen, drawn)) << "frame " << s.frame_count;
}

const KeyEvent kKeys[] = {key('F'),
                          key('G'),
                          key('H'),
                          key('f'),
                          key('g'),
                          key('h'),
                          key('x'),
                          key(' '),
                          key('q'),
                          key('Y'),
                          KeyEvent{0, 0x4B, false},
                          KeyEvent{0, 0, true}};

// Plays random games until `frames` frames have been played.
void soak(std::uint32_t seed, long frames) {
  // Every choice comes from this one generator, so a seed repeats its run exactly. One draw added
  // or dropped anywhere changes all that follow.
  std::mt19937 rng(seed);
  const auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  long played = 0;
  long games = 0;
  while (played < frames) {
    GameHarness harness(static_cast<std::int32_t>(rng() % 8'640'000));
    harness.machine.type_text(chance(50) ? "Y\r" : "N\r");
    const int games_in_run = 5 + static_cast<int>(rng() % 40);
    ScreenImage drawn{};
    bool held = false;
    int last_game = 0;
    const auto status = harness.run([&](Moment& m) {
      if (held) {
        harness.machine.set_button(kFirstStickSecondFire, false);
        held = false;
      }
      if (m.game_over) {
        // The chances below are taken in turn: 30% a key, then 20% of the other 70% (14%) a tap,
        // then 20% of the remaining 56% (about 11%) a held button. Otherwise nothing is pressed.
        if (m.game >= games_in_run) {
          harness.machine.type_key(key(chance(50) ? 'Q' : 'q'));
        } else if (chance(30)) {
          harness.machine.type_key(kKeys[rng() % std::size(kKeys)]);
        } else if (chance(20)) {
          harness.machine.tap_button(kSecondStickFire);
        } else if (chance(20)) {
          harness.machine.set_button(kFirstStickSecondFire, true);
          held = true;
        }
        return;
      }
      // Only new frames from frame 1 on are counted and checked.
      if (!m.new_frame || m.frame == 0) return;
      // Each game's first frame becomes the panel that its later frames are compared with.
      if (m.frame == 1) drawn = m.screen;
      last_game = m.game;
      ++played;
      check_frame(m, drawn);
      // Thrown to leave the run at the first bad frame, before more input is drawn.
      if (::testing::Test::HasFatalFailure()) throw StopRun{};
      if (chance(15)) harness.machine.type_key(kKeys[rng() % std::size(kKeys)]);
      if (chance(15)) {
        if (chance(10)) {
          harness.machine.set_axes({});
        } else {
          harness.machine.set_axis(0, static_cast<std::uint8_t>(rng() % 256));
        }
      }
      if (chance(3)) harness.machine.tap_button(static_cast<int>(rng() % platform::kButtons));
      if (played >= frames) throw StopRun{};
    });
    if (::testing::Test::HasFatalFailure()) return;
    if (status) {
      EXPECT_EQ(*status, 0);
      EXPECT_TRUE(harness.machine.given_back());
    }
    games += last_game;
  }
  // Many short games, not one long one.
  EXPECT_GT(games, frames / 1000);
}

// At 30,000 frames the closing check asks for more than 30 games.
TEST(Soak, RandomPlayAcrossManyGames) {
  soak(20240501, 30'000);
}

TEST(SoakFull, MillionFramesOfRandomPlay) {
  soak(1, 1'000'000);
}

}  // namespace
}  // namespace slope::game::testing
