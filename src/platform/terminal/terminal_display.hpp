// SPDX-License-Identifier: MIT
#pragma once
// The terminal as the game's display: each frame written as what changed since the last, the
// notice of the size needed on a terminal too small, the margin's hint and notice in the frame's
// bottom row or the terminal's title.

#include <functional>
#include <memory>

#include "devices.hpp"
#include "terminal/frame_writer.hpp"
#include "terminal_hold.hpp"

namespace slope::platform::terminal {

class TerminalDisplay final {
 public:
  // On the terminal `hold` has taken, which outlives this.
  explicit TerminalDisplay(TerminalHold& hold);

  void present(const ScreenImage& image);
  bool shows_screen();
  void show_margin(const Margin& margin);
  void when_first_frame_shown(std::function<void()> then) { first_frame_shown_ = std::move(then); }

  FrameWriter& writer() { return *writer_; }
  const FrameWriter& writer() const { return *writer_; }

 private:
  // Puts the hint or the notice in the title, or gives the title back, as the size and the margin
  // need.
  void update_title(int width, int height);

  TerminalHold& hold_;
  std::unique_ptr<FrameWriter> writer_;
  Margin margin_;
  std::function<void()> first_frame_shown_;
};

}  // namespace slope::platform::terminal
