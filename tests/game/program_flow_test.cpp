// SPDX-License-Identifier: MIT
// Start-up, the control question, the game set-up and what carries from one game to the next.

#include <chrono>
#include <vector>

#include "game_harness.hpp"

namespace slope::game::testing {
namespace {

// Runs the program to the first frame of game `last_game`, with `answer` typed to the question.
// Games before the last end at their third frame and restart with a blank key.
GameState play_to_game(const std::string& answer, int last_game = 1) {
  GameHarness harness(GameHarness::time_for(1, 2));
  // The answer comes half a second in, while the question is already waiting for it.
  harness.machine.type_text(answer, std::chrono::milliseconds(500));
  GameState seen{};
  harness.run([&](Moment& m) {
    // The blank key ends the game-over wait and starts the next game, so the run moves on towards
    // `last_game`.
    if (m.game_over) {
      harness.machine.type_key(key(' '));
      return;
    }
    if (m.game == last_game && m.frame == 1) {
      // The state is copied out because the harness, and the game it owns, end with this function.
      seen = m.state;
      throw StopRun{};
    }
    // A hit set up at frame 2 ends the game at frame 3; the last game never gets that far, since
    // it stops at frame 1.
    if (m.frame == 2) hit_next_frame(m.state);
  });
  return seen;
}

TEST(ProgramFlow, AnswerSelectsTheControls) {
  struct Case {
    const char* typed;
    int joystick_mode;
  };
  // Leading blanks and quotes are skipped, and then only a capital Y as first letter selects the
  // joystick. A comma makes two items, so that line is refused and the next one counts: "Y,N" then
  // "N" gives 0. The refused line begins with the opposite answer, so accepting it by mistake
  // would show.
  const Case cases[] = {
      {"Y\r", 1},     {"YES\r", 1},    {"  Y\r", 1},    {"Yn\r", 1}, {"y\r", 0},
      {"yes\r", 0},   {"N\r", 0},      {"\r", 0},       {" \r", 0},  {"XY\r", 0},
      {"\"Y\"\r", 1}, {"Y,N\rN\r", 0}, {"N,Y\rY\r", 1},
  };
  for (const auto& c : cases) {
    const auto state = play_to_game(c.typed);
    EXPECT_EQ(state.joystick_mode, c.joystick_mode) << c.typed;
    EXPECT_EQ(state.asked, 1) << c.typed;
  }
}

TEST(ProgramFlow, QuestionAtRow13AndRedoLeftVisibleInTheFirstGame) {
  GameHarness harness;
  // Two items where one is wanted: this line brings the redo message and a second prompt, which
  // the next line answers.
  harness.machine.type_text("Y,N\r", std::chrono::milliseconds(100));
  harness.machine.type_text("N\r", std::chrono::milliseconds(200));
  int prompts = 0;
  harness.run([&](Moment& m) {
    if (m.frame == 0 && row_text(m.screen, 13, 30, 62) == "ARE YOU GOING TO USE A JOYSTICK? ") {
      // A flag rather than a count, as the question may be on the screen at several passes.
      prompts = std::max(prompts, 1);
    }
    if (m.frame == 1) {
      // Column 1 is the border column, drawn over in black on black.
      EXPECT_EQ(row_text(m.screen, 14, 2, 16), "Redo from start");
      EXPECT_EQ(row_text(m.screen, 15, 2, 29), "RE YOU GOING TO USE A JOYSTI")
          << "the second prompt from column 1 of the next row";
      EXPECT_EQ(row_text(m.screen, 13, 30, 35), "│     ") << "the panel covers the question";
      throw StopRun{};
    }
  });
  EXPECT_EQ(prompts, 1);
}

TEST(ProgramFlow, LaterGamesKeepTheControlModeAndSkipTheQuestion) {
  // The answer is typed once only, so joystick mode in game 3 must have been carried over, while
  // the counters below start afresh.
  const auto state = play_to_game("Y\r", 3);
  EXPECT_EQ(state.joystick_mode, 1);
  EXPECT_EQ(state.frame_count, 1);
  EXPECT_EQ(state.score, 0);
  EXPECT_EQ(state.tree_count, 1);
  EXPECT_EQ(state.speed_level, 1.0F);
}

TEST(ProgramFlow, DirectionCarriesIntoTheNextGame) {
  GameHarness harness;
  harness.machine.type_text("N\r");
  harness.run([&](Moment& m) {
    if (m.game_over) {
      // This key does not steer, so the direction seen in game 2 can only come from the H typed in
      // game 1.
      harness.machine.type_key(key('x'));
      return;
    }
    if (m.game == 1 && m.frame == 1) harness.machine.type_key(key('H'));
    if (m.game == 1 && m.frame == 4) hit_next_frame(m.state);
    if (m.game == 2 && m.frame == 1) {
      EXPECT_EQ(m.state.direction, 1);
      EXPECT_EQ(m.state.skier_col, 21) << "moving right from the first frame";
      EXPECT_EQ(row_text(m.screen, 19, 20, 23), " O /");
      throw StopRun{};
    }
  });
}

TEST(ProgramFlow, SeedIsTheClockSecondsTimesItsMinutes) {
  struct Case {
    std::int32_t time_of_day_cs;
    int seed;
  };
  // Times are in hundredths: 34:56.49 still counts as 56 seconds, 34:56.50 as 57. A zero minute or
  // second makes the seed 0.
  const Case cases[] = {
      {GameHarness::time_for(34, 56), 56 * 34},
      {GameHarness::time_for(34, 56) + 49, 56 * 34},
      {GameHarness::time_for(34, 56) + 50, 57 * 34},  // the clock rounds to the nearest second
      {GameHarness::time_for(59, 59), 59 * 59},
      {GameHarness::time_for(0, 30), 0},
      {GameHarness::time_for(7, 0), 0},
  };
  for (const auto& c : cases) {
    GameHarness harness(c.time_of_day_cs);
    harness.game->start_up();
    // The first number drawn must match the first of the seed's sequence, so start-up may not draw
    // one itself.
    EXPECT_EQ(harness.services->next_random(), random_numbers(c.seed, 1)[0]) << c.seed;
  }
}

TEST(ProgramFlow, StartUpSetsGreyOnBlackWithAGreyBorder) {
  GameHarness harness;
  harness.game->start_up();
  const auto& screen = harness.services->screen_image();
  EXPECT_EQ(screen.border, 7);
  EXPECT_EQ(screen.at(1, 1).attribute, 0x07);
  EXPECT_EQ(screen.at(25, 80).attribute, 0x07);
  EXPECT_EQ(row_text(screen, 25), std::string(80, ' '));
}

using Clock = GameSteps;

TEST_F(Clock, ShowsMinutesAndSecondsOfTheGame) {
  struct Case {
    std::chrono::milliseconds elapsed;
    const char* shown;
  };
  // Half seconds round up, and the hour is dropped: 3,600 seconds show as 00:00 again.
  const Case cases[] = {
      {std::chrono::milliseconds(0), "00:00"},
      {std::chrono::milliseconds(1499), "00:01"},
      {std::chrono::milliseconds(1500), "00:02"},
      {std::chrono::milliseconds(61'000), "01:01"},
      {std::chrono::milliseconds(3'599'400), "59:59"},
      {std::chrono::milliseconds(3'600'000), "00:00"},
  };
  for (const auto& c : cases) {
    // Set back for each case, or the elapsed times would add up.
    services().set_clock("00:00:00");
    machine().advance_by(c.elapsed);
    game().show_clock();
    EXPECT_EQ(row_text(screen(), 4, 31, 36), std::string(c.shown) + " ") << c.shown;
    EXPECT_EQ(screen().at(4, 31).attribute, 0x7c);
  }
}

TEST_F(Clock, StatusBarLeavesColumn80InTheColourOfTheClear) {
  // Clearing in grey on black before switching to black on grey marks the cells: whatever
  // `draw_screen` leaves alone keeps 0x07, and what it draws has 0x70.
  services().set_colour(7, 0);
  services().clear_screen();
  services().set_colour(0, 7);
  game().draw_screen();
  EXPECT_EQ(screen().at(25, 79).attribute, 0x70);
  EXPECT_EQ(screen().at(25, 80).attribute, 0x07);
  EXPECT_EQ(screen().at(24, 80).attribute, 0x07) << "row 24 of the panel stops at column 79";
  EXPECT_EQ(screen().at(23, 80).attribute, 0x70);
}

}  // namespace
}  // namespace slope::game::testing
