// SPDX-License-Identifier: MIT
#pragma once
// Turns screen images into the bytes that bring a terminal up to date: only the cells that
// changed, the cheapest cursor move to each, a colour change only where the colour changes.
// Pure: it knows the terminal only through its escape sequences, so it is tested without one.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices.hpp"
#include "terminal/glyphs.hpp"

namespace slope::platform::terminal {

// A character of the terminal's line-drawing set: the byte to send and whether it is sent in
// the alternate character set.
struct LineChar {
  char byte = '+';
  bool alternate = false;
};

// What the frame writer needs to know of a terminal; the terminal screen reads it from terminfo.
struct TerminalCaps {
  int colours = 256;
  bool utf8 = true;
  bool synchronized_output = false;  // the terminal answered the query for mode 2026
  bool deferred_wrap = true;         // writing the last column does not move to the next row
  std::string clear_attributes;      // back to plain text, colours included
  std::string bold;
  std::string blink;
  std::string hide_cursor;
  std::string show_cursor;
  std::string alternate_set_on;
  std::string alternate_set_off;
  std::function<std::string(int row, int column)> move_to;  // 0-based; must be given
  std::function<std::string(int columns)> move_right;       // empty text when it has none
  std::function<std::string(int colour)> foreground_to;
  std::function<std::string(int colour)> background_to;
  std::array<LineChar, static_cast<std::size_t>(LineGlyph::count)> line_chars{};
};

// Where the 80 x 25 screen sits on a terminal of the given size.
struct Layout {
  bool fits = false;    // the terminal has at least 80 x 25 cells
  bool framed = false;  // and room for a border of one cell all round: the screen is centred
  int top = 0;          // 0-based terminal row of screen row 1
  int left = 0;         // 0-based terminal column of screen column 1
  friend bool operator==(const Layout&, const Layout&) = default;
};
Layout layout_for(int columns, int lines);

// The notice shown instead of the screen on a terminal too small for it.
std::vector<std::string> size_notice(int columns, int lines);

// A run of ESC [ ... m sequences joined into one (\e[1m\e[31m becomes \e[1;31m); other bytes
// are kept as they are.
std::string merge_attribute_sequences(const std::string& sequences);

class FrameWriter final {
 public:
  explicit FrameWriter(TerminalCaps caps);

  // The bytes that make a terminal of `columns` x `lines` show `image`; empty when it already
  // does. Afterwards the writer takes the terminal to show it.
  std::string frame(const ScreenImage& image, int columns, int lines);
  // The terminal's contents are no longer known (cleared, resized, resumed): the next frame
  // draws every cell.
  void invalidate();
  const TerminalCaps& caps() const { return caps_; }
  // What the frame's bottom row shows, beside the screen, when the terminal has room for a frame:
  // the hint from its left end, the best score at its right.
  void set_margin(const Margin& margin);
  // Whether a terminal of this size shows the margin in the frame.
  static bool margin_fits(int columns, int lines) { return layout_for(columns, lines).framed; }
  // The terminal's answer to the query for mode 2026 may come at any time after start.
  void set_synchronized_output(bool on) { caps_.synchronized_output = on; }

 private:
  struct Glyph {
    std::array<char, 4> bytes{};
    std::uint8_t size = 0;
    bool alternate = false;
    friend bool operator==(const Glyph&, const Glyph&) = default;
  };
  struct Pen {
    int foreground = 0;
    int background = 0;
    bool bold = false;
    bool blink = false;
    friend bool operator==(const Pen&, const Pen&) = default;
  };
  struct TermCell {
    Glyph glyph;
    Pen pen;
    friend bool operator==(const TermCell&, const TermCell&) = default;
  };

  Glyph glyph_for(std::uint8_t code) const;
  Pen pen_for(std::uint8_t attribute) const;
  Pen blank_pen(int vga_background) const;
  void compose(const ScreenImage& image, int columns, int lines);
  void emit_pen(std::string& out, const Pen& pen);
  void emit_glyph(std::string& out, const Glyph& glyph);
  void emit_move(std::string& out, int row, int column);

  TerminalCaps caps_;
  std::array<Glyph, 256> glyphs_{};
  std::array<Pen, 256> pens_{};       // by attribute
  std::array<Pen, 16> blank_pens_{};  // by background colour, for the border and outside
  int columns_ = 0;
  int lines_ = 0;
  std::optional<ScreenImage> last_image_;  // what the last frame was made from
  Margin margin_;
  std::vector<TermCell> wanted_;
  std::vector<TermCell> shown_;
  std::vector<bool> known_;  // whether shown_ holds what the terminal shows, per cell
  std::optional<Pen> pen_;   // the terminal's current attributes, when known
  std::optional<bool> alternate_;
  std::optional<int> cursor_row_;
  int cursor_column_ = 0;
  std::optional<bool> cursor_shown_;
};

}  // namespace slope::platform::terminal
