// SPDX-License-Identifier: MIT
#pragma once
// UTF-8, the way text reaches the program from the source's art, typed window text and font
// tables, and the way glyphs leave it for a terminal.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace slope::charset {

// One character read from UTF-8 text.
struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 1;  // bytes taken; a malformed sequence takes its first byte only
  bool valid = true;
};

// The character that starts at byte `at` of `text` (at < text.size()). A malformed sequence (a
// stray continuation byte, a lead byte that starts no sequence, a sequence cut short) is
// invalid, so that the reader can skip or refuse it one byte at a time.
constexpr Utf8Char decode_utf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t code_point = 0;
  if (lead < 0x80) return {lead, 1, true};
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07u;
  } else {
    return {0xFFFD, 1, false};
  }
  if (text.size() - at < length) return {0xFFFD, 1, false};
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1, false};
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  return {code_point, length, true};
}

// Appends the UTF-8 encoding of `code_point` to `out`.
inline void append_utf8(std::string& out, char32_t code_point) {
  const auto c = static_cast<std::uint32_t>(code_point);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace slope::charset
