// SPDX-License-Identifier: MIT
#include "game.hpp"

namespace slope::game {

namespace {

constexpr int kFlagColumn = 15;
constexpr int kCatchRow = 19;  // the skier's top row
constexpr int kPoints = 100;
constexpr const char* kJingle = "MB O4 L32 CDEFGAB";

}  // namespace

void Game::move_bonus_flag() {
  auto& s = state_;
  s.bonus_row = s.frame_count % kFlagCycleFrames + 2;
  if (s.bonus_row < 25) {
    const int foreground = services_.random_int(8, 7);
    const int background = services_.random_int(7, 0);
    services_.set_colour(foreground, background);
    services_.move_cursor(s.bonus_row, kFlagColumn);
    services_.write_text(" 100 ", false);
    services_.set_colour(5, 0);
    services_.move_cursor(s.bonus_row - 1, kFlagColumn);
    services_.write_text("     ", false);
  }
  // Only the row and the skier's column count, whatever the pose.
  if (s.bonus_row == kCatchRow && s.skier_col > 11 && s.skier_col < 20) {
    add_to_score(kPoints);
    services_.play_music(kJingle);
    show_score();
  }
}

}  // namespace slope::game
