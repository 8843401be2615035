// SPDX-License-Identifier: MIT
#pragma once
// The VGA's 8 x 16 font, as the window and the page draw it: every code page 437 code has a glyph,
// drawn in a 9-pixel cell as a VGA draws text.

#include <array>
#include <cstddef>
#include <cstdint>

namespace slope::platform::vga {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 16;

// One byte a row, top row first; bit 7 is the leftmost pixel.
using Glyph = std::array<std::uint8_t, kCellHeight>;

const Glyph& cp437_glyph(std::uint8_t code);

// Whether pixel (x 0-8, y 0-15) of a cell showing `code` is lit. The 9th column repeats the 8th
// for the line-drawing codes 192-223, so their lines join the next cell; it is blank otherwise.
constexpr bool cell_pixel_lit(const Glyph& glyph, std::uint8_t code, int x, int y) {
  if (x == kGlyphWidth) {
    if (code < 192 || code > 223) return false;
    x = kGlyphWidth - 1;
  }
  return (glyph[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
}

// The names of the console fonts the glyphs were taken from.
const char* font_sources();

}  // namespace slope::platform::vga
