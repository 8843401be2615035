// SPDX-License-Identifier: MIT
#include "terminal/frame_writer.hpp"

#include <algorithm>
#include <utility>

#include "charset/cp437.hpp"
#include "charset/utf8.hpp"
#include "colours.hpp"

namespace slope::platform::terminal {

namespace {

constexpr std::string_view kBeginSynchronized = "\x1b[?2026h";
constexpr std::string_view kEndSynchronized = "\x1b[?2026l";

// The colours around and outside the screen.
constexpr int kOutsideVga = 0;
constexpr std::uint8_t kNoticeAttribute = 0x07;

bool is_digit_or_separator(char c) {
  return (c >= '0' && c <= '9') || c == ';';
}

// The margin's UTF-8 text as the screen's characters; one it has not, as a question mark.
std::string cp437_text(std::string_view utf8) {
  std::string text;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto c = charset::decode_utf8(utf8, at);
    at += c.length;
    text += static_cast<char>(charset::cp437_from_unicode(c.code_point).value_or('?'));
  }
  return text;
}

}  // namespace

Layout layout_for(int columns, int lines) {
  Layout layout;
  layout.fits = columns >= kColumns && lines >= kRows;
  layout.framed = columns >= kColumns + 2 && lines >= kRows + 2;
  if (layout.framed) {
    layout.top = (lines - kRows) / 2;
    layout.left = (columns - kColumns) / 2;
  }
  return layout;
}

std::vector<std::string> size_notice(int columns, int lines) {
  return {"Slope needs a terminal of at least 80x25.",
          "This one is " + std::to_string(columns) + "x" + std::to_string(lines) + ".",
          "Make it larger to play, or press Q to quit."};
}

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
    flush();
    out += sequences[i];
    ++i;
  }
  flush();
  return out;
}

FrameWriter::FrameWriter(TerminalCaps caps) : caps_(std::move(caps)) {
  for (int code = 0; code < 256; ++code) {
    Glyph g;
    const auto c = static_cast<std::uint8_t>(code);
    if (caps_.utf8) {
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
    pens_[attribute] = {fg.number, bg.number, fg.bold, blinking(a)};
  }
  const TerminalColour grey = foreground_colour(7, caps_.colours);
  for (int vga = 0; vga < 16; ++vga) {
    blank_pens_[vga] = {grey.number, background_colour(vga, caps_.colours).number, false, false};
  }
}

void FrameWriter::set_margin(const Margin& margin) {
  if (margin == margin_) return;
  margin_ = margin;
  last_image_.reset();  // the same image makes another frame now
}

void FrameWriter::invalidate() {
  last_image_.reset();
  std::fill(known_.begin(), known_.end(), false);
  pen_.reset();
  alternate_.reset();
  cursor_row_.reset();
  cursor_shown_.reset();
}

FrameWriter::Glyph FrameWriter::glyph_for(std::uint8_t code) const {
  return glyphs_[code];
}

FrameWriter::Pen FrameWriter::pen_for(std::uint8_t attribute) const {
  return pens_[attribute];
}

FrameWriter::Pen FrameWriter::blank_pen(int vga_background) const {
  return blank_pens_[vga_background & 0x0F];
}

void FrameWriter::compose(const ScreenImage& image, int columns, int lines) {
  const Layout layout = layout_for(columns, lines);
  const TermCell outside{glyph_for(' '), blank_pen(kOutsideVga)};
  std::fill(wanted_.begin(), wanted_.end(), outside);
  auto at = [&](int row, int column) -> TermCell& { return wanted_[row * columns + column]; };

  if (!layout.fits) {
    const auto notice = size_notice(columns, lines);
    const int first = std::max(0, (lines - static_cast<int>(notice.size())) / 2);
    const Pen pen = pen_for(kNoticeAttribute);
    for (std::size_t n = 0; n < notice.size(); ++n) {
      const int row = first + static_cast<int>(n);
      if (row >= lines) break;
      const std::string& text = notice[n];
      const int start = std::max(0, (columns - static_cast<int>(text.size())) / 2);
      for (std::size_t i = 0; i < text.size() && start + static_cast<int>(i) < columns; ++i) {
        at(row, start + static_cast<int>(i)) = {glyph_for(static_cast<std::uint8_t>(text[i])), pen};
      }
    }
    return;
  }
  if (layout.framed) {
    const TermCell border{glyph_for(' '), blank_pen(image.border & 0x0F)};
    for (int r = layout.top - 1; r <= layout.top + kRows; ++r) {
      for (int c = layout.left - 1; c <= layout.left + kColumns; ++c) at(r, c) = border;
    }
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const Cell& cell = image.at(r + 1, c + 1);
      at(layout.top + r, layout.left + c) = {glyph_for(cell.character), pen_for(cell.attribute)};
    }
  }
  if (!layout.framed) return;
  // The margin, in the frame's bottom row under the screen: black on a light border, bright
  // white on a dark one. Its message comes first; the best score yields to it where both do not
  // fit.
  const int border = image.border & 0x0F;
  const bool light = border == 7 || border >= 9;
  const TerminalColour ink = foreground_colour(light ? 0 : 15, caps_.colours);
  Pen pen = blank_pen(border);
  pen.foreground = ink.number;
  pen.bold = ink.bold;
  const int row = layout.top + kRows;
  const auto put = [&](const std::string& text, int start) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int column = start + static_cast<int>(i);
      if (column >= columns) break;
      at(row, column) = {glyph_for(static_cast<std::uint8_t>(text[i])), pen};
    }
  };
  const std::string message = cp437_text(margin_.message());
  const std::string best = cp437_text(margin_.best);
  const int message_end = layout.left + static_cast<int>(message.size());
  const int best_start = layout.left + kColumns - static_cast<int>(best.size());
  put(message, layout.left);
  if (message.empty() || message_end < best_start) put(best, best_start);
}

void FrameWriter::emit_pen(std::string& out, const Pen& pen) {
  if (pen_ && *pen_ == pen) return;
  std::string s;
  if (!pen_ || (pen_->bold && !pen.bold) || (pen_->blink && !pen.blink)) {
    s += caps_.clear_attributes;
    alternate_.reset();  // some terminals leave the alternate set with the attributes
    if (pen.bold) s += caps_.bold;
    if (pen.blink) s += caps_.blink;
    if (caps_.foreground_to) s += caps_.foreground_to(pen.foreground);
    if (caps_.background_to) s += caps_.background_to(pen.background);
  } else {
    if (pen.bold && !pen_->bold) s += caps_.bold;
    if (pen.blink && !pen_->blink) s += caps_.blink;
    if (pen.foreground != pen_->foreground && caps_.foreground_to) {
      s += caps_.foreground_to(pen.foreground);
    }
    if (pen.background != pen_->background && caps_.background_to) {
      s += caps_.background_to(pen.background);
    }
  }
  out += merge_attribute_sequences(s);
  pen_ = pen;
}

void FrameWriter::emit_glyph(std::string& out, const Glyph& glyph) {
  if (!alternate_ || *alternate_ != glyph.alternate) {
    if (glyph.alternate || alternate_) {
      out += glyph.alternate ? caps_.alternate_set_on : caps_.alternate_set_off;
    }
    alternate_ = glyph.alternate;
  }
  out.append(glyph.bytes.data(), glyph.size);
  ++cursor_column_;
  // At the last column the cursor's place depends on the terminal's wrap rule.
  if (cursor_column_ >= columns_) cursor_row_.reset();
}

void FrameWriter::emit_move(std::string& out, int row, int column) {
  if (cursor_row_ && *cursor_row_ == row && cursor_column_ == column) return;
  std::string best = caps_.move_to(row, column);
  if (cursor_row_ && *cursor_row_ == row && column > cursor_column_) {
    if (caps_.move_right) {
      std::string right = caps_.move_right(column - cursor_column_);
      if (!right.empty() && right.size() < best.size()) best = std::move(right);
    }
    // Writing the cells in between again is cheaper still when they need no colour change.
    std::string again;
    bool can = true;
    for (int c = cursor_column_; c < column && can; ++c) {
      const TermCell& cell = wanted_[row * columns_ + c];
      can = pen_ && cell.pen == *pen_ && alternate_ && cell.glyph.alternate == *alternate_;
      again.append(cell.glyph.bytes.data(), cell.glyph.size);
    }
    if (can && again.size() <= best.size()) best = std::move(again);
  }
  out += best;
  cursor_row_ = row;
  cursor_column_ = column;
}

std::string FrameWriter::frame(const ScreenImage& image, int columns, int lines) {
  if (columns <= 0 || lines <= 0) return {};
  if (columns != columns_ || lines != lines_) {
    columns_ = columns;
    lines_ = lines;
    const auto cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(lines);
    wanted_.assign(cells, {});
    shown_.assign(cells, {});
    known_.assign(cells, false);
    invalidate();
  }
  // A waiting game presents the same image many times a second: that costs one comparison.
  if (last_image_ && *last_image_ == image) return {};
  last_image_ = image;
  compose(image, columns, lines);

  std::string out;
  for (int r = 0; r < lines; ++r) {
    for (int c = 0; c < columns; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * columns + c;
      if (known_[i] && shown_[i] == wanted_[i]) continue;
      // Without deferred wrap, the last cell of the terminal would scroll it.
      if (!caps_.deferred_wrap && r == lines - 1 && c == columns - 1) continue;
      emit_move(out, r, c);
      emit_pen(out, wanted_[i].pen);
      emit_glyph(out, wanted_[i].glyph);
      shown_[i] = wanted_[i];
      known_[i] = true;
    }
  }

  const Layout layout = layout_for(columns, lines);
  const bool show = layout.fits && image.cursor_visible;
  if (show) {
    const int row = layout.top + image.cursor_row - 1;
    const int column = layout.left + image.cursor_column - 1;
    emit_move(out, row, column);
  }
  if (cursor_shown_ != show) {
    out += show ? caps_.show_cursor : caps_.hide_cursor;
    cursor_shown_ = show;
  }
  if (out.empty()) return out;
  if (caps_.synchronized_output) {
    out.insert(0, kBeginSynchronized);
    out += kEndSynchronized;
  }
  return out;
}

}  // namespace slope::platform::terminal
