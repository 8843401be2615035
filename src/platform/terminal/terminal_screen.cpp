// SPDX-License-Identifier: MIT
#include "terminal/terminal_screen.hpp"

#include <utility>

#include "terminal_display.hpp"
#include "terminal_hold.hpp"
#include "terminal_keys.hpp"
#include "terminal_signals.hpp"

namespace slope::platform::terminal {

// Joins three parts into one screen and keyboard, passing each call on to the part that does the
// work. The hold takes the terminal first; the display draws through it, and the keys read through
// it and share the display's frame writer, so the members must be initialized in this order.
TerminalScreen::TerminalScreen(int input_fd, int output_fd)
    : hold_(std::make_unique<TerminalHold>(input_fd, output_fd)),
      display_(std::make_unique<TerminalDisplay>(*hold_)),
      keys_(std::make_unique<TerminalKeys>(*hold_, display_->writer())) {}

TerminalScreen::~TerminalScreen() {
  give_back();
}

void TerminalScreen::give_back() {
  hold_->give_back();
}

void TerminalScreen::present(const ScreenImage& image) {
  display_->present(image);
}

bool TerminalScreen::shows_screen() {
  return display_->shows_screen();
}

void TerminalScreen::show_margin(const Margin& margin) {
  display_->show_margin(margin);
}

void TerminalScreen::when_first_frame_shown(std::function<void()> then) {
  display_->when_first_frame_shown(std::move(then));
}

std::optional<KeyEvent> TerminalScreen::next_key() {
  return keys_->next_key();
}

// May return before the deadline with no key: one poll lasts at most 60 seconds, and a signal cuts
// it short.
void TerminalScreen::wait_for_key(MonoTime deadline) {
  keys_->wait_for_key(deadline);
}

// An ending signal gives 128 plus its number, so SIGTERM (15) gives 143; a lost terminal gives
// 129.
std::optional<int> TerminalScreen::end_requested() {
  return keys_->end_requested();
}

// Reading resets the total to zero, so each stop is counted once.
MonoTime TerminalScreen::take_time_stopped() {
  return TerminalSignals::take_time_stopped();
}

TerminalCounts TerminalScreen::counts() const {
  return {hold_->writes(), hold_->bytes(), keys_->input_looks()};
}

const TerminalCaps& TerminalScreen::caps() const {
  return display_->writer().caps();
}

}  // namespace slope::platform::terminal
