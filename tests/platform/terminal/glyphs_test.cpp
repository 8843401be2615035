// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "charset/cp437.hpp"
#include "charset/utf8.hpp"
#include "terminal/glyphs.hpp"

namespace slope::platform::terminal {
namespace {

TEST(Glyphs, NoCodeReachesTheTerminalAsAControlCode) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const std::string utf8 = utf8_glyph(static_cast<std::uint8_t>(code));
    const auto decoded = charset::decode_utf8(utf8, 0);
    EXPECT_EQ(decoded.length, utf8.size());
    const char32_t cp = decoded.code_point;
    EXPECT_EQ(cp, charset::kCp437ToUnicode[code]);
    // Rejects 0x00-0x1F, 0x7F and 0x80-0x9F, with 0xA0 the first value allowed again. A control
    // code in the table itself would pass the comparison above and fail only here.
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
  // A code with LineGlyph::none still needs a readable character: 0x82 expects 'e'. Different
  // codes may share a line glyph, as 0xB3 and 0xBA do.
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
    // The int keeps the code printed as a number; a std::uint8_t would be streamed as a character.
    EXPECT_EQ(g.line, c.line) << int{c.code};
    EXPECT_EQ(g.ascii, c.ascii) << int{c.code};
  }
}

}  // namespace
}  // namespace slope::platform::terminal
