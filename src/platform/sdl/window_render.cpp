/*
 * Turns a screen of character cells into 32-bit pixels and works out where they sit in a window.
 * The clock gives a blink phase, look_of() combines it with a cell into what should be visible,
 * and paint() redraws the cells whose look differs from the one last painted. The pixels and the
 * remembered looks persist between calls and must stay in step, since a cell judged unchanged
 * keeps its old pixels.
 */
#include "window_render.hpp"

#include <algorithm>

#include "font.hpp"

namespace slope::platform::sdl {

namespace {
constexpr std::uint32_t kOpaque = 0xFF000000;
}

BlinkPhase blink_phase_at(MonoTime now) {
  // The cursor flips every half period and the text every second one. Counts 0, 1, 2, 3 give text
  // on, on, off, off and cursor on, off, on, off, then repeat. Both times are divided as bare
  // counts, so they must share a unit.
  const auto half_periods = now.count() / kCursorBlinkHalfPeriod.count();
  return BlinkPhase{.text_on = (half_periods / 2) % 2 == 0, .cursor_on = half_periods % 2 == 0};
}

MonoTime next_blink_change(MonoTime now) {
  const auto half_periods = now.count() / kCursorBlinkHalfPeriod.count();
  // Later than now even when now falls exactly on a change: at 2 half periods the answer is 3, so
  // a sleeper always moves on.
  return MonoTime((half_periods + 1) * kCursorBlinkHalfPeriod.count());
}

Rect text_area_in_window(int width, int height) {
  if (width <= 0 || height <= 0) return Rect{};
  const int whole = std::min(width / kDisplayWidth, height / kDisplayHeight);
  int area_width = 0;
  int area_height = 0;
  if (whole >= 1) {
    area_width = whole * kDisplayWidth;
    area_height = whole * kDisplayHeight;
  } else if (width * 3 <= height * 4) {
    // Too small for a whole multiple, the area becomes the largest 4:3 one that fits. A 300 x 300
    // window takes this branch (900 <= 1200) and gets 300 x 225 at y = 37.
    area_width = width;
    area_height = width * 3 / 4;
  } else {
    area_height = height;
    area_width = height * 4 / 3;
  }
  return Rect{(width - area_width) / 2, (height - area_height) / 2, area_width, area_height};
}

TextAreaPainter::TextAreaPainter()
    : pixels_(static_cast<std::size_t>(kTextAreaWidth) * kTextAreaHeight, kOpaque) {}

bool TextAreaPainter::blinks(const ScreenImage& image) {
  if (image.cursor_visible) return true;
  return std::any_of(image.cells.begin(), image.cells.end(),
                     [](const Cell& cell) { return blinking(cell.attribute); });
}

TextAreaPainter::CellLook TextAreaPainter::look_of(const ScreenImage& image, int index,
                                                   BlinkPhase phase) {
  const Cell& cell = image.cells[static_cast<std::size_t>(index)];
  CellLook look;
  look.character = cell.character;
  look.foreground = foreground_of(cell.attribute);
  look.background = background_of(cell.attribute);
  // A blinking character shows only its background in the off phase.
  if (blinking(cell.attribute) && !phase.text_on) look.character = ' ';
  // The cursor's position counts from 1 and the cell index from 0, so index 0 is row 1, column 1.
  const int row = index / kColumns + 1;
  const int column = index % kColumns + 1;
  look.underline = image.cursor_visible && phase.cursor_on && row == image.cursor_row &&
                   column == image.cursor_column;
  return look;
}

void TextAreaPainter::paint_cell(int index, const CellLook& look) {
  const Glyph& glyph = cp437_glyph(look.character);
  const std::uint32_t fg = kOpaque | kVgaPalette[look.foreground];
  const std::uint32_t bg = kOpaque | kVgaPalette[look.background];
  const int left = (index % kColumns) * kCellWidth;
  const int top = (index / kColumns) * kCellHeight;
  for (int y = 0; y < kCellHeight; ++y) {
    const bool cursor_line = look.underline && y >= kCursorFirstLine && y <= kCursorLastLine;
    std::uint32_t* row = &pixels_[static_cast<std::size_t>((top + y) * kTextAreaWidth + left)];
    for (int x = 0; x < kCellWidth; ++x) {
      row[x] = (cursor_line || cell_pixel_lit(glyph, look.character, x, y)) ? fg : bg;
    }
  }
}

bool TextAreaPainter::paint(const ScreenImage& image, BlinkPhase phase) {
  bool changed = false;
  for (int i = 0; i < kColumns * kRows; ++i) {
    const CellLook look = look_of(image, i, phase);
    auto& painted = painted_[static_cast<std::size_t>(i)];
    // Until the first full pass painted_ describes nothing real, so each cell is painted whatever
    // it holds.
    if (painted_valid_ && painted == look) continue;
    paint_cell(i, look);
    painted = look;
    changed = true;
  }
  painted_valid_ = true;
  return changed;
}

}  // namespace slope::platform::sdl
