// SPDX-License-Identifier: MIT
#include "terminal_display.hpp"

#include <curses.h>

#include <string>
#include <utility>

namespace slope::platform::terminal {

TerminalDisplay::TerminalDisplay(TerminalHold& hold)
    : hold_(hold), writer_(std::make_unique<FrameWriter>(hold.take_caps())) {}

void TerminalDisplay::present(const ScreenImage& image) {
  if (!hold_.holds() || hold_.gone()) return;
  // A stop gave the terminal back, so what the writer remembers of the screen no longer holds:
  // forgetting it before frame() makes this frame a whole one.
  if (hold_.take_again()) writer_->invalidate();
  int height = 0;
  int width = 0;
  getmaxyx(stdscr, height, width);
  update_title(width, height);
  hold_.write_all(writer_->frame(image, width, height));
  if (!hold_.taken()) {
    // Left until the first frame is written, as the function key table is slow to make.
    hold_.finish_taking();
    // Emptied before it runs, so the callback runs once.
    if (first_frame_shown_) std::exchange(first_frame_shown_, {})();
  }
}

bool TerminalDisplay::shows_screen() {
  // With no terminal left to measure, the screen counts as fitting.
  if (!hold_.holds() || hold_.gone()) return true;
  int height = 0;
  int width = 0;
  getmaxyx(stdscr, height, width);
  return layout_for(width, height).fits;
}

void TerminalDisplay::show_margin(const Margin& margin) {
  margin_ = margin;
  if (writer_) writer_->set_margin(margin);
}

void TerminalDisplay::update_title(int width, int height) {
  if (!hold_.has_title()) return;
  // Only the news of the moment: the legend would hide the terminal's own title for good.
  const std::string& news = margin_.hint.empty() ? margin_.notice : margin_.hint;
  // An empty title pops ours, if one is shown, and brings back the terminal's own.
  hold_.set_title(FrameWriter::margin_fits(width, height) ? "" : news);
}

}  // namespace slope::platform::terminal
