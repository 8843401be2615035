// SPDX-License-Identifier: MIT
#pragma once
// The text screen as a VGA paints it, for the window and the page: the 720 x 400 text area, the
// blink timing, and where the text area sits in a window (or a page) of a given size.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "devices.hpp"
#include "vga_palette.hpp"

namespace slope::platform::vga {

inline constexpr int kTextAreaWidth = 720;   // 80 cells of 9 pixels
inline constexpr int kTextAreaHeight = 400;  // 25 cells of 16 pixels
// On a PC display the 720 x 400 text area fills a 4:3 screen: its pixels are 1.35 times taller
// than wide. The text area at whole-pixel size k is 720k x 540k.
inline constexpr int kDisplayWidth = 720;
inline constexpr int kDisplayHeight = 540;

// The cursor is an underline on these scan lines of the cell, as the BIOS sets it for 16-line
// characters.
inline constexpr int kCursorFirstLine = 13;
inline constexpr int kCursorLastLine = 14;

// The VGA blinks from its 70 Hz refresh: the cursor turns on or off every 8 frames, blinking
// characters every 16 frames (about 2.2 Hz).
inline constexpr int kVgaRefreshHz = 70;
inline constexpr MonoTime kCursorBlinkHalfPeriod =
    MonoTime(std::chrono::seconds(8)) / kVgaRefreshHz;

struct BlinkPhase {
  bool text_on = true;    // blinking characters show their foreground
  bool cursor_on = true;  // the cursor's underline is drawn
  friend bool operator==(const BlinkPhase&, const BlinkPhase&) = default;
};

BlinkPhase blink_phase_at(MonoTime now);
// When the blink phase next changes after `now`.
MonoTime next_blink_change(MonoTime now);

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// How the text area takes the room it has: whole multiples of 720 x 540 where one fits, for
// even pixels in a window of a chosen size; or all of it at 4:3, on a screen whose size is given
// (full screen), where a whole multiple could leave a border as wide as the picture.
enum class AreaFit { whole_multiples, fill };

// Where the text area goes in a window of `width` x `height` pixels: 4:3, the largest whole
// multiple of 720 x 540 that fits, or, in a smaller window or to fill, the largest 4:3 area that
// fits; centred. The border colour fills the rest.
Rect text_area_in_window(int width, int height, AreaFit fit = AreaFit::whole_multiples);

// The window's title: the game's name, then what stands beside the screen (the hint, the notice
// or the legend) and the best score.
std::string window_title(const Margin& margin);

// Scales the 720 x 400 text area to the 4:3 area it fills in the window. Each window pixel takes
// the text pixels under it in proportion to how much of it each covers: where the area is a whole
// multiple across, columns are copied exactly, and down, where a text row is 1.35 window rows per
// multiple, a window row that straddles two text rows mixes their colours, so no row comes out
// thicker than another and every other pixel keeps its exact colour.
class AreaScaler final {
 public:
  AreaScaler(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // The window rows [first, last) of the area that show text rows [first, last).
  struct Rows {
    int first = 0;
    int last = 0;
  };
  Rows rows_showing(int text_first, int text_last) const;

  // Scales text rows [text_first, text_last) of `text` (720 x 400, 0xAARRGGBB) into the window
  // rows that show them. `out` points at the area's top left pixel, `pitch` pixels a row apart.
  // Returns the rows it wrote.
  Rows scale(const std::vector<std::uint32_t>& text, int text_first, int text_last,
             std::uint32_t* out, int pitch);

 private:
  // The source pixels one window pixel takes, as weights out of 256.
  struct Taps {
    int first = 0;
    int count = 0;
    int weights_at = 0;
  };
  static void make_taps(int source, int target, std::vector<Taps>& taps,
                        std::vector<std::uint16_t>& weights);
  std::uint32_t mix(const std::uint32_t* const* rows, const Taps& taps, int x) const;

  int width_;
  int height_;
  std::vector<Taps> columns_;
  std::vector<Taps> rows_;
  std::vector<std::uint16_t> weights_;
  std::vector<std::uint32_t> wide_;  // each text row scaled across: 400 rows of width_
};

// Paints screen images into a 720 x 400 frame of 0xAARRGGBB pixels, one cell at a time, and
// only the cells whose look changed since the last paint.
class TextAreaPainter final {
 public:
  TextAreaPainter();
  // Paints `image` as it looks in `phase`; returns whether any pixel changed.
  bool paint(const ScreenImage& image, BlinkPhase phase);
  // The cell rows (0-24) the last paint changed.
  const std::array<bool, kRows>& changed_rows() const { return changed_rows_; }
  // Whether `image` looks different in some blink phase: a blinking cell or a shown cursor.
  static bool blinks(const ScreenImage& image);
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }
  // Forgets what was painted, so that the next paint draws every cell.
  void invalidate() { painted_valid_ = false; }

 private:
  struct CellLook {
    std::uint8_t character = 0;
    std::uint8_t foreground = 0;
    std::uint8_t background = 0;
    bool underline = false;
    friend bool operator==(const CellLook&, const CellLook&) = default;
  };
  static CellLook look_of(const ScreenImage& image, int index, BlinkPhase phase);
  void paint_cell(int index, const CellLook& look);

  std::vector<std::uint32_t> pixels_;
  std::array<CellLook, kColumns * kRows> painted_{};
  std::array<bool, kRows> changed_rows_{};
  bool painted_valid_ = false;
};

}  // namespace slope::platform::vga
