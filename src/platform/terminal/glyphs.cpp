// SPDX-License-Identifier: MIT
#include "terminal/glyphs.hpp"

#include <array>
#include <string_view>

#include "charset/cp437.hpp"
#include "charset/utf8.hpp"

namespace slope::platform::terminal {

namespace {

using L = LineGlyph;

// ASCII look-alikes, one per code; line-drawing glyphs override them below.
constexpr std::string_view kAsciiLow = " OO****oooo**dd*><|!PS_|^v><L-^v";  // 0x00-0x1F
// Indexed by the code less 0x80. Each row must keep its sixteen characters, or the look-alikes
// after it shift to the wrong codes.
constexpr std::string_view kAsciiHigh =
    "CueaaaaceeeiiiAA"   // 0x80
    "EaAooouuyOUcLYPf"   // 0x90
    "aiounNao?--24!<>"   // 0xA0
    "###|++++++|+++++"   // 0xB0
    "++++-++++++++=++"   // 0xC0
    "+++++++++++#_[]~"   // 0xD0
    "aBGpSoutOOOd8oen"   // 0xE0
    "=+><()/~o..vn2# ";  // 0xF0

// The line-drawing glyph that draws each code, single and double lines alike; a code not listed
// has none.
struct LineCodes {
  LineGlyph glyph;
  std::string_view codes;
};
// A code belongs in one row only, as a later row would overwrite an earlier one in the table
// below. Code 0 cannot be listed, because a view made from a literal ends at the first zero byte.
constexpr std::array<LineCodes, 27> kLineCodes = {{
    {L::vertical, "\xB3\xBA"},
    {L::horizontal, "\xC4\xCD"},
    {L::upper_left, "\xC9\xD5\xD6\xDA"},
    {L::upper_right, "\xB7\xB8\xBB\xBF"},
    {L::lower_left, "\x1C\xC0\xC8\xD3\xD4"},
    {L::lower_right, "\xBC\xBD\xBE\xD9"},
    {L::tee_left, "\xC3\xC6\xC7\xCC"},
    {L::tee_right, "\xB4\xB5\xB6\xB9"},
    {L::tee_up, "\xC1\xCA\xCF\xD0"},
    {L::tee_down, "\xC2\xCB\xD1\xD2"},
    {L::cross, "\xC5\xCE\xD7\xD8"},
    {L::block, "\xDB\xDD\xDE\xFE"},
    {L::checker, "\xB1\xB2"},
    {L::board, "\xB0"},
    {L::bullet, "\x07\xF9"},
    {L::diamond, "\x04"},
    {L::degree, "\xF8"},
    {L::plus_minus, "\xF1"},
    {L::less_equal, "\xF3"},
    {L::greater_equal, "\xF2"},
    {L::pi, "\xE3"},
    {L::arrow_up, "\x18"},
    {L::arrow_down, "\x19"},
    {L::arrow_left, "\x1B"},
    {L::arrow_right, "\x1A"},
    {L::scan_line_1, "\xDF"},
    {L::scan_line_9, "\xDC"},
}};

// Turns the list round at compile time, so that finding a code's glyph is a single index.
constexpr std::array<LineGlyph, 256> kLineGlyphs = [] {
  std::array<LineGlyph, 256> glyphs{};  // LineGlyph::none
  for (const auto& [glyph, codes] : kLineCodes) {
    // Without the cast, \xB3 would be a negative index where char is signed; with it the index is
    // 179.
    for (const char code : codes) glyphs[static_cast<std::uint8_t>(code)] = glyph;
  }
  return glyphs;
}();

}  // namespace

// Gives both choices for a terminal without UTF-8: FrameWriter takes the line glyph where there is
// one and the ASCII character otherwise.
FallbackGlyph fallback_glyph(std::uint8_t code) {
  char ascii = '?';
  if (code < 0x20) {
    ascii = kAsciiLow[code];
  } else if (code < 0x7F) {
    ascii = static_cast<char>(code);
  } else if (code == 0x7F) {
    // 0x7F is a control character in ASCII and cannot be sent as itself.
    ascii = '^';
  } else {
    ascii = kAsciiHigh[code - 0x80];
  }
  return {ascii, kLineGlyphs[code]};
}

// FrameWriter calls this once for each code and keeps the bytes, so building a string here costs
// nothing while drawing.
std::string utf8_glyph(std::uint8_t code) {
  std::string out;
  charset::append_utf8(out, charset::kCp437ToUnicode[code]);
  return out;
}

}  // namespace slope::platform::terminal
