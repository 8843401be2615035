// SPDX-License-Identifier: MIT
#include "text_screen.hpp"

#include <algorithm>
#include <string>

namespace slope {

using platform::kColumns;
using platform::kRows;

// Backgrounds 8-15 are accepted by set_colour() but fold onto 0-7. Foreground 20 on background 9
// gives colour 4, blinking, on 1.
unsigned char TextScreen::attribute() const {
  // Foregrounds 16-31 are the blinking ones.
  return platform::text_attribute(foreground_ % 16, background_ % 8, foreground_ >= 16);
}

void TextScreen::set_up_text_screen() {
  // A change of video mode resets the colours and clears the screen.
  foreground_ = 7;
  background_ = 0;
  image_.border = 0;
  // Comes after the colours are set, since the blank cells take their attribute from them.
  clear_screen();
}

void TextScreen::set_colour(std::optional<int> foreground, std::optional<int> background,
                            std::optional<int> border) {
  // All three arguments are checked before one is stored, so a bad call leaves the colours as they
  // were; run_time_error() does not return.
  if ((foreground && (*foreground < 0 || *foreground > 31)) ||
      (background && (*background < 0 || *background > 15)) ||
      (border && (*border < 0 || *border > 15))) {
    errors_.run_time_error(kIllegalFunctionCall);
  }
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
  if (border) image_.border = static_cast<std::uint8_t>(*border);
}

void TextScreen::clear_screen() {
  const platform::Cell blank{' ', attribute()};
  std::fill(image_.cells.begin(), image_.cells.end(), blank);
  image_.mark_all_rows();
  image_.cursor_row = 1;
  image_.cursor_column = 1;
}

// Row 25 can be reached only through here: line_end() moves down no further than row 24.
void TextScreen::move_cursor(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) {
    errors_.run_time_error(kIllegalFunctionCall);
  }
  image_.cursor_row = row;
  image_.cursor_column = column;
}

bool TextScreen::line_end() {
  image_.cursor_column = 1;
  if (image_.cursor_row < kRows - 1) {
    ++image_.cursor_row;
    return false;
  }
  // Rows 1-24 scroll; row 25 never does, and the row after it is row 24.
  const auto row_cells = static_cast<std::ptrdiff_t>(kColumns);
  auto first = image_.cells.begin();
  // Rows 2-24 (cells 80-1919) move up to rows 1-23. The ranges overlap, which a forward copy
  // allows because the destination starts before the source.
  std::copy(first + row_cells, first + row_cells * (kRows - 1), first);
  const platform::Cell blank{' ', attribute()};
  // Cells 1840-1919, which are row 24, become blank in the current attribute, not in that of the
  // text that scrolled.
  std::fill(first + row_cells * (kRows - 2), first + row_cells * (kRows - 1), blank);
  for (int row = 1; row < kRows; ++row) image_.mark_row(row);
  image_.cursor_row = kRows - 1;
  return true;
}

bool TextScreen::put_char(unsigned char c) {
  image_.at(image_.cursor_row, image_.cursor_column) = platform::Cell{c, attribute()};
  if (image_.cursor_column < kColumns) {
    ++image_.cursor_column;
    return false;
  }
  // The wrap happens as soon as column 80 is filled, not at the next character, so a character in
  // the last cell of row 24 or 25 scrolls the screen at once.
  return line_end();
}

// At column 75 there are 81 - 75 = 6 cells left: a text of 6 stays, one of 7 moves down. From
// column 1 a longer text starts where it is and put_char() wraps it.
void TextScreen::fit(std::size_t length) {
  const auto cells_left = static_cast<std::size_t>(kColumns + 1 - image_.cursor_column);
  if (length > cells_left && image_.cursor_column != 1) line_end();
}

void TextScreen::write_text(std::string_view text, bool end_line) {
  fit(text.size());
  // As put_char() a character at a time, but a run at a time: the cells left on the cursor's row
  // take what fits and the row is marked once; the row's last cell moves the cursor on.
  const unsigned char colours = attribute();
  while (!text.empty()) {
    const int column = image_.cursor_column;
    const auto room = static_cast<std::size_t>(kColumns + 1 - column);
    const std::size_t run = std::min(room, text.size());
    platform::Cell* cells = &image_.at(image_.cursor_row, column);
    for (std::size_t i = 0; i < run; ++i) {
      cells[i] = platform::Cell{static_cast<unsigned char>(text[i]), colours};
    }
    text.remove_prefix(run);
    if (run < room) {
      image_.cursor_column = column + static_cast<int>(run);
    } else {
      image_.cursor_column = kColumns;
      line_end();
    }
  }
  if (end_line) line_end();
}

std::string format_number(int value) {
  std::string out = value < 0 ? "-" : " ";
  const long magnitude = value < 0 ? -static_cast<long>(value) : value;
  out += std::to_string(magnitude);
  out += ' ';
  return out;
}

// The leading blank or minus sign and the trailing blank count in the fit, so 10 needs four cells.
void TextScreen::write_number(int value, bool end_line) {
  write_text(format_number(value), end_line);
}

}  // namespace slope
