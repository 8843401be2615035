// Build-time tool: reads PC screen fonts (PSF 1 or 2, 8 x 16, already decompressed) and writes
// the 256 glyphs of code page 437 as a constexpr table, each code looked up by its Unicode value
// in the fonts' Unicode tables. The first font that has a glyph wins; a code no font covers
// stops the build.
//
// Usage: make_font_table OUTPUT FONT [FONT...]

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charset/cp437.hpp"
#include "charset/utf8.hpp"

namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 16;
using Glyph = std::array<std::uint8_t, kHeight>;

struct Font {
  std::string name;
  std::vector<Glyph> glyphs;
  std::map<char32_t, std::size_t> glyph_of;  // first glyph listed for each code point
};

// Code points a font may hold instead of the one code page 437 names: same shape, other name.
constexpr std::array<std::pair<char32_t, char32_t>, 4> kStandIns = {{
    {0x25BA, 0x25B6},  // black right-pointing pointer: the triangle
    {0x25C4, 0x25C0},  // black left-pointing pointer: the triangle
    {0x00A0, 0x0020},  // no-break space: a blank
    {0x2219, 0x00B7},  // bullet operator: the middle dot
}};

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) |
         (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

std::optional<Font> read_font(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return std::nullopt;
  }
  const std::vector<std::uint8_t> d{std::istreambuf_iterator<char>(in), {}};
  Font font;
  font.name = path.substr(path.find_last_of('/') + 1);
  std::size_t count = 0;
  std::size_t glyph_bytes = 0;
  std::size_t glyphs_at = 0;
  bool psf2 = false;
  bool has_table = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    count = (d[2] & 0x01) ? 512 : 256;
    has_table = (d[2] & 0x02) != 0;
    glyph_bytes = d[3];
    glyphs_at = 4;
    if (glyph_bytes != kHeight) {
      error = path + ": not an 8 x 16 font";
      return std::nullopt;
    }
  } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572) {
    psf2 = true;
    glyphs_at = le32(d, 8);
    has_table = (le32(d, 12) & 1) != 0;
    count = le32(d, 16);
    glyph_bytes = le32(d, 20);
    if (le32(d, 24) != kHeight || le32(d, 28) != kWidth || glyph_bytes != kHeight) {
      error = path + ": not an 8 x 16 font";
      return std::nullopt;
    }
  } else {
    error = path + ": not a PSF font";
    return std::nullopt;
  }
  if (!has_table || d.size() < glyphs_at + count * glyph_bytes) {
    error = path + ": truncated, or without a Unicode table";
    return std::nullopt;
  }
  for (std::size_t g = 0; g < count; ++g) {
    Glyph glyph{};
    for (int row = 0; row < kHeight; ++row) glyph[row] = d[glyphs_at + g * glyph_bytes + row];
    font.glyphs.push_back(glyph);
  }
  // The Unicode table: for each glyph its code points, then sequences (skipped), then a mark.
  std::size_t at = glyphs_at + count * glyph_bytes;
  std::size_t glyph = 0;
  bool in_sequence = false;
  while (at < d.size() && glyph < count) {
    if (psf2) {
      const std::uint8_t b = d[at];
      if (b == 0xFF) {
        ++glyph;
        in_sequence = false;
        ++at;
        continue;
      }
      if (b == 0xFE) {
        in_sequence = true;
        ++at;
        continue;
      }
      const std::string_view table(reinterpret_cast<const char*>(d.data()), d.size());
      const auto c = slope::charset::decode_utf8(table, at);
      at += c.length;
      if (c.valid && !in_sequence) font.glyph_of.emplace(c.code_point, glyph);
    } else {
      if (at + 1 >= d.size()) break;
      const char32_t u = d[at] | (d[at + 1] << 8);
      at += 2;
      if (u == 0xFFFF) {
        ++glyph;
        in_sequence = false;
      } else if (u == 0xFFFE) {
        in_sequence = true;
      } else if (!in_sequence) {
        font.glyph_of.emplace(u, glyph);
      }
    }
  }
  return font;
}

std::optional<Glyph> find_glyph(const std::vector<Font>& fonts, char32_t cp, std::string& from) {
  for (const auto& font : fonts) {
    if (const auto it = font.glyph_of.find(cp); it != font.glyph_of.end()) {
      from = font.name;
      return font.glyphs[it->second];
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_font_table OUTPUT FONT [FONT...]\n");
    return 2;
  }
  std::vector<Font> fonts;
  std::string names;
  for (int i = 2; i < argc; ++i) {
    std::string error;
    auto font = read_font(argv[i], error);
    if (!font) {
      std::fprintf(stderr, "make_font_table: %s\n", error.c_str());
      return 1;
    }
    names += (names.empty() ? "" : ", ") + font->name;
    fonts.push_back(std::move(*font));
  }

  std::string out =
      "// Generated by make_font_table from " + names +
      "; do not edit.\n"
      "// The 256 glyphs of code page 437, 16 rows each, bit 7 the leftmost pixel.\n"
      "inline constexpr std::array<std::array<std::uint8_t, 16>, 256> kCp437Glyphs = {{\n";
  for (int code = 0; code < 256; ++code) {
    const char32_t wanted = slope::charset::kCp437ToUnicode[code];
    std::string from;
    auto glyph = find_glyph(fonts, wanted, from);
    for (const auto& [name, stand_in] : kStandIns) {
      if (!glyph && name == wanted) glyph = find_glyph(fonts, stand_in, from);
    }
    if (!glyph) {
      std::fprintf(stderr, "make_font_table: no font has U+%04X for code %d\n",
                   static_cast<unsigned>(wanted), code);
      return 1;
    }
    char line[160];
    std::snprintf(line, sizeof line, "    {{0x%02X", (*glyph)[0]);
    out += line;
    for (int row = 1; row < kHeight; ++row) {
      std::snprintf(line, sizeof line, ", 0x%02X", (*glyph)[row]);
      out += line;
    }
    std::snprintf(line, sizeof line, "}},  // %d U+%04X %s\n", code, static_cast<unsigned>(wanted),
                  from.c_str());
    out += line;
  }
  out += "}};\n";
  out += "inline constexpr const char* kFontSources = \"" + names + "\";\n";

  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << out;
  if (!file) {
    std::fprintf(stderr, "make_font_table: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
