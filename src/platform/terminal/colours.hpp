// SPDX-License-Identifier: MIT
#pragma once
// The PC's 16 text colours on a terminal. The PC numbers them blue = 1, red = 4 (bit 0 blue,
// bit 2 red); terminals number them red = 1, blue = 4, so the index is never passed through.

#include <cstdint>

#include "vga_palette.hpp"

namespace slope::platform::terminal {

// A colour as the terminal is told it: its colour number, and whether a foreground needs bold
// to look bright (terminals with only 8 colours).
struct TerminalColour {
  int number = 0;
  bool bold = false;
  friend bool operator==(const TerminalColour&, const TerminalColour&) = default;
};

// The ANSI number (0-15) of a VGA colour index (0-15).
constexpr int ansi_from_vga(int vga) {
  return (vga & 8) | ((vga & 1) << 2) | (vga & 2) | ((vga & 4) >> 2);
}

// The colour of the xterm 256-colour palette (entries 16-255, which terminals do not theme)
// nearest to `rgb` (0xRRGGBB).
int nearest_xterm_256(std::uint32_t rgb);

// VGA colour `vga` (0-15) on a terminal of `colours` colours. A background never uses bold:
// on 8 colours a bright background shows as its dark twin.
TerminalColour foreground_colour(int vga, int colours);
TerminalColour background_colour(int vga, int colours);

}  // namespace slope::platform::terminal
