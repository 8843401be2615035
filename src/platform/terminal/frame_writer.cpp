// SPDX-License-Identifier: MIT
#include "terminal/frame_writer.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "charset/cp437.hpp"
#include "charset/utf8.hpp"
#include "colours.hpp"

namespace slope::platform::terminal {

namespace {

// The pair brackets a frame's bytes, so that a terminal with mode 2026 shows them in one step
// rather than half drawn.
constexpr std::string_view kBeginSynchronized = "\x1b[?2026h";
constexpr std::string_view kEndSynchronized = "\x1b[?2026l";

// The colours around and outside the screen.
constexpr int kOutsideVga = 0;
constexpr std::uint8_t kNoticeAttribute = 0x07;

std::uint8_t colour_number(const TerminalColour& colour) {
  return static_cast<std::uint8_t>(colour.number);
}

bool is_digit_or_separator(char c) {
  return (c >= '0' && c <= '9') || c == ';';
}

// The margin's UTF-8 text as the screen's characters; one it has not, as a question mark.
std::string cp437_text(std::string_view utf8) {
  // Each code point gives exactly one byte, so the text's size is also its width in columns, which
  // compose_row counts on. The loop moves by the decoded length and relies on that being at least
  // 1.
  std::string text;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto c = charset::decode_utf8(utf8, at);
    at += c.length;
    text += static_cast<char>(charset::cp437_from_unicode(c.code_point).value_or('?'));
  }
  return text;
}

}  // namespace

// On 100x30 the screen is framed with top 2 and left 10; on 80x24 it has 24 rows and no frame, at
// 0, 0. A frame needs 27 lines and 82 columns, so top and left are then at least 1 and the
// border's row and column before them exist.
Layout layout_for(int columns, int lines) {
  Layout layout;
  layout.fits = columns >= kColumns && lines >= kFewestLines;
  if (!layout.fits) return layout;
  layout.rows = std::min(lines, kRows);
  layout.framed = columns >= kColumns + 2 && lines >= layout.rows + 2;
  if (layout.framed) {
    layout.top = (lines - layout.rows) / 2;
    layout.left = (columns - kColumns) / 2;
  }
  return layout;
}

std::vector<std::string> size_notice(int columns, int lines) {
  return {"Slope needs a terminal of at least " + std::to_string(kColumns) + "x" +
              std::to_string(kFewestLines) + ".",
          "This one is " + std::to_string(columns) + "x" + std::to_string(lines) + ".",
          "Make it larger to play, or press Q to quit."};
}

// Parameters gather in `params` until some other byte ends the run. An escape sequence that does
// not end in 'm' is copied byte by byte, so \e[31m\e[44mX becomes \e[31;44mX, while \e[31m\e[K
// stays as it was.
std::string merge_attribute_sequences(const std::string& sequences) {
  std::string out;
  std::string params;
  bool pending = false;
  auto flush = [&] {
    if (pending) out += "\x1b[" + params + "m";
    params.clear();
    pending = false;
  };
  std::size_t i = 0;
  while (i < sequences.size()) {
    if (sequences.compare(i, 2, "\x1b[") == 0) {
      std::size_t j = i + 2;
      while (j < sequences.size() && is_digit_or_separator(sequences[j])) ++j;
      if (j < sequences.size() && sequences[j] == 'm') {
        std::string these = sequences.substr(i + 2, j - i - 2);
        if (these.empty()) these.push_back('0');  // not = "0": GCC 12 warns of a false overlap
        if (pending) params += ';';
        params += these;
        pending = true;
        i = j + 1;
        continue;
      }
    }
    // The gathered attributes go out before this byte, or it would be written in the old ones.
    flush();
    out += sequences[i];
    ++i;
  }
  flush();
  return out;
}

// The buffer's size is its capacity and `used_` the real length. Doubling keeps the number of
// reallocations low; each may move the bytes, so a view from text() does not outlive a later
// append.
void FrameWriter::Output::grow(std::size_t n) {
  buffer_.resize(std::max(2 * buffer_.size(), used_ + n));
}

FrameWriter::FrameWriter(TerminalCaps caps) : caps_(std::move(caps)) {
  for (int code = 0; code < 256; ++code) {
    Glyph g;
    const auto c = static_cast<std::uint8_t>(code);
    if (caps_.utf8) {
      // The glyph array has four bytes, which is the longest a single UTF-8 character can be.
      const std::string bytes = utf8_glyph(c);
      std::copy(bytes.begin(), bytes.end(), g.bytes.begin());
      g.size = static_cast<std::uint8_t>(bytes.size());
    } else {
      const FallbackGlyph fallback = fallback_glyph(c);
      g.bytes[0] = fallback.ascii;
      g.size = 1;
      if (fallback.line != LineGlyph::none) {
        const LineChar& line = caps_.line_chars[static_cast<std::size_t>(fallback.line)];
        g.bytes[0] = line.byte;
        g.alternate = line.alternate;
      }
    }
    glyphs_[code] = g;
  }
  for (int attribute = 0; attribute < 256; ++attribute) {
    const auto a = static_cast<std::uint8_t>(attribute);
    const TerminalColour fg = foreground_colour(foreground_of(a), caps_.colours);
    const TerminalColour bg = background_colour(background_of(a), caps_.colours);
    pens_[attribute] = {colour_number(fg), colour_number(bg), fg.bold, blinking(a)};
  }
  // A blank shows no foreground, so all blank pens share one grey: going from one to another then
  // changes only the background.
  const TerminalColour grey = foreground_colour(7, caps_.colours);
  for (int vga = 0; vga < 16; ++vga) {
    blank_pens_[vga] = {colour_number(grey), colour_number(background_colour(vga, caps_.colours)),
                        false, false};
  }
}

void FrameWriter::set_margin(const Margin& margin) {
  // An equal margin leaves `drawn_` set, so calling this before each frame costs no redraw.
  if (margin == margin_) return;
  margin_ = margin;
  drawn_ = false;  // the same image makes another frame now
}

// An empty optional means unknown, and nothing is skipped on the strength of it. `shown_` keeps
// its old cells, since `known_` decides whether they count. The kept glyphs, colours and moves
// stay, as they depend on the terminal's capabilities and not on its contents.
void FrameWriter::invalidate() {
  drawn_ = false;
  notice_drawn_ = false;
  std::fill(known_.begin(), known_.end(), std::uint8_t{0});
  pen_.reset();
  alternate_.reset();
  cursor_row_.reset();
  cursor_shown_.reset();
}

FrameWriter::Pen FrameWriter::blank_pen(int vga_background) const {
  return blank_pens_[vga_background & 0x0F];
}

// The row is painted in layers, each over the last: outside, border, screen, then the margin's
// texts. Nothing is sent from here; put() compares the result with what the terminal shows.
void FrameWriter::compose_row(const ScreenImage& image, const Layout& layout, const Texts& texts,
                              int row) {
  const TermCell outside{glyphs_[' '], blank_pen(kOutsideVga)};
  std::fill(row_.begin(), row_.end(), outside);
  const int columns = columns_;
  if (!layout.fits) {
    const int n = row - texts.notice_top;
    if (n < 0 || n >= static_cast<int>(texts.notice.size())) return;
    const Pen pen = pens_[kNoticeAttribute];
    const std::string& text = texts.notice[static_cast<std::size_t>(n)];
    // A line of 43 characters on 63 columns starts at column 10. On 40 columns the start would be
    // negative, so it becomes 0 and the loop cuts the text at the right edge.
    const int start = std::max(0, (columns - static_cast<int>(text.size())) / 2);
    for (std::size_t i = 0; i < text.size() && start + static_cast<int>(i) < columns; ++i) {
      row_[static_cast<std::size_t>(start) + i] = {glyphs_[static_cast<std::uint8_t>(text[i])],
                                                   pen};
    }
    return;
  }
  if (layout.framed && row >= layout.top - 1 && row <= layout.top + layout.rows) {
    const TermCell border{glyphs_[' '], blank_pen(image.border & 0x0F)};
    for (int c = layout.left - 1; c <= layout.left + kColumns; ++c) {
      row_[static_cast<std::size_t>(c)] = border;
    }
  }
  const int r = row - layout.top;
  if (r >= 0 && r < layout.rows) {
    for (int c = 0; c < kColumns; ++c) {
      row_[static_cast<std::size_t>(layout.left + c)] = cell_for(image.at(r + 1, c + 1));
    }
  }
  if (!layout.framed || row != layout.top + layout.rows) return;
  // The margin, in the frame's bottom row under the screen: black on a light border, bright
  // white on a dark one. Its message comes first; the best score yields to it where both do not
  // fit.
  const int border = image.border & 0x0F;
  // Colours 1 to 6 and 8 count as dark along with 0, so a border of 8 gets white ink and one of 9
  // gets black.
  const bool light = border == 7 || border >= 9;
  const TerminalColour ink = foreground_colour(light ? 0 : 15, caps_.colours);
  Pen pen = blank_pen(border);
  pen.foreground = colour_number(ink);
  pen.bold = ink.bold;
  const auto put_text = [&](const std::string& text, int start) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int column = start + static_cast<int>(i);
      if (column >= columns) break;
      row_[static_cast<std::size_t>(column)] = {glyphs_[static_cast<std::uint8_t>(text[i])], pen};
    }
  };
  const int message_end = layout.left + static_cast<int>(texts.message.size());
  const int best_start = layout.left + kColumns - static_cast<int>(texts.best.size());
  put_text(texts.message, layout.left);
  // The strict comparison keeps at least one blank between the texts. With left 10, a message of
  // 50 ends at column 60: a best score of 29 characters starts at 61 and is shown, one of 30
  // starts at 60 and is left out.
  if (texts.message.empty() || message_end < best_start) put_text(texts.best, best_start);
}

// The pen's four bytes are taken as one number, so the upper half of the result is zero and
// pen_change can put another pen there. The key is only used in memory, so its byte order does not
// matter.
std::uint64_t FrameWriter::pen_key(const Pen& pen) {
  std::uint32_t key = 0;
  std::memcpy(&key, &pen, sizeof(Pen));
  return key;
}

const FrameWriter::PenChange& FrameWriter::pen_change(const Pen& pen) {
  // No pen has this key: its bold byte would be 0xFF.
  constexpr std::uint64_t kUnknown = 0xFFFF'FFFF;
  // The old pen is in the high half and the new one in the low half, so A to B and B to A are
  // separate entries.
  const std::uint64_t key = (pen_ ? pen_key(*pen_) : kUnknown) << 32 | pen_key(pen);
  // The top six bits of the product give a slot from 0 to 63. An unused slot's key is all ones,
  // which no real key equals, so its null pointer is never followed.
  RecentChange& recent = recent_changes_[(key * 0x9E37'79B9'7F4A'7C15) >> 58];
  if (recent.key == key) return *recent.change;
  recent.key = key;
  if (const auto found = pen_changes_.find(key); found != pen_changes_.end()) {
    recent.change = &found->second;
    return found->second;
  }
  // The first time this change is made: put together from each colour's sequence.
  PenChange change;
  std::string s;
  // Bold and blink are only ever switched off by clearing everything, and that loses the colours
  // too. Going from bold to plain therefore sends the clear and both colours, even if neither
  // colour changed. An unknown pen is treated the same way.
  if (!pen_ || (pen_->bold && !pen.bold) || (pen_->blink && !pen.blink)) {
    s += caps_.clear_attributes;
    change.clears = true;
    if (pen.bold) s += caps_.bold;
    if (pen.blink) s += caps_.blink;
    s += colour_sequence(true, pen.foreground);
    s += colour_sequence(false, pen.background);
  } else {
    if (pen.bold && !pen_->bold) s += caps_.bold;
    if (pen.blink && !pen_->blink) s += caps_.blink;
    if (pen.foreground != pen_->foreground) s += colour_sequence(true, pen.foreground);
    if (pen.background != pen_->background) s += colour_sequence(false, pen.background);
  }
  change.bytes = merge_attribute_sequences(s);
  // The map's entries stay where they are as it grows.
  recent.change = &pen_changes_.emplace(key, std::move(change)).first->second;
  return *recent.change;
}

// Foregrounds take entries 0 to 255 and backgrounds 256 to 511. The view points into
// `colour_bytes_`, which the next new colour may move, so the caller must copy it before asking
// for another. The entries hold offsets, which stay right when that happens.
std::string_view FrameWriter::colour_sequence(bool foreground, int colour) {
  const auto n = static_cast<std::size_t>(colour & 0xFF);
  MadeColour& made = made_colours_[(foreground ? 0 : 256) + n];
  if (!made.made) {
    const auto& make = foreground ? caps_.foreground_to : caps_.background_to;
    // A terminal without this function gets an empty sequence, which is kept as made like any
    // other.
    const std::string sequence = make ? make(static_cast<int>(n)) : std::string();
    made = {static_cast<std::uint32_t>(colour_bytes_.size()),
            static_cast<std::uint16_t>(std::min<std::size_t>(sequence.size(), UINT16_MAX)), true};
    colour_bytes_.append(sequence, 0, made.size);
  }
  return std::string_view(colour_bytes_).substr(made.offset, made.size);
}

void FrameWriter::emit_pen(const Pen& pen) {
  if (pen_ && *pen_ == pen) return;
  const PenChange& change = pen_change(pen);
  out_.append(change.bytes);
  if (change.clears)
    alternate_.reset();  // some terminals leave the alternate set with the attributes
  pen_ = pen;
}

void FrameWriter::emit_glyph(const Glyph& glyph) {
  if (!alternate_ || *alternate_ != glyph.alternate) {
    // `alternate_` is tested here for being known, not for being on. A plain glyph with the set
    // unknown sends nothing and the main set is assumed; the off sequence goes out only after a
    // glyph known to have switched the set on.
    if (glyph.alternate || alternate_) {
      out_.append(glyph.alternate ? caps_.alternate_set_on : caps_.alternate_set_off);
    }
    alternate_ = glyph.alternate;
  }
  out_.append(glyph);
  ++cursor_column_;
  // At the last column the cursor's place depends on the terminal's wrap rule.
  if (cursor_column_ >= columns_) cursor_row_.reset();
}

// On 100x30 the area starts at row 1, column 9 and is 82 by 27, or 2214 cells. When the layout
// does not fit, the area is empty and every move takes the slow way.
void FrameWriter::set_moves_area(const Layout& layout) {
  moves_area_ = {};
  // A terminal too small shows the notice, whose few moves are made as they are needed.
  if (layout.fits) {
    const int margin = layout.framed ? 1 : 0;
    moves_area_.top = layout.top - margin;
    moves_area_.left = layout.left - margin;
    moves_area_.height = std::min(lines_ - moves_area_.top, layout.rows + 2 * margin);
    moves_area_.width = std::min(columns_ - moves_area_.left, kColumns + 2 * margin);
  }
  const auto cells = static_cast<std::size_t>(moves_area_.width * moves_area_.height);
  // The moves are left uninitialised to avoid writing the whole table; only the flags are cleared.
  moves_ = std::make_unique_for_overwrite<Move[]>(cells);
  moves_begun_.assign(cells, 0);
  rights_.assign(static_cast<std::size_t>(moves_area_.width), kMoveNotMade);
}

namespace {

// The bytes of a move kept in `move`, making them with `make` the first time; `slow` keeps a
// move too long to keep.
template <typename Move, typename Make>
std::string_view kept_move(Move& move, std::string& slow, Make make) {
  // A sequence of over 15 bytes leaves the entry marked as not made, so it is made again each
  // time. The view then points into `slow` and lasts only until `slow` is next written.
  if (move.size == Move::kNotMade) {
    slow = make();
    if (slow.size() > move.bytes.size()) return slow;
    std::copy(slow.begin(), slow.end(), move.bytes.begin());
    move.size = static_cast<std::uint8_t>(slow.size());
  }
  return {move.bytes.data(), move.size};
}

}  // namespace

std::string_view FrameWriter::move_to(int row, int column) {
  const int r = row - moves_area_.top;
  const int c = column - moves_area_.left;
  if (r >= 0 && r < moves_area_.height && c >= 0 && c < moves_area_.width) {
    const auto i = static_cast<std::size_t>(c * moves_area_.height + r);
    // Until its flag is set the entry holds no value, so it must be marked as not made before
    // kept_move reads its size.
    if (!moves_begun_[i]) {
      moves_[i] = kMoveNotMade;
      moves_begun_[i] = 1;
    }
    return kept_move(moves_[i], slow_move_, [&] { return caps_.move_to(row, column); });
  }
  slow_move_ = caps_.move_to(row, column);
  return slow_move_;
}

bool FrameWriter::rewrite_or_move_right(int row, int column, std::size_t move_size) {
  const auto n = static_cast<std::size_t>(column - cursor_column_);
  std::string_view right;
  if (caps_.move_right && n <= rights_.size()) {
    right = kept_move(rights_[n - 1], slow_move_,
                      [&] { return caps_.move_right(static_cast<int>(n)); });
  }
  // This is the price to beat. Over a gap of three one-byte cells, rewriting costs 3 bytes where
  // \e[5;12H costs 7.
  const std::size_t best = right.empty() ? move_size : std::min(move_size, right.size());
  // Writing the cells in between again is cheaper still when they need no colour change.
  if (pen_ && alternate_) {
    const std::size_t first = static_cast<std::size_t>(row) * columns_ + cursor_column_;
    std::size_t size = 0;
    bool can = true;
    for (std::size_t i = first; i < first + n && can; ++i) {
      const TermCell& cell = shown_[i];
      size += cell.glyph.size;
      // A cell may be rewritten only if its content is known and it needs neither another pen nor
      // another character set. The running size stops the search as soon as it costs more than the
      // best move.
      can = known_[i] && cell.pen == *pen_ && cell.glyph.alternate == *alternate_ && size <= best;
    }
    if (can) {
      for (std::size_t i = first; i < first + n; ++i) out_.append(shown_[i].glyph);
      cursor_column_ = column;
      return true;
    }
  }
  if (right.empty() || right.size() >= move_size) return false;
  out_.append(right);
  cursor_column_ = column;
  return true;
}

void FrameWriter::emit_move(int row, int column) {
  if (cursor_row_ && *cursor_row_ == row) {
    if (cursor_column_ == column) return;
    // Only the size is passed on: the move's bytes may be in `slow_move_`, which the move right
    // can overwrite. If neither cheaper way is taken, move_to is asked again below.
    if (column > cursor_column_ &&
        rewrite_or_move_right(row, column, move_to(row, column).size())) {
      return;
    }
  }
  out_.append(move_to(row, column));
  cursor_row_ = row;
  cursor_column_ = column;
}

void FrameWriter::put(int row, int column, const TermCell& wanted) {
  const std::size_t i = static_cast<std::size_t>(row) * columns_ + column;
  if (known_[i] && shown_[i] == wanted) return;
  // An unknown row, pen or set compares unequal to any value, so this short way is taken only when
  // all three are known.
  if (cursor_row_ == row && cursor_column_ == column && column + 1 < columns_ &&
      pen_ == wanted.pen && alternate_ == wanted.glyph.alternate) {
    // Most cells follow the last one written in its pen and set: only their bytes go out. A
    // row's last cell, whose write may wrap, goes the long way.
    out_.append(wanted.glyph);
    ++cursor_column_;
  } else {
    // Without deferred wrap, the last cell of the terminal would scroll it.
    if (!caps_.deferred_wrap && row == lines_ - 1 && column == columns_ - 1) return;
    // The order matters. The move may rewrite cells in the current pen, so it comes before the pen
    // changes; the pen change may make the character set unknown, so it comes before the glyph.
    emit_move(row, column);
    emit_pen(wanted.pen);
    emit_glyph(wanted.glyph);
  }
  shown_[i] = wanted;
  known_[i] = 1;
}

// Every cell is composed, but put() still skips those known to be right, so after a change of
// margin or border only the cells that differ are sent.
void FrameWriter::draw_whole(const ScreenImage& image) {
  const Layout layout = layout_for(columns_, lines_);
  Texts texts;
  if (!layout.fits) {
    texts.notice = size_notice(columns_, lines_);
    texts.notice_top = std::max(0, (lines_ - static_cast<int>(texts.notice.size())) / 2);
  } else if (layout.framed) {
    texts.message = cp437_text(margin_.message());
    texts.best = cp437_text(margin_.best);
  }
  // A row at a time: the cells of the whole terminal at once would be more memory to touch than
  // the frame's bytes.
  row_.resize(static_cast<std::size_t>(columns_));
  for (int r = 0; r < lines_; ++r) {
    compose_row(image, layout, texts, r);
    for (int c = 0; c < columns_; ++c) put(r, c, row_[static_cast<std::size_t>(c)]);
  }
}

// This relies on an earlier whole draw at this size having filled `last_image_`, which is then
// brought up to date cell by cell as the changes are sent.
void FrameWriter::draw_changed_rows(const ScreenImage& image, const Layout& layout) {
  for (int r = 0; r < layout.rows; ++r) {
    const auto row = static_cast<std::size_t>(r);
    if (image.row_marks[row] == last_image_.row_marks[row]) continue;
    last_image_.row_marks[row] = image.row_marks[row];
    const Cell* now = image.cells.data() + row * kColumns;
    Cell* was = last_image_.cells.data() + row * kColumns;
    // Four cells at a time, and within four only those whose bits differ: most of a changed
    // row is as it was.
    constexpr int kStep = sizeof(std::uint64_t) / sizeof(Cell);
    constexpr int kCellBits = 8 * sizeof(Cell);
    static_assert(kColumns % kStep == 0 && sizeof(Cell) == 2);
    for (int c = 0; c < kColumns; c += kStep) {
      std::uint64_t a = 0;
      std::uint64_t b = 0;
      std::memcpy(&a, now + c, sizeof a);
      std::memcpy(&b, was + c, sizeof b);
      for (std::uint64_t differ = a ^ b; differ != 0;) {
        // The lowest differing bit names the cell: bit 32 divided by 16 gives the third of the
        // four, and the mask then clears bits 32 to 47. This counts on the first cell lying in the
        // lowest bits, as on a little-endian machine.
        const int k = c + std::countr_zero(differ) / kCellBits;
        differ &= ~(std::uint64_t{0xFFFF} << ((k - c) * kCellBits));
        was[k] = now[k];
        put(layout.top + r, layout.left + k, cell_for(now[k]));
      }
    }
  }
}

std::string_view FrameWriter::frame(const ScreenImage& image, int columns, int lines) {
  out_.clear();
  if (columns <= 0 || lines <= 0) return out_.text();
  const Layout layout = layout_for(columns, lines);
  // A new size makes all cells unknown. The new sizes are stored first because set_moves_area
  // reads them.
  if (columns != columns_ || lines != lines_) {
    columns_ = columns;
    lines_ = lines;
    const auto cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(lines);
    shown_.assign(cells, {});
    known_.assign(cells, 0);
    invalidate();
    set_moves_area(layout);
  }
  if (caps_.synchronized_output) out_.append(kBeginSynchronized);
  // The size after the opening sequence is kept, so that a frame which adds nothing more can be
  // told apart below and returned empty.
  const std::size_t body = out_.size();

  if (!layout.fits) {
    // The notice does not depend on the image: it is drawn once for each size.
    if (!notice_drawn_) draw_whole(image);
    notice_drawn_ = true;
    drawn_ = false;
  } else if (!drawn_ || image.border != last_image_.border) {
    draw_whole(image);
    // The copy is what the next frame's rows, marks and border are compared with.
    last_image_ = image;
    drawn_ = true;
    notice_drawn_ = false;
  } else {
    draw_changed_rows(image, layout);
  }

  // A cursor on a row left off is not shown.
  const bool show = layout.fits && image.cursor_visible && image.cursor_row <= layout.rows;
  // The image counts rows and columns from 1, the terminal from 0. The move comes last, after all
  // cells are drawn, and before the cursor is shown, so that it does not appear at its old place.
  if (show) {
    const int row = layout.top + image.cursor_row - 1;
    const int column = layout.left + image.cursor_column - 1;
    emit_move(row, column);
  }
  // After invalidate() the state is unknown and differs from both values, so show or hide is sent
  // again.
  if (cursor_shown_ != show) {
    out_.append(show ? caps_.show_cursor : caps_.hide_cursor);
    cursor_shown_ = show;
  }
  if (out_.size() == body) {
    out_.clear();
  } else if (caps_.synchronized_output) {
    out_.append(kEndSynchronized);
  }
  return out_.text();
}

}  // namespace slope::platform::terminal
