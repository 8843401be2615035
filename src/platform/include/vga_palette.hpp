// SPDX-License-Identifier: MIT
#pragma once
// The 16 colours of the PC's text modes, as a VGA shows them; every display backend paints from
// this one table.

#include <array>
#include <cstdint>

namespace slope::platform {

// 0xRRGGBB, indexed as the PC numbers its colours (bit 0 blue, bit 1 green, bit 2 red, bit 3
// bright). Brown is the PC's dark yellow with half its green.
inline constexpr std::array<std::uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace slope::platform
