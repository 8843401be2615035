// SPDX-License-Identifier: MIT
#pragma once
// A stick's position as the game port reads it, for the window's joysticks and the page's
// gamepads alike.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace slope::platform::vga {

// A stick position to the game port's reading: -32768 (left or top end) gives 0, 0 gives 128,
// 32767 (right or bottom end) gives 255, in 256 equal steps of 256 positions each.
constexpr std::uint8_t axis_reading(std::int16_t position) {
  return static_cast<std::uint8_t>((static_cast<int>(position) + 32768) >> 8);
}

// A position from -1 to 1, the centre at 0, as a gamepad gives it: the same reading as the
// nearest of the 65536 positions above.
inline std::uint8_t axis_reading_of_fraction(double position) {
  const double v = std::clamp(position, -1.0, 1.0);
  return axis_reading(static_cast<std::int16_t>(std::lround(v < 0 ? v * 32768.0 : v * 32767.0)));
}

}  // namespace slope::platform::vga
