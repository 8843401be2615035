// SPDX-License-Identifier: MIT
#pragma once
// Turns screen images into the bytes that bring a terminal up to date: only the cells that
// changed, the cheapest cursor move to each, a colour change only where the colour changes.
// Pure: it knows the terminal only through its escape sequences, so it is tested without one.

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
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

// The fewest terminal lines the game plays on. Row 25 of its screen is the status bar, blanks on
// which nothing else is ever drawn, so a terminal of exactly 24 lines (the size most terminal
// windows open at) shows rows 1-24 and leaves it off.
inline constexpr int kFewestLines = kRows - 1;

// Where the 80 x 25 screen sits on a terminal of the given size.
struct Layout {
  bool fits = false;    // the terminal has at least 80 x 24 cells
  bool framed = false;  // and room for a border of one cell all round: the screen is centred
  int top = 0;          // 0-based terminal row of screen row 1
  int left = 0;         // 0-based terminal column of screen column 1
  int rows = 0;         // the screen's rows shown: 25, or 24 on a terminal of 24 lines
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
  // Each sequence a frame needs is made once from `caps`: the glyphs and colours here, a cursor
  // move or a change of pen the first time it is needed. A frame after that only copies them.
  explicit FrameWriter(TerminalCaps caps);

  // The bytes that make a terminal of `columns` x `lines` show `image`; empty when it already
  // does. Afterwards the writer takes the terminal to show it. Only the rows whose change marks
  // differ from those of the last frame are looked at. The text is the writer's own, good until
  // the next call.
  std::string_view frame(const ScreenImage& image, int columns, int lines);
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
  // Byte-sized members without padding, so that a cell compares as one block of bytes.
  struct Glyph {
    std::array<char, 4> bytes{};
    std::uint8_t size = 0;
    bool alternate = false;
    friend bool operator==(const Glyph&, const Glyph&) = default;
  };
  struct Pen {
    std::uint8_t foreground = 0;  // the terminal's colour numbers, 0-255
    std::uint8_t background = 0;
    bool bold = false;
    bool blink = false;
    friend bool operator==(const Pen& a, const Pen& b) {
      return std::memcmp(&a, &b, sizeof(Pen)) == 0;
    }
  };
  struct TermCell {
    Glyph glyph;
    Pen pen;
    friend bool operator==(const TermCell& a, const TermCell& b) {
      return std::memcmp(&a, &b, sizeof(TermCell)) == 0;
    }
  };
  static_assert(sizeof(TermCell) == 10, "a terminal cell has no padding");
  // A cursor move, made the first time it is needed and then only copied: a fixed size, so that
  // copying it is two stores. A longer move is made again each time. Without initialisers, so
  // that a table of them is not written before a move is put in it.
  struct Move {
    static constexpr std::uint8_t kNotMade = 0xFF;
    std::array<char, 15> bytes;
    std::uint8_t size;
  };
  static_assert(sizeof(Move) == 16 && std::is_trivially_default_constructible_v<Move>);
  static constexpr Move kMoveNotMade{{}, Move::kNotMade};

  // The bytes that change the terminal's pen to another, and whether they clear its attributes.
  struct PenChange {
    std::string bytes;
    bool clears = false;
  };

  Pen blank_pen(int vga_background) const;
  TermCell cell_for(const Cell& cell) const {
    return {glyphs_[cell.character], pens_[cell.attribute]};
  }
  // Draws every cell of the terminal whose look is not known to be on it.
  void draw_whole(const ScreenImage& image);
  // Draws the cells that changed in the rows the image marks as changed since the last frame.
  void draw_changed_rows(const ScreenImage& image, const Layout& layout);
  // The texts a whole draw shows beside the image: the size notice, or the margin's.
  struct Texts {
    std::vector<std::string> notice;
    int notice_top = 0;  // the terminal row of its first line
    std::string message;
    std::string best;
  };
  // Puts in row_ what row `row` of the terminal should show.
  void compose_row(const ScreenImage& image, const Layout& layout, const Texts& texts, int row);
  // Brings a terminal cell to `wanted`, unless it shows that already.
  void put(int row, int column, const TermCell& wanted);
  // From the terminal's pen to `pen`: put together the first time, then only looked up.
  const PenChange& pen_change(const Pen& pen);
  // A colour's sequence, made the first time a change of pen asks for it.
  std::string_view colour_sequence(bool foreground, int colour);
  void emit_pen(const Pen& pen);
  void emit_glyph(const Glyph& glyph);
  void emit_move(int row, int column);
  // From the cursor, on the same row to the left of `column`: writes the cells in between again
  // or moves right, when either is cheaper than a move of `move_size` bytes; false when neither.
  bool rewrite_or_move_right(int row, int column, std::size_t move_size);
  // The move to a cell of the part of the terminal that the screen and its frame take, made the
  // first time; elsewhere made each time (the size notice, a terminal far larger).
  std::string_view move_to(int row, int column);
  // Forgets the moves of the last size of terminal.
  void set_moves_area(const Layout& layout);
  static std::uint64_t pen_key(const Pen& pen);

  TerminalCaps caps_;
  std::array<Glyph, 256> glyphs_{};
  std::array<Pen, 256> pens_{};       // by attribute
  std::array<Pen, 16> blank_pens_{};  // by background colour, for the border and outside
  // Each colour's sequence once it has been made, as foreground and as background: formatting
  // the 32 the screen can use took more than all the rest of the writer's making, and a screen
  // shows few of them. The bytes lie one after another, each colour noting where its own are.
  struct MadeColour {
    std::uint32_t offset = 0;
    std::uint16_t size = 0;
    bool made = false;
  };
  std::array<MadeColour, 2 * 256> made_colours_{};
  std::string colour_bytes_;
  // Every change of pen once it has been made: from the terminal's pen (or none known) to another;
  // the changes made lately are found again by a look at one slot.
  std::unordered_map<std::uint64_t, PenChange> pen_changes_;
  struct RecentChange {
    std::uint64_t key = ~std::uint64_t{0};
    const PenChange* change = nullptr;
  };
  std::array<RecentChange, 64> recent_changes_{};
  // The move to each cell of moves_area_, column by column, so that a whole draw's moves to the
  // rows' first cells lie together: only the moves looked for are written, as the flags say.
  std::unique_ptr<Move[]> moves_;
  std::vector<std::uint8_t> moves_begun_;
  std::vector<Move> rights_;  // n cells to the right, n from 1 to the area's width
  struct Area {
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
  } moves_area_;
  std::string slow_move_;  // a move made each time it is needed
  // The frame's bytes, written straight into a buffer that grows only when a frame needs more.
  class Output {
   public:
    void clear() { used_ = 0; }
    std::size_t size() const { return used_; }
    std::string_view text() const { return {buffer_.data(), used_}; }
    void append(std::string_view bytes) {
      std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
      used_ += bytes.size();
    }
    void append(const Glyph& glyph) {
      std::memcpy(room(glyph.bytes.size()), glyph.bytes.data(), glyph.bytes.size());
      used_ += glyph.size;
    }

   private:
    char* room(std::size_t n) {
      if (buffer_.size() - used_ < n) grow(n);
      return buffer_.data() + used_;
    }
    void grow(std::size_t n);
    std::string buffer_;
    std::size_t used_ = 0;
  } out_;
  int columns_ = 0;
  int lines_ = 0;
  // What the last frame was made from: its cells and marks, its border, and whether the screen
  // was shown (not the size notice), with the margin as it was then.
  ScreenImage last_image_{};
  bool drawn_ = false;
  bool notice_drawn_ = false;  // the size notice shows, for this size of terminal
  Margin margin_;
  std::vector<TermCell> row_;  // a row of the terminal, as a whole draw wants it
  std::vector<TermCell> shown_;
  std::vector<std::uint8_t> known_;  // whether shown_ holds what the terminal shows, per cell
  std::optional<Pen> pen_;           // the terminal's current attributes, when known
  std::optional<bool> alternate_;
  std::optional<int> cursor_row_;
  int cursor_column_ = 0;
  std::optional<bool> cursor_shown_;
};

}  // namespace slope::platform::terminal
