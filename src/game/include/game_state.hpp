// SPDX-License-Identifier: MIT
#pragma once
// Everything the game remembers, for the whole run. It all starts at zero; the game set-up resets
// only what a new game needs, so the control mode, the steering direction and the trees that are
// not in play carry over from one game to the next.

#include <array>
#include <string>

namespace slope::game {

// The machine's integers are 16 bits wide; the game keeps its counters inside that range.
inline constexpr int kMaxInteger = 32767;
// The bonus flag comes round once every this many frames.
inline constexpr int kFlagCycleFrames = 150;
// Up to ten trees; the tables are indexed 1 to 10 like the trees themselves, and entry 0 is unused.
inline constexpr int kMaxTrees = 10;

struct GameState {
  int asked = 0;             // 1 once the control question has been answered
  int joystick_mode = 0;     // 1: steer with the stick, 0: with F, G and H
  int direction = 0;         // -1 left, 0 straight, +1 right; kept from one game to the next
  int skier_col = 0;         // 2 to 27
  int score = 0;             // 0 to kMaxInteger
  int frame_count = 0;       // frames of this game, kept to 1 to kMaxInteger
  float speed_level = 0.0F;  // grows by a quarter for every tree that reaches the bottom
  int tree_count = 0;        // trees 1..tree_count are on the slope
  std::array<int, kMaxTrees + 1> tree_col{};  // left edge, 2 to 25
  std::array<int, kMaxTrees + 1> tree_row{};  // top row, 1 to 22
  std::string answer;  // the answer to the question, later the key last polled
  int stick_x = 0;     // the last reading of the first stick's x axis, 0 to 255
  int tree_limit = 0;  // how many trees the level allows, 1 to 10
  int bonus_row = 0;   // the flag's row, 2 to 151; drawn below 25
};

}  // namespace slope::game
