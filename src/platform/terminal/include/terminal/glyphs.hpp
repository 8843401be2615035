// SPDX-License-Identifier: MIT
#pragma once
// How a code page 437 character reaches a terminal: as its Unicode glyph in UTF-8, or, where the
// locale is not UTF-8, as a line-drawing character of the terminal's alternate set or a plain
// ASCII look-alike.

#include <array>
#include <cstdint>
#include <string>

namespace slope::platform::terminal {

// The line-drawing characters every curses terminal offers (the VT100 alternate set and the
// few extras curses names).
enum class LineGlyph : std::uint8_t {
  none,
  vertical,
  horizontal,
  upper_left,
  upper_right,
  lower_left,
  lower_right,
  tee_left,   // ├
  tee_right,  // ┤
  tee_up,     // ┴
  tee_down,   // ┬
  cross,
  block,
  checker,
  board,
  bullet,
  diamond,
  degree,
  plus_minus,
  less_equal,
  greater_equal,
  pi,
  arrow_up,
  arrow_down,
  arrow_left,
  arrow_right,
  scan_line_1,  // a bar along the top of the cell
  scan_line_9,  // a bar along the bottom of the cell
  count,
};

// What a non-UTF-8 terminal shows for a character: a line-drawing glyph when there is a fitting
// one, else (and where the terminal has no line drawing) the ASCII look-alike.
struct FallbackGlyph {
  char ascii = ' ';
  LineGlyph line = LineGlyph::none;
};

FallbackGlyph fallback_glyph(std::uint8_t code);

// The UTF-8 bytes of the character's glyph.
std::string utf8_glyph(std::uint8_t code);

}  // namespace slope::platform::terminal
