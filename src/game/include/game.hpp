// SPDX-License-Identifier: MIT
#pragma once

#include "game_state.hpp"
#include "services.hpp"

namespace slope::game {

// The program: start-up, the control question, then games until the player quits. Returns only
// by the ProgramExit that end_program() throws.
[[noreturn]] void run(Services& services);

// One run of the game over the services it is handed. The steps are public so that tests can
// play them one at a time on a state they have arranged.
class Game final {
 public:
  explicit Game(Services& services) : services_(services) {}

  // Start-up, then games until the player quits; ends by ProgramExit.
  [[noreturn]] void run();

  // Seeds the random numbers from the time of day and sets up the screen. Once per run.
  void start_up();
  // Resets the game, asks the control question before the first game, draws the screen and
  // sets the clock to zero.
  void set_up_game();
  // One frame in its fixed order; false when the skier hit a tree, which cuts the frame short.
  bool play_frame();
  // The game-over screen and its wait. Returns when a new game is to start, with the screen
  // cleared; ends the program on Q or q.
  void game_over();

  // The fixed parts of the screen: panel, border column and status bar, in the current colour.
  void draw_screen();
  // Minutes and seconds of the game below "TIME".
  void show_clock();
  // The score below "SCORE"; leaves the colour at light grey on black.
  void show_score();

  // Reads the control, sets the direction and moves the skier one column, between 2 and 27.
  void steer_skier();
  // The skier's pose for the direction, in rows 19-21.
  void draw_skier();

  enum class TreeOutcome { clear, hit };
  // Moves, recycles, adds and draws the trees; hit as soon as one touches the skier, leaving the
  // trees after it unmoved.
  TreeOutcome move_trees();
  // Slides the flag one row down and scores it when it meets the skier.
  void move_bonus_flag();

  GameState& state() { return state_; }
  const GameState& state() const { return state_; }

 private:
  void count_frame();
  void add_to_score(int points);

  Services& services_;
  GameState state_{};
};

}  // namespace slope::game
