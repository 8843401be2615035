// SPDX-License-Identifier: MIT
// Whole scripted games against golden screens.

#include <chrono>

#include "game_harness.hpp"

namespace slope::game::testing {
namespace {

TEST(GoldenGame, FirstAndSecondGameScreens) {
  GameHarness harness(GameHarness::time_for(34, 56));
  // The answer comes a second late, so the question is on the screen while it waits.
  harness.machine.type_text("N\r", std::chrono::seconds(1));
  bool saw_first_over = false;
  const auto status = harness.run([&](Moment& m) {
    if (!m.new_frame) return;
    if (m.game == 1 && !m.game_over) {
      if (m.frame == 0) expect_screen(m.screen, "question");
      if (m.frame == 1) {
        expect_screen(m.screen, "first_game_frame_1");
        // Black on light grey, and a border column that cannot be seen.
        EXPECT_EQ(m.screen.at(5, 40).attribute, 0x70);
        EXPECT_EQ(m.screen.at(5, 1).attribute, 0x00);
        EXPECT_EQ(row_text(m.screen, 4, 31, 35), "00:00");
        EXPECT_EQ(row_text(m.screen, 2, 31, 36), "      ") << "no score before the first tree";
      }
      if (m.frame == 22) {
        expect_screen(m.screen, "first_game_frame_22");
        EXPECT_EQ(row_text(m.screen, 2, 32, 35), " 10 ");
      }
      // Slide left after the first tree, stop, then right.
      if (m.frame == 25) harness.machine.type_key(key('F'));
      if (m.frame == 31) harness.machine.type_key(key('G'));
      if (m.frame == 40) harness.machine.type_key(key('H'));
      ASSERT_LT(m.frame, 3000) << "the first game should have ended by now";
    }
    if (m.game == 1 && m.game_over) {
      saw_first_over = true;
      expect_screen(m.screen, "first_game_over");
      harness.machine.type_key(key(' '));
    }
    if (m.game == 2 && m.frame == 1) {
      expect_screen(m.screen, "second_game_frame_1");
      // Light grey on black, and a grey border line.
      EXPECT_EQ(m.screen.at(5, 40).attribute, 0x07);
      EXPECT_EQ(m.screen.at(5, 1).attribute, 0x07);
      EXPECT_EQ(row_text(m.screen, 4, 31, 35), "00:00");
      throw StopRun{};
    }
  });
  EXPECT_FALSE(status.has_value());
  EXPECT_TRUE(saw_first_over);
}

}  // namespace
}  // namespace slope::game::testing
