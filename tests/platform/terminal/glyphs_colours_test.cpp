/*
 * Checks how character codes and the sixteen VGA colours become something a terminal can show. The
 * glyph tests send each code through utf8_glyph, decode the result again, and check the fallback
 * pair of line glyph and ASCII character. The colour tests ask for one VGA number at several
 * colour depths and compare the terminal's number for it. The tests share no state.
 */
#include <gtest/gtest.h>

#include <set>

#include "charset/cp437.hpp"
#include "charset/utf8.hpp"
#include "colours.hpp"
#include "glyphs.hpp"

namespace slope::platform::terminal {
namespace {

TEST(Glyphs, NoCodeReachesTheTerminalAsAControlCode) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const std::string utf8 = utf8_glyph(static_cast<std::uint8_t>(code));
    const auto decoded = charset::decode_utf8(utf8, 0);
    // Equal lengths mean the string holds exactly one character, with no bytes left over.
    EXPECT_EQ(decoded.length, utf8.size());
    const char32_t cp = decoded.code_point;
    EXPECT_EQ(cp, charset::kCp437ToUnicode[code]);
    EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0))
        << "control code U+" << std::hex << static_cast<std::uint32_t>(cp);
    const FallbackGlyph fallback = fallback_glyph(static_cast<std::uint8_t>(code));
    EXPECT_GE(fallback.ascii, 0x20);
    EXPECT_LT(fallback.ascii, 0x7F);
  }
}

TEST(Glyphs, TheArtFallsBackToLineDrawing) {
  struct Case {
    std::uint8_t code;
    LineGlyph line;
    char ascii;
  };
  constexpr Case kCases[] = {
      {0xB3, LineGlyph::vertical, '|'},    {0xBA, LineGlyph::vertical, '|'},
      {0xC4, LineGlyph::horizontal, '-'},  {0xDA, LineGlyph::upper_left, '+'},
      {0xD9, LineGlyph::lower_right, '+'}, {0xC0, LineGlyph::lower_left, '+'},
      {0xDB, LineGlyph::block, '#'},       {0xDC, LineGlyph::scan_line_9, '_'},
      {0xDF, LineGlyph::scan_line_1, '~'}, {'A', LineGlyph::none, 'A'},
      {0x82, LineGlyph::none, 'e'},        {0x01, LineGlyph::none, 'O'},
  };
  for (const auto& c : kCases) {
    const auto g = fallback_glyph(c.code);
    EXPECT_EQ(g.line, c.line) << int{c.code};
    EXPECT_EQ(g.ascii, c.ascii) << int{c.code};
  }
}

TEST(Colours, VgaOrderIsNotAnsiOrder) {
  // VGA: black, blue, green, cyan, red, magenta, brown, light grey; then the bright ones.
  constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int vga = 0; vga < 16; ++vga) {
    EXPECT_EQ(ansi_from_vga(vga), kAnsi[vga]) << vga;
    EXPECT_EQ(foreground_colour(vga, 16), (TerminalColour{kAnsi[vga], false})) << vga;
    // With 8 colours the bright half folds onto the dark one and the flag keeps them apart: VGA 12
    // is ANSI 9, 9 & 7 is 1, giving {1, true}. Backgrounds carry no flag, so 4 and 12 both expect
    // {1, false}.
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
  // Brown, VGA 6, expects 130 = 16 + 36 * 3 + 6 * 1 + 0, the cube entry with levels 175, 95, 0.
  for (const auto& c : kCases) {
    EXPECT_EQ(foreground_colour(c.vga, 256), (TerminalColour{c.xterm, false})) << c.vga;
    EXPECT_EQ(background_colour(c.vga, 256).number, c.xterm) << c.vga;
  }
  // The cases above leave out 9, 10, 11 and 13; this set takes all sixteen, and two colours
  // sharing an entry would shrink it.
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
