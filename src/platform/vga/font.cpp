// SPDX-License-Identifier: MIT
#include "vga/font.hpp"

namespace slope::platform::vga {

namespace {
#include "font_glyphs.inc"
}  // namespace

// Looks up glyphs and source font names in the tables that font_glyphs.inc brings in.
const Glyph& cp437_glyph(std::uint8_t code) {
  return kCp437Glyphs[code];
}

const char* font_sources() {
  return kFontSources;
}

}  // namespace slope::platform::vga
