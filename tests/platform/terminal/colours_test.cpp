// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <set>

#include "colours.hpp"

namespace slope::platform::terminal {
namespace {

TEST(Colours, VgaOrderIsNotAnsiOrder) {
  // VGA: black, blue, green, cyan, red, magenta, brown, light grey; then the bright ones.
  constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  // With 16 colours the ANSI number is used whole; with 8, its low three bits are the number and a
  // foreground's brightness moves to the flag. VGA 12 is ANSI 9, so it becomes {1, true} in front
  // and {1, false} behind.
  for (int vga = 0; vga < 16; ++vga) {
    EXPECT_EQ(ansi_from_vga(vga), kAnsi[vga]) << vga;
    EXPECT_EQ(foreground_colour(vga, 16), (TerminalColour{kAnsi[vga], false})) << vga;
    EXPECT_EQ(foreground_colour(vga, 8), (TerminalColour{kAnsi[vga] & 7, vga >= 8})) << vga;
    EXPECT_EQ(background_colour(vga, 8), (TerminalColour{kAnsi[vga] & 7, false})) << vga;
  }
}

TEST(Colours, ManyColoursShowThePalettesOwnValues) {
  struct Case {
    int vga;
    int xterm;
  };
  // Cube levels 0, 95, 135, 175, 215, 255 and greys 8 + 10 n from 232.
  constexpr Case kCases[] = {{0, 16},  {1, 19},  {2, 34},  {3, 37},   {4, 124},  {5, 127},
                             {6, 130}, {7, 248}, {8, 240}, {12, 203}, {14, 227}, {15, 231}};
  // A cube entry is 16 + 36 r + 6 g + b. VGA 6 gives 130 = 16 + 36 * 3 + 6 * 1 + 0, the levels
  // 175, 95, 0.
  for (const auto& c : kCases) {
    EXPECT_EQ(foreground_colour(c.vga, 256), (TerminalColour{c.xterm, false})) << c.vga;
    EXPECT_EQ(background_colour(c.vga, 256).number, c.xterm) << c.vga;
  }
  // No two of the sixteen may fall on the same entry, or shapes drawn in one over the other would
  // vanish.
  std::set<int> distinct;
  for (int vga = 0; vga < 16; ++vga) {
    const int n = foreground_colour(vga, 256).number;
    EXPECT_GE(n, 16) << "entries 0-15 follow the terminal's theme";
    distinct.insert(n);
  }
  EXPECT_EQ(distinct.size(), 16U);
}

}  // namespace
}  // namespace slope::platform::terminal
