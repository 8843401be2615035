// SPDX-License-Identifier: MIT
// The "100" flag: its rows, the catch, the jingle and the frame count past its limit.

#include <chrono>

#include "game_harness.hpp"

namespace slope::game::testing {
namespace {

using BonusFlag = GameSteps;

constexpr std::size_t kTonesPerJingle = 14;  // seven notes, each a tone and a short silence

TEST_F(BonusFlag, FirstPassRunsFromRowThreeToRow24) {
  for (int frame = 1; frame <= 30; ++frame) {
    ASSERT_TRUE(game().play_frame());
    // On frame 22 the flag reaches row 24, the last row it is drawn on; from there only the
    // counter is followed, up to 32 on frame 30.
    if (frame <= 22) {
      EXPECT_EQ(state().bonus_row, frame + 2);
      EXPECT_EQ(row_text(screen(), frame + 2, 15, 19), " 100 ") << "frame " << frame;
      EXPECT_EQ(row_text(screen(), frame + 1, 15, 19), "     ") << "erased behind, frame " << frame;
      EXPECT_EQ(screen().at(frame + 1, 15).attribute, 0x05);
      const auto flag = screen().at(frame + 2, 16).attribute;
      // Foregrounds 7 to 14 and backgrounds 0 to 6 never meet, so the digits can't vanish into
      // their own background.
      EXPECT_GE(flag & 15, 7);
      EXPECT_LE(flag & 15, 14);
      EXPECT_LE(flag >> 4, 6);
    } else {
      EXPECT_EQ(state().bonus_row, frame + 2);
    }
  }
}

TEST_F(BonusFlag, FlagOnRow24StaysUntilATreeWipesIt) {
  for (int frame = 1; frame <= 22; ++frame) ASSERT_TRUE(game().play_frame());
  // Tree 1 has just started again at the top; keep it well away from the flag and the skier.
  state().tree_col[1] = 2;
  for (int frame = 23; frame <= 43; ++frame) {
    ASSERT_TRUE(game().play_frame());
    EXPECT_EQ(row_text(screen(), 24, 15, 19), " 100 ") << "frame " << frame;
  }
  // Frame 44 is the 22nd since the tree started again, so it leaves the slope a second time: the
  // score reaches 20 and the flag goes with the wiped row.
  ASSERT_TRUE(game().play_frame());
  EXPECT_EQ(state().score, 20);
  EXPECT_EQ(row_text(screen(), 24, 2, 29), std::string(28, ' '));
}

TEST_F(BonusFlag, CaughtByTheSkierColumnsTwelveToNineteenAtRow19) {
  struct Case {
    int frame_count = 0;
    int skier_col = 0;
    bool caught = false;
  };
  // The row is frame_count % 150 + 2: 17, 167 and 317 give row 19, 16 and 18 the rows beside it,
  // and 150 gives row 2.
  const Case cases[] = {
      {17, 11, false}, {17, 12, true},  {17, 15, true},  {17, 19, true},  {17, 20, false},
      {16, 15, false}, {18, 15, false}, {167, 12, true}, {317, 19, true}, {150, 15, false},
  };
  for (const auto& c : cases) {
    for (const int direction : {-1, 0, 1}) {
      // A new game for each case, so that score, tones and panel start with nothing left from an
      // earlier catch.
      GameHarness fresh;
      fresh.game->start_up();
      fresh.game->state().asked = 1;
      fresh.game->set_up_game();
      auto& s = fresh.game->state();
      s.frame_count = c.frame_count;
      s.skier_col = c.skier_col;
      s.direction = direction;
      fresh.game->move_bonus_flag();
      // A jingle lasts about 0.42 s, so after one second all its tones have been played and can be
      // counted.
      fresh.machine.advance_by(std::chrono::seconds(1));
      const auto where = ::testing::Message() << "frame " << c.frame_count << " column "
                                              << c.skier_col << " direction " << direction;
      EXPECT_EQ(s.score, c.caught ? 100 : 0) << where;
      EXPECT_EQ(fresh.machine.played_tones().size(), c.caught ? kTonesPerJingle : 0) << where;
      EXPECT_EQ(row_text(fresh.services->screen_image(), 2, 32, 36), c.caught ? " 100 " : "     ")
          << where;
    }
  }
}

TEST_F(BonusFlag, EachCatchQueuesOneJingleBehindThePrevious) {
  state().skier_col = 15;
  state().frame_count = 17;
  game().move_bonus_flag();
  // The frame count has not moved, so the flag is on row 19 again and this is a second catch.
  game().move_bonus_flag();
  machine().advance_by(std::chrono::seconds(2));
  const auto& tones = machine().played_tones();
  ASSERT_EQ(tones.size(), 2 * kTonesPerJingle);
  // C of octave 4 opens each jingle; the second starts when the first has played out.
  EXPECT_EQ(tones[0].tone.divisor, 1193180 / 1047);
  EXPECT_EQ(tones[kTonesPerJingle].tone.divisor, 1193180 / 1047);
  // 245 music ticks of 2048 / 1193180 s: the first jingle is neither cut short nor restarted.
  const auto gap = tones[kTonesPerJingle].start - tones[0].start;
  // The gap is in nanoseconds, about 420,500,000 of them, and may be off by one microsecond.
  EXPECT_NEAR(static_cast<double>(gap.count()), 245.0 * 2048 / 1193180 * 1e9, 1000.0);
  EXPECT_EQ(state().score, 200);
}

TEST_F(BonusFlag, ScoreStopsAtTheIntegerLimit) {
  state().skier_col = 15;
  state().frame_count = 17;
  // A catch adds 100, and 32700 + 100 would pass 32767.
  state().score = 32700;
  game().move_bonus_flag();
  EXPECT_EQ(state().score, 32767);
  game().move_bonus_flag();
  EXPECT_EQ(state().score, 32767);
}

TEST_F(BonusFlag, FrameCountPastItsLimitKeepsTheCycle) {
  // The limit comes 200 frames into the run; column 27 is clear of both the flag and the tree.
  state().frame_count = 32767 - 200;
  state().skier_col = 27;
  int previous_row = -1;
  int passes = 0;
  for (int frame = 0; frame < 600; ++frame) {
    // Put back on every frame, the tree never gets down to the skier, so no crash ends the run.
    one_tree_at(1, 2);  // no tree in the way
    ASSERT_TRUE(game().play_frame());
    const int row = state().bonus_row;
    ASSERT_GE(state().frame_count, 1);
    ASSERT_LE(state().frame_count, 32767);
    if (previous_row != -1) {
      ASSERT_EQ(row, previous_row == 151 ? 2 : previous_row + 1)
          << "frame count " << state().frame_count;
    }
    if (row == 2) ++passes;
    previous_row = row;
  }
  // The cycle is 150 frames long, so 600 frames meet row 2 four times wherever they start.
  EXPECT_EQ(passes, 4);
}

}  // namespace
}  // namespace slope::game::testing
