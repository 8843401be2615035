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

// What a lead byte asks for: the bytes of its sequence (0 for a byte that starts none) and the
// range its second byte must fall in. The narrower ranges after E0, ED, F0 and F4 leave out the
// overlong forms (another way to write a character, even an ASCII one), the UTF-16 surrogates and
// the code points past U+10FFFF.
struct Utf8Lead {
  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
};
constexpr Utf8Lead utf8_lead(unsigned char lead) {
  if (lead < 0x80) return {1};
  if (lead >= 0xC2 && lead <= 0xDF) return {2};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  if (lead >= 0xF1 && lead <= 0xF3) return {4};
  return {0};
}

// Whether byte `k` (1 or more) of the sequence `lead` begins may be `next`.
constexpr bool fits_utf8(const Utf8Lead& lead, std::size_t k, unsigned char next) {
  return k == 1 ? next >= lead.second_low && next <= lead.second_high : (next & 0xC0) == 0x80;
}

// The character that starts at byte `at` of `text` (at < text.size()). A malformed sequence (a
// stray continuation byte, a lead byte that starts no sequence, an overlong form, a surrogate, a
// sequence cut short) is invalid, so that the reader can skip or refuse it one byte at a time.
constexpr Utf8Char decode_utf8(std::string_view text, std::size_t at) {
  const auto first = static_cast<unsigned char>(text[at]);
  const Utf8Lead lead = utf8_lead(first);
  if (lead.length == 1) return {first, 1, true};
  if (lead.length == 0 || text.size() - at < lead.length) return {0xFFFD, 1, false};
  char32_t code_point = first & (0x7Fu >> lead.length);
  for (std::size_t k = 1; k < lead.length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if (!fits_utf8(lead, k, next)) return {0xFFFD, 1, false};
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  return {code_point, lead.length, true};
}

// Whether `text` is a character cut short: its lead and each byte after it as far as it goes are
// right, but there are fewer than the lead asks for. The rest may still come.
constexpr bool begins_utf8(std::string_view text) {
  if (text.empty()) return false;
  const Utf8Lead lead = utf8_lead(static_cast<unsigned char>(text[0]));
  if (lead.length < 2 || text.size() >= lead.length) return false;
  for (std::size_t k = 1; k < text.size(); ++k) {
    if (!fits_utf8(lead, k, static_cast<unsigned char>(text[k]))) return false;
  }
  return true;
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
