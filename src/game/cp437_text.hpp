// SPDX-License-Identifier: MIT
#pragma once
// The art is kept in the source as readable UTF-8 and turned into code page 437 bytes when the
// program is compiled; a character code page 437 lacks, or malformed UTF-8, does not compile.

#include <array>
#include <cstddef>
#include <string_view>

#include "charset/cp437.hpp"
#include "charset/utf8.hpp"

namespace slope::game {

// A fixed-capacity text of code page 437 bytes, built at compile time.
template <std::size_t Capacity>
struct Cp437Text {
  std::array<char, Capacity> bytes{};
  std::size_t length = 0;

  constexpr std::string_view view() const { return {bytes.data(), length}; }
};

// Each throw is not a constant expression, so a text that hits one fails to compile.
template <std::size_t Capacity>
constexpr Cp437Text<Capacity> cp437(std::string_view utf8) {
  Cp437Text<Capacity> out{};
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto c = charset::decode_utf8(utf8, i);
    if (!c.valid) throw "malformed UTF-8";
    i += c.length;
    const auto code = charset::cp437_from_unicode(c.code_point);
    if (!code) throw "character not in code page 437";
    if (out.length == Capacity) throw "text longer than its capacity";
    out.bytes[out.length++] = static_cast<char>(*code);
  }
  return out;
}

}  // namespace slope::game
