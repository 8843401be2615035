// SPDX-License-Identifier: MIT
// Steering by keys and by stick, the clamp to the slope and the three poses.

#include <optional>
#include <vector>

#include "game_harness.hpp"

namespace slope::game::testing {
namespace {

using Skier = GameSteps;

// Keys typed before a frame's steering; the skier's column after it.
struct KeyFrame {
  std::string keys;
  int column = 0;
};
struct KeyCase {
  const char* name = "";
  std::vector<KeyFrame> frames;
};

std::vector<KeyFrame> repeat(int frames, int column) {
  return std::vector<KeyFrame>(static_cast<std::size_t>(frames), KeyFrame{"", column});
}

std::vector<KeyCase> key_cases() {
  std::vector<KeyCase> cases;
  // One F slides the skier all the way to column 2, where it stays.
  KeyCase left{"F slides to 2", {{"F", 19}}};
  for (int c = 18; c >= 2; --c) left.frames.push_back({"", c});
  for (const auto& f : repeat(5, 2)) left.frames.push_back(f);
  cases.push_back(left);
  KeyCase right{"H slides to 27", {{"H", 21}}};
  for (int c = 22; c <= 27; ++c) right.frames.push_back({"", c});
  for (const auto& f : repeat(5, 27)) right.frames.push_back(f);
  cases.push_back(right);
  cases.push_back({"G stops", {{"F", 19}, {"", 18}, {"G", 18}, {"", 18}, {"", 18}}});
  cases.push_back({"lower case does nothing", {{"f", 20}, {"h", 20}, {"H", 21}, {"g", 22}}});
  cases.push_back({"other keys do nothing", {{"H", 21}, {"x", 22}, {" ", 23}, {"Q", 24}}});
  cases.push_back({"one key a frame", {{"FHG", 19}, {"", 20}, {"", 20}, {"", 20}}});
  return cases;
}

TEST_F(Skier, KeysSetTheDirectionAndTheSkierKeepsMoving) {
  for (const auto& c : key_cases()) {
    state().skier_col = 20;
    state().direction = 0;
    int frame = 0;
    for (const auto& f : c.frames) {
      ++frame;
      machine().type_text(f.keys);
      game().steer_skier();
      EXPECT_EQ(state().skier_col, f.column) << c.name << ", frame " << frame;
    }
  }
}

TEST_F(Skier, BreakKeyIsIgnoredWhileSteering) {
  state().direction = 1;
  machine().press_break();
  game().steer_skier();
  EXPECT_EQ(state().direction, 1);
  EXPECT_EQ(state().skier_col, 21);
}

TEST_F(Skier, StickSteersWithMarksThatKeepTheDirection) {
  struct StickFrame {
    std::optional<std::uint8_t> reading;
    int direction = 0;
  };
  const StickFrame frames[] = {
      {69, -1}, {70, -1}, {71, 0}, {70, 0},   {169, 0}, {170, 0}, {171, 1},
      {170, 1}, {255, 1}, {0, -1}, {170, -1}, {120, 0}, {70, 0},
  };
  state().joystick_mode = 1;
  // Keys are not read in joystick mode.
  machine().type_text("HHH");
  for (const auto& f : frames) {
    machine().set_axis(0, f.reading);
    game().steer_skier();
    EXPECT_EQ(state().direction, f.direction) << "reading " << int{*f.reading};
    EXPECT_EQ(state().stick_x, *f.reading);
  }
  EXPECT_EQ(services().poll_key(), "H");
}

TEST_F(Skier, NoStickMeansASlideToColumnTwo) {
  state().joystick_mode = 1;
  machine().set_axes({});
  for (int frame = 0; frame < 30; ++frame) game().steer_skier();
  EXPECT_EQ(state().stick_x, 0);
  EXPECT_EQ(state().direction, -1);
  EXPECT_EQ(state().skier_col, 2);
}

TEST_F(Skier, KeyboardModeDoesNotReadTheStick) {
  machine().set_axis(0, 0);
  game().steer_skier();
  EXPECT_EQ(state().direction, 0);
  EXPECT_EQ(state().skier_col, 20);
}

// Each pose, drawn after a move of one column in its direction over the previous pose: the
// blanks at the sides leave nothing behind.
TEST_F(Skier, PosesCoverTheCellsTheyLeave) {
  struct PoseCase {
    int direction = 0;
    const char* rows[3] = {};  // rows 19-21, columns 8-14, for a skier at column 10 after the move
  };
  const PoseCase cases[] = {
      {-1, {R"(  \ O  )", R"(   \║  )", R"(    \  )"}},
      {0, {"   O   ", "  -║-  ", "   │   "}},
      {1, {"  O /  ", "  ║/   ", "  /    "}},
  };
  for (const auto& c : cases) {
    services().move_cursor(19, 1);
    services().set_colour(7, 0);
    state().direction = c.direction;
    state().skier_col = 10 - c.direction;
    game().draw_skier();
    game().steer_skier();
    ASSERT_EQ(state().skier_col, 10);
    game().draw_skier();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(row_text(screen(), 19 + i, 8, 14), c.rows[i])
          << "direction " << c.direction << ", row " << 19 + i;
    }
    EXPECT_EQ(screen().at(20, 11).attribute, 0x03) << "cyan on black";
    for (int row = 19; row <= 21; ++row) {
      services().move_cursor(row, 2);
      services().write_text(std::string(28, ' '), false);
    }
  }
}

// The move comes before the clamp, so a skier moving right stops at 27 and one moving left at
// 2: the poses stay off the border column and the panel's edge.
TEST_F(Skier, PosesStayOnTheSlopeAtItsEdges) {
  machine().type_text("H");
  for (int frame = 0; frame < 10; ++frame) {
    game().steer_skier();
    game().draw_skier();
  }
  EXPECT_EQ(state().skier_col, 27);
  EXPECT_EQ(row_text(screen(), 19, 25, 30), "  O /│");
  machine().type_text("F");
  for (int frame = 0; frame < 30; ++frame) {
    game().steer_skier();
    game().draw_skier();
  }
  EXPECT_EQ(state().skier_col, 2);
  EXPECT_EQ(row_text(screen(), 19, 1, 6), "│\\ O  ");
  EXPECT_EQ(row_text(screen(), 21, 1, 6), "│  \\  ");
}

}  // namespace
}  // namespace slope::game::testing
