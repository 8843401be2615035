// SPDX-License-Identifier: MIT
#pragma once
// A scripted player for recorded runs: it steers round the trees it can see coming, or charges the
// next one, reading the game's state as each picture is shown.

#include <algorithm>
#include <array>
#include <cstdlib>

#include "game.hpp"
#include "headless/headless_machine.hpp"

namespace slope::demos {

inline bool shows_game_over(const platform::ScreenImage& screen) {
  return platform::headless::row_text(screen, 10, 10, 18) == "YOUR DEAD";
}

// The hit test of a tree whose top row is `y` and left edge `x`, for the skier at `p`.
inline bool hits(int y, int x, int p) {
  return y > 16 && y < 22 && x + 5 > p + y - 17 && p - y + 17 > x - 3;
}

inline int clamp_column(int p) {
  return std::clamp(p, 2, 27);
}

// The direction for the next frame: of those that keep the skier clear of every tree on the slope
// for the next frames, the one that heads for `target`, keeping the present direction on a tie.
inline int dodge(const game::GameState& s, int target) {
  // A tree now at row 1 reaches the skier 16 frames on: nothing further ahead is known.
  constexpr int kLookAhead = 16;
  auto hit_at = [&s](int frame, int p) {
    for (int i = 1; i <= s.tree_count; ++i) {
      const int y = s.tree_row[static_cast<std::size_t>(i)] + frame;
      if (y < 23 && hits(y, s.tree_col[static_cast<std::size_t>(i)], p)) return true;
    }
    return false;
  };
  // clear[p]: from column p at this frame the skier can stay clear to the end of the look-ahead.
  std::array<bool, 29> clear{};
  for (int p = 2; p <= 27; ++p) clear[static_cast<std::size_t>(p)] = !hit_at(kLookAhead, p);
  for (int frame = kLookAhead - 1; frame >= 1; --frame) {
    std::array<bool, 29> before{};
    for (int p = 2; p <= 27; ++p) {
      bool onward = false;
      for (int d = -1; d <= 1; ++d)
        onward = onward || clear[static_cast<std::size_t>(clamp_column(p + d))];
      before[static_cast<std::size_t>(p)] = onward && !hit_at(frame, p);
    }
    clear = before;
  }
  int best = s.direction;
  int best_cost = 1 << 20;
  for (const int d : {s.direction, -1, 0, 1}) {
    const int p = clamp_column(s.skier_col + d);
    const int cost = (clear[static_cast<std::size_t>(p)] ? 0 : 1000) + std::abs(p - target) * 2 +
                     (d != s.direction ? 1 : 0);
    if (cost < best_cost) {
      best_cost = cost;
      best = d;
    }
  }
  return best;
}

// The direction that takes the skier under the tree that reaches his rows next.
inline int charge(const game::GameState& s) {
  int best_row = -1;
  int target = s.skier_col;
  for (int i = 1; i <= s.tree_count; ++i) {
    const int y = s.tree_row[static_cast<std::size_t>(i)];
    if (y <= 17 && y > best_row) {
      best_row = y;
      target = s.tree_col[static_cast<std::size_t>(i)] + 1;
    }
  }
  return target < s.skier_col ? -1 : target > s.skier_col ? 1 : 0;
}

}  // namespace slope::demos
