// SPDX-License-Identifier: MIT
// The trees: collision window, recycling, level, new trees and the order of random draws.

#include <limits>

#include "game_harness.hpp"

namespace slope::game::testing {
namespace {

using Trees = GameSteps;

// For a tree top at row y, the tree columns X, as offsets from the skier's column, that hit.
struct HitWindow {
  int y = 0;
  int first = 0;
  int last = -1;  // last < first: nothing hits
};
constexpr HitWindow kHitWindows[] = {
    {16, 0, -1}, {17, -4, 2}, {18, -3, 1}, {19, -2, 0}, {20, -1, -1}, {21, 0, -1}, {22, 0, -1},
};

TEST_F(Trees, CollisionWindowNarrowsAsTheTreePassesTheSkier) {
  for (const int p : {2, 9, 14, 27}) {
    for (const auto& window : kHitWindows) {
      for (int x = 2; x <= 25; ++x) {
        for (const int direction : {-1, 0, 1}) {
          // The tree moves one row down before the test, to row y.
          one_tree_at(window.y - 1, x);
          state().skier_col = p;
          state().direction = direction;
          const bool want = x - p >= window.first && x - p <= window.last;
          const bool hit = game().move_trees() == Game::TreeOutcome::hit;
          EXPECT_EQ(hit, want) << "row " << window.y << " tree column " << x << " skier column "
                               << p << " direction " << direction;
        }
      }
    }
  }
}

TEST_F(Trees, HitLeavesLaterTreesUnmovedAndSkipsTheFlag) {
  one_tree_at(16, 15);
  state().tree_count = 2;
  state().tree_row[2] = 5;
  state().tree_col[2] = 3;
  state().skier_col = 15;
  state().frame_count = 16;  // the next frame would catch the flag at row 19
  EXPECT_FALSE(game().play_frame());
  EXPECT_EQ(state().tree_row[1], 17);
  EXPECT_EQ(state().tree_row[2], 5);
  EXPECT_EQ(state().score, 0);
  EXPECT_EQ(state().bonus_row, 0) << "the flag did not move";
  EXPECT_EQ(row_text(screen(), 18, 15, 19), " /║\\ ") << "no flag eraser over the tree";
  EXPECT_TRUE(machine().played_tones().empty());
}

TEST_F(Trees, FirstTreeFallsFromColumnTen) {
  EXPECT_TRUE(game().play_frame());
  EXPECT_EQ(state().tree_row[1], 2);
  EXPECT_EQ(row_text(screen(), 2, 10, 14), "  ║  ");
  EXPECT_EQ(row_text(screen(), 3, 10, 14), " /║\\ ");
  EXPECT_EQ(row_text(screen(), 4, 10, 14), "//║\\\\");
  EXPECT_EQ(screen().at(3, 12).attribute, 0x02);
}

TEST_F(Trees, OnlyTheTrunkTopIsErased) {
  one_tree_at(5, 8);
  services().set_colour(3, 0);
  game().move_trees();
  game().move_trees();
  // Each move blanks the old trunk top; the narrow top row leaves the branches' outer cells to
  // the blanks at the sides of the rows below.
  EXPECT_EQ(row_text(screen(), 5, 8, 12), "     ");
  EXPECT_EQ(screen().at(5, 10).attribute, 0x03) << "erased in the colour that was current";
  EXPECT_EQ(row_text(screen(), 6, 8, 12), "     ");
  EXPECT_EQ(row_text(screen(), 7, 8, 12), "  ║  ");
  EXPECT_EQ(row_text(screen(), 8, 8, 12), " /║\\ ");
  EXPECT_EQ(row_text(screen(), 9, 8, 12), "//║\\\\");
}

TEST_F(Trees, ReachingTheBottomScoresAndWipesRows23And24) {
  for (const int row : {23, 24}) {
    services().move_cursor(row, 1);
    services().write_text(std::string(30, 'x'), false);
  }
  services().move_cursor(21, 1);
  services().write_text(std::string(30, 'x'), false);
  one_tree_at(22, 12);
  game().move_trees();
  EXPECT_EQ(state().tree_row[1], 1);
  EXPECT_EQ(state().score, 10);
  EXPECT_EQ(state().speed_level, 1.25F);
  EXPECT_GE(state().tree_col[1], 2);
  EXPECT_LE(state().tree_col[1], 25);
  EXPECT_EQ(row_text(screen(), 2, 32, 35), " 10 ");
  for (const int row : {23, 24}) {
    EXPECT_EQ(row_text(screen(), row, 1, 30), "x" + std::string(28, ' ') + "x") << row;
    EXPECT_EQ(screen().at(row, 2).attribute, 0x07) << "in the score display's colour";
    EXPECT_EQ(screen().at(row, 29).attribute, 0x07);
  }
  EXPECT_EQ(row_text(screen(), 21, 1, 30), std::string(30, 'x')) << "rows above untouched";
}

TEST_F(Trees, ScoreStopsAtTheIntegerLimit) {
  state().score = 32755;
  for (int i = 0; i < 3; ++i) {
    one_tree_at(22, 3);
    game().move_trees();
  }
  EXPECT_EQ(state().score, 32767);
  EXPECT_EQ(row_text(screen(), 2, 32, 38), " 32767 ");
}

TEST_F(Trees, LevelAllowsTwoTreesAfterFourAndTenAfterThirtySix) {
  int passed = 0;
  for (int call = 0; call < 60; ++call) {
    // Every tree on the slope is put at row 22, so each one reaches the bottom in this call.
    for (int i = 1; i <= state().tree_count; ++i)
      state().tree_row[static_cast<std::size_t>(i)] = 22;
    const int trees = state().tree_count;
    ASSERT_EQ(game().move_trees(), Game::TreeOutcome::clear);
    EXPECT_EQ(state().tree_limit, std::min(1 + passed / 4, 10)) << passed << " trees passed";
    EXPECT_LE(state().tree_count, std::max(state().tree_limit, 1));
    EXPECT_LE(state().tree_count, trees + trees) << "at most one new tree per pass";
    passed += trees;
  }
  EXPECT_GE(passed, 36);
}

TEST_F(Trees, NoEleventhTree) {
  state().tree_count = 10;
  state().speed_level = 50.0F;
  for (int i = 1; i <= 10; ++i) {
    state().tree_row[static_cast<std::size_t>(i)] = 1;
    state().tree_col[static_cast<std::size_t>(i)] = 2;
  }
  state().skier_col = 27;
  for (int call = 0; call < 500; ++call) {
    ASSERT_EQ(game().move_trees(), Game::TreeOutcome::clear);
    ASSERT_EQ(state().tree_count, 10);
    for (int i = 1; i <= 10; ++i) {
      // Keep them clear of the skier; the new-tree test still draws on every pass.
      if (state().tree_row[static_cast<std::size_t>(i)] == 15) {
        state().tree_row[static_cast<std::size_t>(i)] = 1;
      }
    }
  }
}

TEST_F(Trees, HugeLevelIsCappedBeforeItBecomesAnInteger) {
  for (const float level :
       {9.75F, 10.0F, 32767.0F, 40000.0F, 1e10F, std::numeric_limits<float>::max()}) {
    one_tree_at(3, 5);
    state().speed_level = level;
    game().move_trees();
    EXPECT_EQ(state().tree_limit, level < 10.0F ? 9 : 10) << level;
  }
}

// Draws, in order, for one frame with one tree: the new column when the tree passes the
// bottom, the new-tree test, the new tree's column when one is added; then the flag's two.
TEST_F(Trees, NewTreeTestDrawsOnEveryPass) {
  // A seed whose recycled column at frame 22 would differ if the test skipped its draw while the
  // level allows no new tree.
  for (int seed = 1; seed < 3600; ++seed) {
    const auto r = random_numbers(seed, 70);
    const int with_every_draw = scaled(r[21 * 3], 24, 2);
    const int without = scaled(r[21 * 2], 24, 2);
    if (with_every_draw == without) continue;
    services().seed_random(seed);
    game().set_up_game();
    for (int frame = 1; frame <= 22; ++frame) ASSERT_TRUE(game().play_frame()) << frame;
    EXPECT_EQ(state().tree_col[1], with_every_draw) << "seed " << seed;
    EXPECT_EQ(services().next_random(), r[21 * 3 + 4]) << "one test and two flag draws follow";
    return;
  }
  FAIL() << "no seed tells the two apart";
}

TEST_F(Trees, NewTreeTakesItsColumnFromTheNextDraw) {
  for (int seed = 0; seed < 3600; ++seed) {
    const auto r = random_numbers(seed, 3);
    if (scaled(r[0], 50, 0) >= 1) continue;
    services().seed_random(seed);
    one_tree_at(4, 6);
    state().speed_level = 2.0F;
    ASSERT_EQ(game().move_trees(), Game::TreeOutcome::clear);
    ASSERT_EQ(state().tree_count, 2) << "seed " << seed;
    EXPECT_EQ(state().tree_row[2], 1);
    EXPECT_EQ(state().tree_col[2], scaled(r[1], 24, 2));
    EXPECT_EQ(state().tree_row[1], 5);
    EXPECT_EQ(row_text(screen(), 1, 2, 29), std::string(28, ' ')) << "the new tree waits a frame";
    EXPECT_EQ(services().next_random(), r[2]);
    return;
  }
  FAIL() << "no seed adds a tree on its first draw";
}

}  // namespace
}  // namespace slope::game::testing
