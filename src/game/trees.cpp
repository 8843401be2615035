// SPDX-License-Identifier: MIT
#include <array>
#include <cmath>

#include "cp437_text.hpp"
#include "game.hpp"

namespace slope::game {

namespace {

constexpr int kBottomRow = 23;  // a tree reaching it has passed the slope
constexpr int kPointsPerTree = 10;
constexpr float kLevelPerTree = 0.25F;

struct TreeRow {
  int column_offset = 0;  // from tree_col
  Cp437Text<5> text{};
};
constexpr std::array<TreeRow, 3> kTree{{
    {1, cp437<5>(" ║ ")},
    {0, cp437<5>(R"( /║\ )")},
    {0, cp437<5>(R"(//║\\)")},
}};

// The skier's cells are rows 19-21; the window narrows as the tree passes them, and a tree whose
// top is at row 21 or lower no longer counts.
bool hits_skier(int tree_row, int tree_col, int skier_col) {
  const int y = tree_row;
  const int x = tree_col;
  const int p = skier_col;
  return y > 16 && y < 22 && x + 5 > p + y - 17 && p - y + 17 > x - 3;
}

}  // namespace

Game::TreeOutcome Game::move_trees() {
  auto& s = state_;
  // The level's integer part is capped while still a float, so any level converts safely.
  s.tree_limit = s.speed_level >= static_cast<float>(kMaxTrees)
                     ? kMaxTrees
                     : static_cast<int>(std::floor(s.speed_level));

  // A tree added in this pass waits for the next frame.
  const int trees_this_pass = s.tree_count;
  for (int i = 1; i <= trees_this_pass; ++i) {
    auto& row = s.tree_row[static_cast<std::size_t>(i)];
    auto& col = s.tree_col[static_cast<std::size_t>(i)];

    // Only the trunk's top is erased; the rest of the tree is drawn over as it moves down.
    services_.move_cursor(row, col + 2);
    services_.write_text(" ", false);
    ++row;

    if (row == kBottomRow) {
      row = 1;
      add_to_score(kPointsPerTree);
      show_score();
      col = services_.random_int(24, 2);
      s.speed_level += kLevelPerTree;
      const auto blanks = services_.repeat_char(28, ' ');
      for (int bottom = 23; bottom <= 24; ++bottom) {
        services_.move_cursor(bottom, 2);
        services_.write_text(blanks, false);
      }
    }

    // The chance is drawn on every pass, whether or not the level allows another tree.
    const bool new_tree = services_.random_int(50, 0) < 1;
    if (s.tree_limit > s.tree_count && new_tree) {
      ++s.tree_count;
      s.tree_row[static_cast<std::size_t>(s.tree_count)] = 1;
      s.tree_col[static_cast<std::size_t>(s.tree_count)] = services_.random_int(24, 2);
    }

    services_.set_colour(2);
    for (int k = 0; k < 3; ++k) {
      const auto& part = kTree[static_cast<std::size_t>(k)];
      services_.move_cursor(row + k, col + part.column_offset);
      services_.write_text(part.text.view(), false);
    }

    if (hits_skier(row, col, s.skier_col)) return TreeOutcome::hit;
  }
  return TreeOutcome::clear;
}

}  // namespace slope::game
