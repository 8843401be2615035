// SPDX-License-Identifier: MIT
// The game's calls, each to the machine that does it, and to the rules of play where play is
// concerned.
#include "services.hpp"

#include <cmath>

#include "machine.hpp"
#include "play.hpp"

namespace slope {

// Passes the game's calls on to the machine, which does the work, to the rules of play, which know
// whether a game is on, or to both. The machine is built first, since the rules take a reference
// to it. Where a call concerns both, the order counts: the rules hear of a clock reading, a
// question or the buttons before the machine acts, but of a clock setting only after it.
Services::Services(const platform::Devices& devices, ServicesOptions options)
    : machine_(std::make_unique<Machine>(devices, options.frames_per_second)),
      play_(std::make_unique<Play>(*machine_, options)) {}
Services::~Services() = default;

void Services::set_up_text_screen() {
  machine_->screen().set_up_text_screen();
}
void Services::set_colour(std::optional<int> foreground, std::optional<int> background,
                          std::optional<int> border) {
  machine_->screen().set_colour(foreground, background, border);
}
void Services::clear_screen() {
  machine_->screen().clear_screen();
}
void Services::move_cursor(int row, int column) {
  machine_->screen().move_cursor(row, column);
}
void Services::write_text(std::string_view text, bool line_end) {
  machine_->screen().write_text(text, line_end);
}
void Services::write_number(int value, bool line_end) {
  machine_->screen().write_number(value, line_end);
}
std::string Services::repeat_char(int n, int code) {
  return machine_->repeat_char(n, code);
}
void Services::give_back_display(bool show_last) {
  if (show_last) machine_->line_end();
  machine_->give_back_display(show_last);
}

std::string Services::poll_key() {
  return machine_->poll_key();
}
std::string Services::read_line(std::string_view prompt) {
  play_->question_asked();
  // An exception that ends the run in here skips question_answered(), so the question then stays
  // open.
  std::string line = machine_->read_line(prompt);
  play_->question_answered();
  return line;
}

int Services::read_stick(int n) {
  return machine_->read_stick(n);
}
void Services::enable_buttons() {
  play_->end_play();
  machine_->enable_buttons();
}
int Services::read_button(int n) {
  return machine_->read_button(n);
}

void Services::play_music(std::string_view music) {
  machine_->play_music(music);
}

std::string Services::read_clock() {
  play_->clock_read();
  return machine_->read_clock();
}
void Services::set_clock(std::string_view text) {
  machine_->set_clock(text);
  play_->game_begun();
}

void Services::seed_random(int n) {
  // The low byte survives, so the numbers that follow also depend on those drawn before: seeding
  // with 1 in state 5 gives state 256 + 5 = 261.
  machine_->random().seed(n);
}
float Services::next_random() {
  return machine_->random().next();
}
int Services::random_int(int k, int c) {
  // From state 5 the next r is 2814644 / 2^24, about 0.1678; with k = 6 and c = 1 the product is
  // about 1.007 and the result 2. As r stays below 1, k = 6 gives 1 to 6.
  const float product = static_cast<float>(k) * machine_->random().next();
  return static_cast<int>(std::floor(product)) + c;
}

void Services::end_program() {
  machine_->end_program();
}

void Services::finish_frame() {
  machine_->present();
  // Keys are taken in before the rules are asked about a pause, so a pause key typed during this
  // frame can count at its end.
  machine_->pump_keys();
  // The frame after a pause comes a whole period after it.
  machine_->sleep_until_next_frame(play_->pause_between_frames());
}
void Services::wait_for_input() {
  play_->wait_for_input();
}

void Services::add_play_listener(PlayListener& listener) {
  // The rules' list holds pointers, so the listener must stay alive until it is removed.
  play_->add_listener(listener);
}
void Services::remove_play_listener(PlayListener& listener) {
  play_->remove_listener(listener);
}
void Services::show_best(std::string text) {
  play_->show_best(std::move(text));
}
void Services::add_picture_overlay(const PictureOverlay& overlay) {
  play_->add_overlay(overlay);
}
void Services::remove_picture_overlay(const PictureOverlay& overlay) {
  play_->remove_overlay(overlay);
}
void Services::begin_games_at(std::uint32_t random_state, bool every_game) {
  play_->begin_games_at(random_state, every_game);
}
std::uint32_t Services::random_state() const {
  return machine_->random().state();
}
void Services::set_input_tap(InputTap* tap) {
  play_->set_input_tap(tap);
}

const platform::ScreenImage& Services::screen_image() const {
  return machine_->screen_image();
}

}  // namespace slope
