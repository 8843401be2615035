// SPDX-License-Identifier: MIT
#include "colours.hpp"

#include <array>

namespace slope::platform::terminal {

namespace {

// Turns a VGA colour index into the number a terminal of a given depth understands. With 256
// colours or more it reads a table built at compile time, which holds the palette entry at the
// smallest squared RGB distance from each VGA colour. With 16 it only reorders the index, and with
// fewer it folds the bright half onto the dark one and asks for bold on foregrounds.
struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
};

constexpr Rgb rgb_of(std::uint32_t rgb) {
  return {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
          static_cast<int>(rgb & 0xFF)};
}

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

constexpr Rgb xterm_256_rgb(int n) {
  if (n < 232) {
    const int i = n - 16;
    // Red changes slowest: n = 110 gives i = 94, so levels 2, 3 and 4 and the colour 135, 175,
    // 215.
    return {kCubeLevels[i / 36], kCubeLevels[(i / 6) % 6], kCubeLevels[i % 6]};
  }
  const int grey = 8 + 10 * (n - 232);
  return {grey, grey, grey};
}

constexpr int distance(const Rgb& a, const Rgb& b) {
  const int r = a.red - b.red;
  const int g = a.green - b.green;
  const int bl = a.blue - b.blue;
  return r * r + g * g + bl * bl;
}

constexpr int nearest_of(std::uint32_t rgb_value) {
  const Rgb rgb = rgb_of(rgb_value);
  int best = 16;
  for (int n = 16; n < 256; ++n) {
    // The comparison is strict, so of two entries equally near the lower number stays.
    if (distance(xterm_256_rgb(n), rgb) < distance(xterm_256_rgb(best), rgb)) best = n;
  }
  return best;
}

// Worked out once, when the program is built: start-up does not search the palette.
constexpr std::array<int, 16> kNearestToVga = [] {
  std::array<int, 16> numbers{};
  for (std::size_t vga = 0; vga < numbers.size(); ++vga)
    numbers[vga] = nearest_of(kVgaPalette[vga]);
  return numbers;
}();

TerminalColour colour(int vga, int colours, bool foreground) {
  vga &= 15;
  if (colours >= 256) return {kNearestToVga[static_cast<std::size_t>(vga)], false};
  const int ansi = ansi_from_vga(vga);
  if (colours >= 16) return {ansi, false};
  // VGA 12 is ANSI 9: number 1, with bold as a foreground and without it as a background.
  return {ansi & 7, foreground && ansi >= 8};
}

}  // namespace

int nearest_xterm_256(std::uint32_t rgb_value) {
  return nearest_of(rgb_value);
}

TerminalColour foreground_colour(int vga, int colours) {
  return colour(vga, colours, true);
}
TerminalColour background_colour(int vga, int colours) {
  return colour(vga, colours, false);
}

}  // namespace slope::platform::terminal
