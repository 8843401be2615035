// SPDX-License-Identifier: MIT
#include "vga/text_area.hpp"

#include <algorithm>

#include "vga/font.hpp"

namespace slope::platform::vga {

namespace {
// Draws the text screen and fits it to a window. TextAreaPainter reduces each cell to its look in
// the current blink phase and repaints the cells whose look differs from the last paint, in a 720
// x 400 frame. AreaScaler then takes a range of that frame's rows, scales them across into a
// buffer it keeps, and mixes them down into the window's pixels. As that buffer outlives the call,
// a new scaler needs the whole text once before partial ranges come out right. The free functions
// give the blink timing, the area's place and the title.
constexpr std::uint32_t kOpaque = 0xFF000000;
}

BlinkPhase blink_phase_at(MonoTime now) {
  // The pattern repeats every four half periods: 0 shows both, 1 hides the cursor, 2 hides
  // blinking text, 3 hides both.
  const auto half_periods = now.count() / kCursorBlinkHalfPeriod.count();
  return BlinkPhase{.text_on = (half_periods / 2) % 2 == 0, .cursor_on = half_periods % 2 == 0};
}

MonoTime next_blink_change(MonoTime now) {
  const auto half_periods = now.count() / kCursorBlinkHalfPeriod.count();
  // The result lies after `now` even when `now` falls exactly on a change. The cursor flips at
  // each half period, so no change of the text is missed.
  return MonoTime((half_periods + 1) * kCursorBlinkHalfPeriod.count());
}

Rect text_area_in_window(int width, int height, AreaFit fit) {
  if (width <= 0 || height <= 0) return Rect{};
  // Zero sends the choice on to the 4:3 branches below. A 1500 x 1100 window gives 2, so an area
  // of 1440 x 1080 at (30, 10).
  const int whole =
      fit == AreaFit::fill ? 0 : std::min(width / kDisplayWidth, height / kDisplayHeight);
  int area_width = 0;
  int area_height = 0;
  if (whole >= 1) {
    area_width = whole * kDisplayWidth;
    area_height = whole * kDisplayHeight;
  } else if (width * 3 <= height * 4) {
    // The width is the limit: 600 x 500 gives 600 x 450 with 25 rows above.
    area_width = width;
    area_height = width * 3 / 4;
  } else {
    // The height is the limit: filling 1920 x 1080 gives 1440 x 1080 with 240 columns on the left.
    area_height = height;
    area_width = height * 4 / 3;
  }
  return Rect{(width - area_width) / 2, (height - area_height) / 2, area_width, area_height};
}

std::string window_title(const Margin& margin) {
  std::string title = "Slope";
  for (const std::string* part : {&margin.message(), &margin.best}) {
    if (!part->empty()) title += " - " + *part;
  }
  return title;
}

// Sizes below 1 become 1, as make_taps divides by them. Both calls append to the same weights_,
// and each Taps finds its own through weights_at.
AreaScaler::AreaScaler(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      wide_(static_cast<std::size_t>(width_) * kTextAreaHeight) {
  make_taps(kTextAreaWidth, width_, columns_, weights_);
  make_taps(kTextAreaHeight, height_, rows_, weights_);
}

void AreaScaler::make_taps(int source, int target, std::vector<Taps>& taps,
                           std::vector<std::uint16_t>& weights) {
  // In units of 1 / (source x target): window pixel d covers [d * source, (d + 1) * source),
  // source pixel i covers [i * target, (i + 1) * target).
  taps.resize(static_cast<std::size_t>(target));
  for (int d = 0; d < target; ++d) {
    const long long begin = static_cast<long long>(d) * source;
    const long long end = begin + source;
    Taps& t = taps[static_cast<std::size_t>(d)];
    t.first = static_cast<int>(begin / target);
    // The end is exclusive; without the -1, a window pixel ending exactly on a border would also
    // take the next source pixel, with no weight.
    const int last = static_cast<int>((end - 1) / target);
    t.count = last - t.first + 1;
    t.weights_at = static_cast<int>(weights.size());
    int given = 0;
    for (int i = t.first; i <= last; ++i) {
      const long long cover = std::min<long long>(static_cast<long long>(i + 1) * target, end) -
                              std::max<long long>(static_cast<long long>(i) * target, begin);
      // Rounded down, so the sum never passes 256. For 400 rows to 540, window row 1 covers 140
      // and 260 units of text rows 0 and 1: weights 89 and 166, and the missing 1 makes the second
      // 167.
      const int weight = static_cast<int>(cover * 256 / source);
      given += weight;
      weights.push_back(static_cast<std::uint16_t>(weight));
    }
    // What rounding left over goes to the pixel that covers most, so the weights make 256 and a
    // flat colour stays exact.
    auto& biggest = weights[static_cast<std::size_t>(
        std::max_element(weights.begin() + t.weights_at, weights.end()) - weights.begin())];
    biggest = static_cast<std::uint16_t>(biggest + 256 - given);
  }
}

// Rounds the start down and the end up, to include window rows that show the range only in part.
// At height 540, text row 1 gives window rows [1, 3).
AreaScaler::Rows AreaScaler::rows_showing(int text_first, int text_last) const {
  const int first = text_first * height_ / kTextAreaHeight;
  const int last = (text_last * height_ + kTextAreaHeight - 1) / kTextAreaHeight;
  return Rows{std::clamp(first, 0, height_), std::clamp(last, 0, height_)};
}

// Mixes down one column `x` of several scaled rows. With weights that sum to at most 256, a
// channel stays within 255 x 256, which fits 16 bits, so blue cannot spill into red.
std::uint32_t AreaScaler::mix(const std::uint32_t* const* rows, const Taps& taps, int x) const {
  // Red and blue, then green, each weighted in place: 8 bits of weight fit beside each channel.
  std::uint32_t red_blue = 0;
  std::uint32_t green = 0;
  for (int k = 0; k < taps.count; ++k) {
    const std::uint32_t pixel = rows[k][x];
    const std::uint32_t weight = weights_[static_cast<std::size_t>(taps.weights_at + k)];
    red_blue += (pixel & 0xFF00FFu) * weight;
    green += (pixel & 0x00FF00u) * weight;
  }
  return kOpaque | ((red_blue >> 8) & 0xFF00FFu) | ((green >> 8) & 0x00FF00u);
}

AreaScaler::Rows AreaScaler::scale(const std::vector<std::uint32_t>& text, int text_first,
                                   int text_last, std::uint32_t* out, int pitch) {
  text_first = std::clamp(text_first, 0, kTextAreaHeight);
  // A reversed range becomes an empty one.
  text_last = std::clamp(text_last, text_first, kTextAreaHeight);
  // Across first, once for each text row that changed.
  for (int y = text_first; y < text_last; ++y) {
    const std::uint32_t* source = &text[static_cast<std::size_t>(y) * kTextAreaWidth];
    // Kept between calls: a window row that straddles a changed and an unchanged text row reads
    // the unchanged one from an earlier call.
    std::uint32_t* wide = &wide_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)];
    if (width_ == kTextAreaWidth) {
      std::copy_n(source, kTextAreaWidth, wide);
      continue;
    }
    for (int x = 0; x < width_; ++x) {
      const Taps& taps = columns_[static_cast<std::size_t>(x)];
      // A single source pixel has the full weight of 256, so copying it is exact.
      if (taps.count == 1) {
        wide[x] = source[taps.first];
        continue;
      }
      const std::uint32_t* row = source + taps.first;
      std::uint32_t red_blue = 0;
      std::uint32_t green = 0;
      for (int k = 0; k < taps.count; ++k) {
        const std::uint32_t weight = weights_[static_cast<std::size_t>(taps.weights_at + k)];
        red_blue += (row[k] & 0xFF00FFu) * weight;
        green += (row[k] & 0x00FF00u) * weight;
      }
      wide[x] = kOpaque | ((red_blue >> 8) & 0xFF00FFu) | ((green >> 8) & 0x00FF00u);
    }
  }
  // Then down, for every window row that shows one of them.
  const Rows rows = rows_showing(text_first, text_last);
  std::array<const std::uint32_t*, 8> sources{};
  for (int y = rows.first; y < rows.last; ++y) {
    const Taps& taps = rows_[static_cast<std::size_t>(y)];
    // `y` counts from the top of the area, not of the window, and `pitch` is in pixels because
    // `out` points at whole pixels.
    std::uint32_t* target = out + static_cast<std::ptrdiff_t>(y) * pitch;
    const auto wide_row = [&](int row) {
      return &wide_[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_)];
    };
    if (taps.count == 1) {
      std::copy_n(wide_row(taps.first), width_, target);
      continue;
    }
    if (taps.count == 2) {
      // The common case of a grown area: one row straddling two text rows.
      const std::uint32_t* upper = wide_row(taps.first);
      const std::uint32_t* lower = wide_row(taps.first + 1);
      const std::uint32_t w0 = weights_[static_cast<std::size_t>(taps.weights_at)];
      // Holds because make_taps makes the weights of a window row sum to 256.
      const std::uint32_t w1 = 256 - w0;
      for (int x = 0; x < width_; ++x) {
        const std::uint32_t a = upper[x];
        const std::uint32_t b = lower[x];
        // Mixing two equal colours would give the same colour, so flat stretches skip the
        // arithmetic.
        if (a == b) {
          target[x] = a;
          continue;
        }
        const std::uint32_t red_blue = (a & 0xFF00FFu) * w0 + (b & 0xFF00FFu) * w1;
        const std::uint32_t green = (a & 0x00FF00u) * w0 + (b & 0x00FF00u) * w1;
        target[x] = kOpaque | ((red_blue >> 8) & 0xFF00FFu) | ((green >> 8) & 0x00FF00u);
      }
      continue;
    }
    const int count = std::min<int>(taps.count, static_cast<int>(sources.size()));
    // Three or more text rows meet in one window row only when the area is less than 400 rows
    // high.
    for (int k = 0; k < count; ++k) sources[static_cast<std::size_t>(k)] = wide_row(taps.first + k);
    Taps clipped = taps;
    clipped.count = count;
    for (int x = 0; x < width_; ++x) target[x] = mix(sources.data(), clipped, x);
  }
  return rows;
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
  // The look must hold everything that decides the cell's pixels, since paint() skips a cell whose
  // look is unchanged.
  CellLook look;
  look.character = cell.character;
  look.foreground = foreground_of(cell.attribute);
  look.background = background_of(cell.attribute);
  // A blinking character shows only its background in the off phase.
  if (blinking(cell.attribute) && !phase.text_on) look.character = ' ';
  // The cursor's row and column count from 1: index 81 is row 2, column 2.
  const int row = index / kColumns + 1;
  const int column = index % kColumns + 1;
  // The foreground is kept in the off phase, so the cursor still shows under a blinked-out
  // character.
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
    // The cell at index 81 starts at pixel 16 x 720 + 9 = 11529.
    std::uint32_t* row = &pixels_[static_cast<std::size_t>((top + y) * kTextAreaWidth + left)];
    for (int x = 0; x < kCellWidth; ++x) {
      // The cursor lines cover all 9 columns, whatever the glyph has there.
      row[x] = (cursor_line || cell_pixel_lit(glyph, look.character, x, y)) ? fg : bg;
    }
  }
}

bool TextAreaPainter::paint(const ScreenImage& image, BlinkPhase phase) {
  bool changed = false;
  // Describes this paint alone, so a caller must read changed_rows() before painting again.
  changed_rows_.fill(false);
  for (int i = 0; i < kColumns * kRows; ++i) {
    const CellLook look = look_of(image, i, phase);
    auto& painted = painted_[static_cast<std::size_t>(i)];
    // After invalidate() each cell is drawn and reported as changed, even where its pixels come
    // out the same.
    if (painted_valid_ && painted == look) continue;
    paint_cell(i, look);
    painted = look;
    changed = true;
    changed_rows_[static_cast<std::size_t>(i / kColumns)] = true;
  }
  painted_valid_ = true;
  return changed;
}

}  // namespace slope::platform::vga
