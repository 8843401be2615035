// SPDX-License-Identifier: MIT
#include <algorithm>
#include <string>
#include <string_view>

#include "game.hpp"

namespace slope::game {

namespace {

// "HH:MM:SS": two digits from `first`, as a number.
int two_digits(const std::string& clock_text, std::size_t first) {
  return (clock_text[first] - '0') * 10 + (clock_text[first + 1] - '0');
}

// The flag comes round every 150 frames. Past the integer limit the frame count steps back by a
// whole number of cycles, so the flag keeps its rhythm and its row stays positive.
constexpr int kFrameCountStepBack = kMaxInteger / kFlagCycleFrames * kFlagCycleFrames;

}  // namespace

void run(Services& services) {
  Game game(services);
  game.run();
}

void Game::run() {
  start_up();
  for (;;) {
    set_up_game();
    while (play_frame()) services_.finish_frame();
    game_over();
  }
}

void Game::start_up() {
  // The seed: the seconds of one clock reading times the minutes of the next.
  const int seconds = two_digits(services_.read_clock(), 6);
  const int minutes = two_digits(services_.read_clock(), 3);
  services_.seed_random(seconds * minutes);

  services_.set_up_text_screen();
  services_.set_colour(7, 0, 7);
  services_.clear_screen();
}

void Game::set_up_game() {
  auto& s = state_;
  s.frame_count = 0;
  s.score = 0;
  s.skier_col = 20;
  s.speed_level = 1.0F;
  s.tree_row[1] = 1;
  s.tree_col[1] = 10;
  s.tree_count = 1;

  if (s.asked != 1) {
    services_.move_cursor(13, 30);
    s.answer = services_.read_line("ARE YOU GOING TO USE A JOYSTICK");
    s.answer = s.answer.substr(0, 1);
    if (s.answer == "Y") s.joystick_mode = 1;
    s.asked = 1;
    // Only the first game is drawn in black on light grey.
    services_.set_colour(0, 7);
  }

  draw_screen();
  services_.set_clock("00:00:00");
}

bool Game::play_frame() {
  show_clock();
  // Nothing is written in blue; this leaves the background black for the skier.
  services_.set_colour(1, 0);
  steer_skier();
  draw_skier();
  count_frame();
  if (move_trees() == TreeOutcome::hit) return false;
  move_bonus_flag();
  return true;
}

void Game::count_frame() {
  auto& frames = state_.frame_count;
  frames = frames >= kMaxInteger ? frames + 1 - kFrameCountStepBack : frames + 1;
}

void Game::add_to_score(int points) {
  // The score stops at the largest integer rather than turning negative.
  state_.score = std::min(state_.score, kMaxInteger - points) + points;
}

}  // namespace slope::game
