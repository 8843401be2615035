#pragma once
// The art is kept in the source as readable UTF-8 and turned into code page 437 bytes when the
// program is compiled; a character outside the few the game draws with does not compile.

#include <array>
#include <cstddef>
#include <string_view>

namespace slope::game {

// A fixed-capacity text of code page 437 bytes, built at compile time.
template <std::size_t Capacity>
struct Cp437Text {
  std::array<char, Capacity> bytes{};
  std::size_t length = 0;

  constexpr std::string_view view() const { return {bytes.data(), length}; }
};

namespace detail {

struct Cp437Mapping {
  char32_t unicode = 0;
  unsigned char code = 0;
};

// The drawing characters the game uses beyond plain ASCII.
inline constexpr std::array<Cp437Mapping, 8> kDrawingCharacters{{
    {U'│', 0xB3},
    {U'║', 0xBA},
    {U'└', 0xC0},
    {U'─', 0xC4},
    {U'┘', 0xD9},
    {U'█', 0xDB},
    {U'▄', 0xDC},
    {U'▀', 0xDF},
}};

constexpr unsigned char to_cp437(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<unsigned char>(c);
  for (const auto& m : kDrawingCharacters) {
    if (m.unicode == c) return m.code;
  }
  throw "character not drawn by the game";  // not a constant expression: a compile error
}

}  // namespace detail

template <std::size_t Capacity>
constexpr Cp437Text<Capacity> cp437(std::string_view utf8) {
  Cp437Text<Capacity> out{};
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t c = 0;
    std::size_t extra = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      c = lead & 0x1Fu;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0Fu;
      extra = 2;
    } else {
      throw "unexpected UTF-8 lead byte";
    }
    if (i + extra >= utf8.size() && extra > 0) throw "truncated UTF-8";
    for (std::size_t k = 1; k <= extra; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    }
    i += 1 + extra;
    if (out.length == Capacity) throw "text longer than its capacity";
    out.bytes[out.length++] = static_cast<char>(detail::to_cp437(c));
  }
  return out;
}

}  // namespace slope::game
