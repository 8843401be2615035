// SPDX-License-Identifier: MIT
#include "game.hpp"

namespace slope::game {

void Game::game_over() {
  services_.set_colour(12);
  services_.move_cursor(10, 10);
  services_.write_text("YOUR DEAD", true);
  services_.move_cursor(11, 5);
  services_.write_text("TAP A KEY TO PLAY AGAIN", false);
  services_.move_cursor(12, 10);
  services_.write_text("OR Q TO QUIT", false);

  services_.enable_buttons();
  // Keys typed while playing do not count as the answer.
  while (!services_.poll_key().empty()) {
  }

  for (;;) {
    state_.answer = services_.poll_key();
    if (state_.answer == "Q" || state_.answer == "q") services_.end_program();
    if (!state_.answer.empty()) break;
    // Both buttons are read on every pass: the second stick's first button was latched by the
    // sampling, the first stick's second button counts only while it is held.
    const bool second_stick_fire = services_.read_button(2) != 0;
    const bool first_stick_second_fire = services_.read_button(5) != 0;
    if (second_stick_fire || first_stick_second_fire) break;
    services_.wait_for_input();
  }

  services_.set_colour(0, 0);
  services_.clear_screen();
  services_.set_colour(7, 0);
}

}  // namespace slope::game
