// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "vga/font.hpp"

namespace slope::platform::vga {
namespace {

bool lit(std::uint8_t code, int x, int y) {
  return cell_pixel_lit(cp437_glyph(code), code, x, y);
}

TEST(WindowFont, NinthColumnRepeatsTheEighthOnlyForLineDrawingCodes) {
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    for (int y = 0; y < kCellHeight; ++y) {
      const bool expected = code >= 192 && code <= 223 && lit(c, kGlyphWidth - 1, y);
      EXPECT_EQ(lit(c, kGlyphWidth, y), expected) << "code " << code << " row " << y;
    }
  }
}

// Lines that leave a cell on one side must reach its edge exactly where the plain line of the
// next cell does: a line that joins to the left has the left edge of ─ (or ═), one that joins
// upwards the top edge of │ (or ║); an edge without a join is dark.
struct Join {
  std::uint8_t code;
  bool left, right, top, bottom;
  bool double_line;
};
constexpr Join kJoins[] = {
    {179, false, false, true, true, false},  // │
    {192, false, true, true, false, false},  // └
    {196, true, true, false, false, false},  // ─
    {217, true, false, true, false, false},  // ┘
    {218, false, true, false, true, false},  // ┌
    {191, true, false, false, true, false},  // ┐
    {197, true, true, true, true, false},    // ┼
    {186, false, false, true, true, true},   // ║
    {205, true, true, false, false, true},   // ═
    {200, false, true, true, false, true},   // ╚
    {188, true, false, true, false, true},   // ╝
};

std::vector<bool> column_of(std::uint8_t code, int x) {
  std::vector<bool> column;
  for (int y = 0; y < kCellHeight; ++y) column.push_back(lit(code, x, y));
  return column;
}
std::vector<bool> row_of(std::uint8_t code, int y) {
  std::vector<bool> row;
  for (int x = 0; x < kCellWidth; ++x) row.push_back(lit(code, x, y));
  return row;
}

TEST(WindowFont, LineDrawingCharactersJoinCellToCell) {
  for (const auto& join : kJoins) {
    const std::uint8_t across = join.double_line ? 205 : 196;
    const std::uint8_t down = join.double_line ? 186 : 179;
    const std::vector<bool> dark_column(kCellHeight, false);
    const std::vector<bool> dark_row(kCellWidth, false);
    EXPECT_EQ(column_of(join.code, 0), join.left ? column_of(across, 0) : dark_column)
        << "left edge of " << int{join.code};
    EXPECT_EQ(column_of(join.code, kCellWidth - 1),
              join.right ? column_of(across, kCellWidth - 1) : dark_column)
        << "right edge of " << int{join.code};
    EXPECT_EQ(row_of(join.code, 0), join.top ? row_of(down, 0) : dark_row)
        << "top edge of " << int{join.code};
    EXPECT_EQ(row_of(join.code, kCellHeight - 1),
              join.bottom ? row_of(down, kCellHeight - 1) : dark_row)
        << "bottom edge of " << int{join.code};
  }
  // The plain lines themselves reach across the whole cell.
  EXPECT_EQ(row_of(196, 7), std::vector<bool>(kCellWidth, true));
  EXPECT_NE(column_of(179, 4), std::vector<bool>(kCellHeight, false));
}

TEST(WindowFont, BlocksFillTheirPartOfTheCellEdgeToEdge) {
  // Each block is a band of whole rows, the full 9 pixels wide, touching the edges it names.
  struct Block {
    std::uint8_t code;
    bool touches_top, touches_bottom;
    int min_rows;
  };
  for (const auto& block :
       {Block{219, true, true, 16}, Block{220, false, true, 7}, Block{223, true, false, 7}}) {
    int first = -1, last = -1;
    for (int y = 0; y < kCellHeight; ++y) {
      const auto row = row_of(block.code, y);
      if (row == std::vector<bool>(kCellWidth, true)) {
        if (first < 0) first = y;
        last = y;
      } else {
        EXPECT_EQ(row, std::vector<bool>(kCellWidth, false)) << int{block.code} << " row " << y;
      }
    }
    ASSERT_GE(first, 0) << int{block.code};
    EXPECT_EQ(first == 0, block.touches_top) << int{block.code};
    EXPECT_EQ(last == kCellHeight - 1, block.touches_bottom) << int{block.code};
    EXPECT_GE(last - first + 1, block.min_rows) << int{block.code};
    for (int y = first; y <= last; ++y) {
      EXPECT_EQ(row_of(block.code, y), std::vector<bool>(kCellWidth, true)) << int{block.code};
    }
  }
}

TEST(WindowFont, EveryVisibleCodeHasAGlyphOfItsOwn) {
  // Codes whose glyphs are blank on the PC: 0, the space and 255.
  const std::set<int> blanks = {0, 32, 255};
  std::map<Glyph, int> seen;
  for (int code = 0; code < 256; ++code) {
    const Glyph& glyph = cp437_glyph(static_cast<std::uint8_t>(code));
    const bool blank = glyph == Glyph{};
    EXPECT_EQ(blank, blanks.count(code) == 1) << "code " << code;
    if (blank) continue;
    const auto [it, fresh] = seen.emplace(glyph, code);
    EXPECT_TRUE(fresh) << "codes " << it->second << " and " << code << " look the same";
  }
}

}  // namespace
}  // namespace slope::platform::vga
