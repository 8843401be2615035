// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>

#include "cp437_text.hpp"
#include "game.hpp"

namespace slope::game {

namespace {

constexpr int kLeftmostColumn = 2;
constexpr int kRightmostColumn = 27;
// Stick readings below the low mark steer left, above the high mark right; the marks themselves
// keep the direction.
constexpr int kStickLeftBelow = 70;
constexpr int kStickRightAbove = 170;

struct Pose {
  int column_offset = 0;               // where the pose starts, from skier_col
  std::array<Cp437Text<4>, 3> rows{};  // rows 19, 20 and 21
};

// Indexed by direction + 1. Each pose has blank cells at its sides, which wipe the cells the
// skier leaves behind when it moves a column.
constexpr std::array<Pose, 3> kPoses{{
    {0, {cp437<4>(R"(\ O )"), cp437<4>(R"( \║ )"), cp437<4>(R"(  \ )")}},
    {0, {cp437<4>(" O "), cp437<4>("-║-"), cp437<4>(" │ ")}},
    {-1, {cp437<4>(" O /"), cp437<4>(" ║/ "), cp437<4>(" /  ")}},
}};

}  // namespace

void Game::steer_skier() {
  auto& s = state_;
  if (s.joystick_mode == 1) {
    services_.set_colour(std::nullopt, 0);
    s.stick_x = services_.read_stick(0);
    if (s.stick_x < kStickLeftBelow) s.direction = -1;
    if (s.stick_x > kStickRightAbove) s.direction = 1;
    if (s.stick_x > kStickLeftBelow && s.stick_x < kStickRightAbove) s.direction = 0;
  } else {
    // One key a frame; upper case only.
    s.answer = services_.poll_key();
    if (s.answer == "F") s.direction = -1;
    if (s.answer == "G") s.direction = 0;
    if (s.answer == "H") s.direction = 1;
  }
  s.skier_col = std::clamp(s.skier_col + s.direction, kLeftmostColumn, kRightmostColumn);
}

void Game::draw_skier() {
  services_.set_colour(3);
  const auto& pose = kPoses[static_cast<std::size_t>(state_.direction + 1)];
  const int column = state_.skier_col + pose.column_offset;
  for (int i = 0; i < 3; ++i) {
    services_.move_cursor(19 + i, column);
    services_.write_text(pose.rows[static_cast<std::size_t>(i)].view(), i < 2);
  }
}

}  // namespace slope::game
