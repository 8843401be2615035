// SPDX-License-Identifier: MIT
#include "glyphs.hpp"

#include <string_view>

#include "charset/cp437.hpp"
#include "charset/utf8.hpp"

namespace slope::platform::terminal {

namespace {

using L = LineGlyph;

// ASCII look-alikes, one per code; line-drawing glyphs override them below.
constexpr std::string_view kAsciiLow = " OO****oooo**dd*><|!PS_|^v><L-^v";  // 0x00-0x1F
constexpr std::string_view kAsciiHigh =
    "CueaaaaceeeiiiAA"   // 0x80
    "EaAooouuyOUcLYPf"   // 0x90
    "aiounNao?--24!<>"   // 0xA0
    "###|++++++|+++++"   // 0xB0
    "++++-++++++++=++"   // 0xC0
    "+++++++++++#_[]~"   // 0xD0
    "aBGpSoutOOOd8oen"   // 0xE0
    "=+><()/~o..vn2# ";  // 0xF0

constexpr LineGlyph line_glyph(std::uint8_t code) {
  switch (code) {
    case 0x04:
      return L::diamond;
    case 0x07:
      return L::bullet;
    case 0x18:
      return L::arrow_up;
    case 0x19:
      return L::arrow_down;
    case 0x1A:
      return L::arrow_right;
    case 0x1B:
      return L::arrow_left;
    case 0x1C:
      return L::lower_left;
    case 0xB0:
      return L::board;
    case 0xB1:
    case 0xB2:
      return L::checker;
    case 0xB3:
    case 0xBA:
      return L::vertical;
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB9:
      return L::tee_right;
    case 0xB7:
    case 0xB8:
    case 0xBB:
    case 0xBF:
      return L::upper_right;
    case 0xBC:
    case 0xBD:
    case 0xBE:
    case 0xD9:
      return L::lower_right;
    case 0xC0:
    case 0xC8:
    case 0xD3:
    case 0xD4:
      return L::lower_left;
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return L::tee_up;
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return L::tee_down;
    case 0xC3:
    case 0xC6:
    case 0xC7:
    case 0xCC:
      return L::tee_left;
    case 0xC4:
    case 0xCD:
      return L::horizontal;
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8:
      return L::cross;
    case 0xC9:
    case 0xD5:
    case 0xD6:
    case 0xDA:
      return L::upper_left;
    case 0xDB:
    case 0xDD:
    case 0xDE:
    case 0xFE:
      return L::block;
    case 0xDC:
      return L::scan_line_9;
    case 0xDF:
      return L::scan_line_1;
    case 0xE3:
      return L::pi;
    case 0xF1:
      return L::plus_minus;
    case 0xF2:
      return L::greater_equal;
    case 0xF3:
      return L::less_equal;
    case 0xF8:
      return L::degree;
    case 0xF9:
      return L::bullet;
    default:
      return L::none;
  }
}

}  // namespace

FallbackGlyph fallback_glyph(std::uint8_t code) {
  char ascii = '?';
  if (code < 0x20) {
    ascii = kAsciiLow[code];
  } else if (code < 0x7F) {
    ascii = static_cast<char>(code);
  } else if (code == 0x7F) {
    ascii = '^';
  } else {
    ascii = kAsciiHigh[code - 0x80];
  }
  return {ascii, line_glyph(code)};
}

std::string utf8_glyph(std::uint8_t code) {
  std::string out;
  charset::append_utf8(out, charset::kCp437ToUnicode[code]);
  return out;
}

}  // namespace slope::platform::terminal
