// SPDX-License-Identifier: MIT
#pragma once
// What a listener to the play is told, in the order it happens: the scores, the demo's recorder
// and player, and whatever else a front end adds, each through this one list.

#include <string>

namespace slope {

class PlayListener {
 public:
  virtual ~PlayListener() = default;
  // A game began: its clock was set.
  virtual void game_begun() {}
  // A frame of the game was shown: the clock was read while a game is on, as each frame does once.
  virtual void frame_shown() {}
  // A game ended: the game-over screen waits for a key. `survived_s` is the game's clock, in the
  // whole seconds it showed, pauses not counted.
  virtual void game_ended(int /*survived_s*/) {}
  // The run ends with `status` (and `message`, for an error): the display has been given back,
  // and nothing of the game runs after this.
  virtual void run_ending(int /*status*/, const std::string& /*message*/) {}
};

}  // namespace slope
