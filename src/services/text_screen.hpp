// SPDX-License-Identifier: MIT
#pragma once
// The PC's 80 x 25 colour text screen: cells, cursor and colours, with the wrap, scroll and
// fitting rules written once.

#include <optional>
#include <string_view>

#include "devices.hpp"
#include "run_time_error.hpp"

namespace slope {

class TextScreen final {
 public:
  explicit TextScreen(RunTimeErrors& errors) : errors_(errors) {}

  void set_up_text_screen();
  void set_colour(std::optional<int> foreground, std::optional<int> background,
                  std::optional<int> border);
  void clear_screen();
  void move_cursor(int row, int column);
  void write_text(std::string_view text, bool line_end);
  void write_number(int value, bool line_end);

  // One character at the cursor in the current attribute; the cursor moves on, wrapping and
  // scrolling. Returns true when the screen scrolled.
  bool put_char(unsigned char c);
  // One character at (row, column) in the current attribute; the cursor stays where it is.
  void put_char_at(int row, int column, unsigned char c) {
    image_.at(row, column) = platform::Cell{c, attribute()};
  }
  // Column 1 of the next row, scrolling rows 1-24 from row 24 or 25. Returns true on a scroll.
  bool line_end();
  void show_cursor(bool visible) { image_.cursor_visible = visible; }

  int row() const { return image_.cursor_row; }
  int column() const { return image_.cursor_column; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  unsigned char attribute() const;
  const platform::ScreenImage& image() const { return image_; }

 private:
  // A text of `length` cells that does not fit in the cells left on the row starts on the next.
  void fit(std::size_t length);

  RunTimeErrors& errors_;
  platform::ScreenImage image_{};
  int foreground_ = 7;
  int background_ = 0;
};

// " 10 ", "-5 ", " 0 ": a blank or a minus sign, the digits, a blank.
std::string format_number(int value);

}  // namespace slope
