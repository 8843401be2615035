// SPDX-License-Identifier: MIT
#include "terminal/frame_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "charset/cp437.hpp"
#include "charset/utf8.hpp"
#include "colours.hpp"

namespace slope::platform::terminal {
namespace {

// The sequences are written out here, not looked up, because some tests compare the writer's
// output byte for byte and MiniTerminal below reads only this dialect.
TerminalCaps xterm_caps(bool utf8 = true, bool synchronized = false) {
  TerminalCaps caps;
  caps.colours = 256;
  caps.utf8 = utf8;
  caps.synchronized_output = synchronized;
  caps.clear_attributes = "\x1b[m";
  caps.bold = "\x1b[1m";
  caps.blink = "\x1b[5m";
  caps.hide_cursor = "\x1b[?25l";
  caps.show_cursor = "\x1b[?25h";
  caps.alternate_set_on = "\x0e";
  caps.alternate_set_off = "\x0f";
  // Callers count rows and columns from 0, the terminal from 1, so move_to(2, 4) sends "3;5".
  caps.move_to = [](int r, int c) {
    return "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
  };
  caps.move_right = [](int n) { return "\x1b[" + std::to_string(n) + "C"; };
  caps.foreground_to = [](int n) { return "\x1b[38;5;" + std::to_string(n) + "m"; };
  caps.background_to = [](int n) { return "\x1b[48;5;" + std::to_string(n) + "m"; };
  // Every line glyph becomes 'x' but the horizontal one, which becomes 'q', so a test can see that
  // the right entry was picked.
  for (auto& line : caps.line_chars) line = {'x', true};
  caps.line_chars[static_cast<std::size_t>(LineGlyph::horizontal)] = {'q', true};
  return caps;
}

// A terminal that understands just what xterm_caps() sends, with deferred wrap unless told
// otherwise, and keeping the alternate set over a clearing of the attributes unless told that it
// drops it (as some terminals do).
struct TerminalWays {
  bool deferred_wrap = true;
  bool clearing_drops_alternate = false;
};
class MiniTerminal {
 public:
  struct Cell {
    char32_t glyph = ' ';
    int foreground = -1;  // -1: never drawn
    int background = -1;
    bool blink = false;
    bool alternate = false;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  using Ways = TerminalWays;
  MiniTerminal(int columns, int lines, Ways ways = {})
      : columns_(columns), lines_(lines), cells_(columns * lines), ways_(ways) {}

  // Splits the bytes into escape commands, switches of the character set and UTF-8 characters.
  // Cursor, pen and set carry over between calls, but a sequence must be whole within one call. A
  // failed ASSERT leaves only this function, so the test that called it goes on unless it checks
  // for failures itself.
  void feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "unknown escape at " << i;
        std::size_t j = i + 2;
        const bool private_mode = bytes[j] == '?';
        if (private_mode) ++j;
        // Starts with one zero, so a command without numbers reads as 0: "ESC [ m" is a reset.
        // "38;5;227" becomes 38, 5, 227.
        std::vector<int> params{0};
        for (; j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';'); ++j) {
          if (bytes[j] == ';') {
            params.push_back(0);
          } else {
            params.back() = params.back() * 10 + (bytes[j] - '0');
          }
        }
        ASSERT_LT(j, bytes.size());
        command(bytes[j], private_mode, params);
        i = j + 1;
      } else if (b == 0x0e || b == 0x0f) {
        alternate_ = b == 0x0e;
        ++i;
      } else {
        ASSERT_GE(b, 0x20) << "control byte " << int{b} << " at " << i;
        char32_t cp = b;
        std::size_t n = 1;
        // The lead byte tells the length and gives the top bits; each further byte adds six. E2 94
        // 80 gives 2, then 0x94, then 0x2500.
        if (b >= 0xF0) {
          cp = b & 0x07, n = 4;
        } else if (b >= 0xE0) {
          cp = b & 0x0F, n = 3;
        } else if (b >= 0xC0) {
          cp = b & 0x1F, n = 2;
        }
        for (std::size_t k = 1; k < n; ++k)
          cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        put(cp);
        i += n;
      }
    }
  }
  const Cell& at(int row, int column) const { return cells_[row * columns_ + column]; }
  bool cursor_shown() const { return cursor_shown_; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  int synchronized_depth() const { return synchronized_; }

 private:
  void command(char c, bool private_mode, const std::vector<int>& p) {
    if (private_mode) {
      if (p[0] == 25) cursor_shown_ = c == 'h';
      if (p[0] == 2026) synchronized_ += c == 'h' ? 1 : -1;
      return;
    }
    if (c == 'H') {
      row_ = p[0] - 1;
      column_ = p.size() > 1 ? p[1] - 1 : 0;
      pending_wrap_ = false;
      // A terminal keeps the cursor on its screen; a writer that moves past it has lost its way.
      if (row_ >= lines_ || column_ >= columns_) {
        ADD_FAILURE() << "a move to " << row_ + 1 << ";" << column_ + 1 << ", off the screen";
        row_ = std::min(row_, lines_ - 1);
        column_ = std::min(column_, columns_ - 1);
      }
    } else if (c == 'C') {
      column_ = std::min(columns_ - 1, column_ + std::max(1, p[0]));
      pending_wrap_ = false;
    } else if (c == 'm') {
      for (std::size_t k = 0; k < p.size(); ++k) {
        if (p[k] == 0) pen_ = {}, pen_.foreground = pen_.background = -1;
        if (p[k] == 0 && ways_.clearing_drops_alternate) alternate_ = false;
        if (p[k] == 5) pen_.blink = true;
        if ((p[k] == 38 || p[k] == 48) && k + 2 < p.size() && p[k + 1] == 5) {
          (p[k] == 38 ? pen_.foreground : pen_.background) = p[k + 2];
          k += 2;
        }
      }
    } else {
      FAIL() << "unexpected command " << c;
    }
  }
  void put(char32_t cp) {
    if (pending_wrap_) {
      pending_wrap_ = false;
      column_ = 0;
      if (++row_ >= lines_) FAIL() << "the terminal scrolled";
    }
    Cell cell = pen_;
    cell.glyph = cp;
    cell.alternate = alternate_;
    cells_[row_ * columns_ + column_] = cell;
    if (column_ < columns_ - 1) {
      ++column_;
    } else if (ways_.deferred_wrap) {
      pending_wrap_ = true;
    } else {
      column_ = 0;
      if (++row_ >= lines_) FAIL() << "the terminal scrolled";
    }
  }

  int columns_;
  int lines_;
  std::vector<Cell> cells_;
  Ways ways_;
  // What the next character is drawn with. Its colours begin as -1, so text sent before any colour
  // was chosen does not match an expected cell.
  Cell pen_{' ', -1, -1, false, false};
  int row_ = 0;
  int column_ = 0;
  bool pending_wrap_ = false;
  bool alternate_ = false;
  bool cursor_shown_ = true;
  int synchronized_ = 0;
};

// Works out from the image alone what the terminal should hold. Bits 0-3 of the attribute are the
// foreground, 4-6 the background and 7 the blink: 0x9E is colour 14 on colour 1, blinking. The
// alternate set is expected to be off, so this suits UTF-8 output only.
MiniTerminal::Cell expected_cell(const Cell& cell) {
  // Built once, since the search for the nearest colour would otherwise run twice for each cell of
  // each frame.
  static const auto kXterm = [] {
    std::array<int, 16> numbers{};
    for (int vga = 0; vga < 16; ++vga) numbers[vga] = nearest_xterm_256(kVgaPalette[vga]);
    return numbers;
  }();
  return {charset::kCp437ToUnicode[cell.character], kXterm[cell.attribute & 15],
          kXterm[(cell.attribute >> 4) & 7], (cell.attribute & 0x80) != 0, false};
}

void expect_shows(const MiniTerminal& term, const ScreenImage& image, int top = 0, int left = 0,
                  int rows = kRows) {
  // Counts every wrong cell but names only the first three, so a frame that is wrong throughout
  // does not flood the log.
  int wrong = 0;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      // Image cells count from 1 and terminal cells from 0; top and left are where the screen's
      // first cell lies on the terminal.
      if (!(term.at(top + r - 1, left + c - 1) == expected_cell(image.at(r, c))) && ++wrong <= 3) {
        ADD_FAILURE() << "cell at row " << r << ", column " << c;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Brings together what the writer treats differently: line characters, text, a wide area of
// another background, a blinking cell and a border colour that is not black.
ScreenImage game_like_image() {
  ScreenImage image;
  for (int r = 1; r <= kRows; ++r) {
    image.at(r, 1) = {0xB3, 0x07};
    for (int c = 30; c <= kColumns; ++c) image.at(r, c) = {' ', 0x70};
  }
  const std::string title = "SCORE";
  for (std::size_t i = 0; i < title.size(); ++i)
    image.at(1, 31 + static_cast<int>(i)) = {static_cast<std::uint8_t>(title[i]), 0x70};
  image.at(20, 20) = {'O', 0x03};
  image.at(5, 10) = {0xBA, 0x02};
  image.at(6, 12) = {'1', 0x9E};  // blinking yellow
  image.border = 7;
  return image;
}

// Up to eleven cells of the image, anywhere, to any character and attribute: a frame of play.
void change_at_random(ScreenImage& image, std::mt19937& random) {
  // Gives 0 to 11 changes, so some frames change nothing and a cell may be hit twice. Characters
  // run over all 256 codes, so those below 32 must arrive as glyphs, never as control bytes.
  const int changes = static_cast<int>(random() % 12);
  for (int k = 0; k < changes; ++k) {
    const int r = 1 + static_cast<int>(random() % kRows);
    const int c = 1 + static_cast<int>(random() % kColumns);
    image.at(r, c) = {static_cast<std::uint8_t>(random() % 256),
                      static_cast<std::uint8_t>(random() % 256)};
  }
}

TEST(FrameWriter, KeepsTheTerminalShowingEveryFrame) {
  FrameWriter writer(xterm_caps());
  MiniTerminal term(kColumns, kRows);
  ScreenImage image = game_like_image();
  term.feed(writer.frame(image, kColumns, kRows));
  expect_shows(term, image);
  EXPECT_FALSE(term.cursor_shown());

  // A fixed seed gives the same frames on every run, so a failure can be repeated.
  std::mt19937 random(1234);
  for (int frame = 0; frame < 200; ++frame) {
    change_at_random(image, random);
    term.feed(writer.frame(image, kColumns, kRows));
    // Stops at the first bad frame, since the terminal's state after it would make the later ones
    // fail too.
    if (::testing::Test::HasFailure()) return;
    expect_shows(term, image);
  }
}

// The pause notice is drawn over a copy of the screen: copies that went their own ways each
// show as they are, whichever is shown after the other.
TEST(FrameWriter, CopiesOfOneImageShowAsTheyAre) {
  FrameWriter writer(xterm_caps());
  MiniTerminal term(kColumns, kRows);
  ScreenImage screen = game_like_image();
  term.feed(writer.frame(screen, kColumns, kRows));
  for (int round = 0; round < 3; ++round) {
    ScreenImage paused = screen;
    // Covers row 12, columns 20 to 39, which lie across the change of background at column 30.
    for (int c = 20; c < 40; ++c) paused.at(12, c) = {'P', 0x4F};
    term.feed(writer.frame(paused, kColumns, kRows));
    expect_shows(term, paused);
    // The game goes on in its own image, in another row, and in the notice's only at times:
    // the notice's row must come back though the game has not written it since.
    screen.at(5 + round, 3) = {'*', 0x0E};
    if (round == 1) screen.at(12, 25) = {'t', 0x02};
    term.feed(writer.frame(screen, kColumns, kRows));
    expect_shows(term, screen);
  }
}

// A terminal of 24 lines shows rows 1-24 of every frame, cell for cell, and never the status bar
// below them: nothing is written past its last line, and a cursor there is not shown.
TEST(FrameWriter, TwentyFourLinesShowTheFirstTwentyFourRowsOfEveryFrame) {
  FrameWriter writer(xterm_caps());
  MiniTerminal term(kColumns, kFewestLines);
  ScreenImage image = game_like_image();
  // Had the writer sent this row, the 24-line terminal would report a move off the screen or a
  // scroll.
  image.at(kRows, 10) = {'#', 0x4F};  // on the status bar's row: never shown
  term.feed(writer.frame(image, kColumns, kFewestLines));
  expect_shows(term, image, 0, 0, kFewestLines);

  std::mt19937 random(4321);
  for (int frame = 0; frame < 200; ++frame) {
    change_at_random(image, random);
    term.feed(writer.frame(image, kColumns, kFewestLines));
    if (::testing::Test::HasFailure()) return;
    expect_shows(term, image, 0, 0, kFewestLines);
  }
  image.cursor_visible = true;
  image.cursor_row = kRows;
  image.cursor_column = 5;
  term.feed(writer.frame(image, kColumns, kFewestLines));
  EXPECT_FALSE(term.cursor_shown()) << "a cursor on the row left off";
  // Row 24 is the last one shown, so the same cursor one row higher must appear.
  image.cursor_row = kFewestLines;
  term.feed(writer.frame(image, kColumns, kFewestLines));
  EXPECT_TRUE(term.cursor_shown());
}

TEST(FrameWriter, WritesNothingWhenNothingChanged) {
  // Synchronized output is on, so this also shows that an unchanged frame leaves out the opening
  // and closing sequences.
  FrameWriter writer(xterm_caps(true, true));
  const ScreenImage image = game_like_image();
  EXPECT_FALSE(writer.frame(image, kColumns, kRows).empty());
  EXPECT_EQ(writer.frame(image, kColumns, kRows), "");
  EXPECT_EQ(writer.frame(image, kColumns, kRows), "");
}

TEST(FrameWriter, SendsOnlyTheChangedCellWithTheCheapestMove) {
  FrameWriter writer(xterm_caps());
  ScreenImage image;  // all blank, attribute 7
  writer.frame(image, kColumns, kRows);
  image.at(3, 5).character = 'X';
  // The first frame left the pen in the colours of a blank, so the move and the letter are enough.
  EXPECT_EQ(writer.frame(image, kColumns, kRows), "\x1b[3;5HX");
  // Cells close by on the row: the blanks in between are cheaper to write again than to skip.
  image.at(3, 7).character = 'Y';
  image.at(3, 9).character = 'Z';
  // The cursor stood at column 6, just after the X, so four characters fill columns 6 to 9 with no
  // move at all.
  EXPECT_EQ(writer.frame(image, kColumns, kRows), " Y Z");
  // Far apart: a move to the right.
  image.at(4, 1).character = 'a';
  image.at(4, 40).character = 'b';
  // After 'a' the cursor is at column 2, and 40 - 2 = 38 columns to the right is where 'b' goes.
  EXPECT_EQ(writer.frame(image, kColumns, kRows), "\x1b[4;1Ha\x1b[38Cb");
  // A new colour is one merged sequence.
  image.at(5, 1) = {'c', 0x1E};
  // Attribute 0x1E is foreground 14 and background 1, the xterm entries 227 and 19.
  EXPECT_EQ(writer.frame(image, kColumns, kRows), "\x1b[5;1H\x1b[38;5;227;48;5;19mc");
}

TEST(FrameWriter, SynchronizedOutputWrapsEachFrame) {
  FrameWriter writer(xterm_caps(true, true));
  ScreenImage image;
  writer.frame(image, kColumns, kRows);
  // A single changed cell, so that the whole output can be compared: open, move, letter, close.
  image.at(1, 1).character = 'A';
  const std::string out(writer.frame(image, kColumns, kRows));
  EXPECT_EQ(out, "\x1b[?2026h\x1b[1;1HA\x1b[?2026l");
}

TEST(FrameWriter, TheCursorShowsOnlyWhenTheImageSaysSo) {
  FrameWriter writer(xterm_caps());
  MiniTerminal term(kColumns, kRows);
  ScreenImage image;
  term.feed(writer.frame(image, kColumns, kRows));
  EXPECT_FALSE(term.cursor_shown());
  image.cursor_visible = true;
  image.cursor_row = 13;
  image.cursor_column = 63;
  term.feed(writer.frame(image, kColumns, kRows));
  EXPECT_TRUE(term.cursor_shown());
  // The image's row 13 and column 63 count from 1, the terminal's 12 and 62 from 0.
  EXPECT_EQ(term.cursor_row(), 12);
  EXPECT_EQ(term.cursor_column(), 62);
  image.at(13, 63).character = 'Y';
  image.cursor_column = 64;
  term.feed(writer.frame(image, kColumns, kRows));
  EXPECT_EQ(term.cursor_column(), 63);
  // A cursor that is shown but has not moved costs no bytes either.
  EXPECT_EQ(writer.frame(image, kColumns, kRows), "");
  image.cursor_visible = false;
  term.feed(writer.frame(image, kColumns, kRows));
  EXPECT_FALSE(term.cursor_shown());
}

TEST(FrameWriter, ABigTerminalCentresTheScreenInsideItsBorder) {
  FrameWriter writer(xterm_caps());
  MiniTerminal term(100, 30);
  ScreenImage image = game_like_image();
  image.border = 1;
  term.feed(writer.frame(image, 100, 30));
  // The spare room is halved and rounded down: (30 - 25) / 2 = 2 rows above and (100 - 80) / 2 =
  // 10 columns to the left. The border is the ring one cell outside, rows 1 and 27 and columns 9
  // and 90.
  expect_shows(term, image, 2, 10);
  const int blue = background_colour(1, 256).number;
  const int black = background_colour(0, 256).number;
  for (int c = 9; c <= 90; ++c) {
    EXPECT_EQ(term.at(1, c).background, blue) << c;
    EXPECT_EQ(term.at(27, c).background, blue) << c;
  }
  for (int r = 1; r <= 27; ++r) {
    EXPECT_EQ(term.at(r, 9).background, blue) << r;
    EXPECT_EQ(term.at(r, 90).background, blue) << r;
  }
  // Opposite corners of the terminal lie outside the ring and stay black.
  EXPECT_EQ(term.at(0, 0).background, black);
  EXPECT_EQ(term.at(29, 99).background, black);
  // The border colour changes on its own.
  image.border = 4;
  // No cell of the image differs from the last frame, so the writer has to compare the border
  // colour separately.
  term.feed(writer.frame(image, 100, 30));
  EXPECT_EQ(term.at(1, 9).background, background_colour(4, 256).number);
  expect_shows(term, image, 2, 10);
}

TEST(FrameWriter, LayoutFollowsTheTerminalSize) {
  struct Case {
    int columns;
    int lines;
    Layout layout;
  };
  const Case cases[] = {
      {80, 25, {true, false, 0, 0, 25}},
      {81, 26, {true, false, 0, 0, 25}},
      {82, 26, {true, false, 0, 0, 25}},
      // A frame needs a spare column on either side, however many lines there are.
      {81, 27, {true, false, 0, 0, 25}},
      {81, 60, {true, false, 0, 0, 25}},
      {82, 27, {true, true, 1, 1, 25}},
      {100, 30, {true, true, 2, 10, 25}},
      {101, 31, {true, true, 3, 10, 25}},
      // 24 lines: row 25, the status bar, is left off, and there is no room for a frame.
      {80, 24, {true, false, 0, 0, 24}},
      {120, 24, {true, false, 0, 0, 24}},
      {80, 23, {false, false, 0, 0, 0}},
      {79, 40, {false, false, 0, 0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(layout_for(c.columns, c.lines), c.layout) << c.columns << "x" << c.lines;
}

std::string row_of(const MiniTerminal& term, int row, int columns) {
  std::string text;
  for (int c = 0; c < columns; ++c) {
    const char32_t g = term.at(row, c).glyph;
    // Anything beyond ASCII becomes one '?', so each column stays one character of the text.
    text += g < 0x80 ? static_cast<char>(g) : '?';
  }
  return text;
}

TEST(FrameWriter, ASmallTerminalShowsTheSizeNeededThenTheScreen) {
  FrameWriter writer(xterm_caps());
  const ScreenImage image = game_like_image();
  MiniTerminal small(80, 23);
  small.feed(writer.frame(image, 80, 23));
  std::string all;
  for (int r = 0; r < 23; ++r) all += row_of(small, r, 80) + "\n";
  EXPECT_NE(all.find("needs a terminal of at least 80x24"), std::string::npos) << all;
  EXPECT_NE(all.find("This one is 80x23."), std::string::npos) << all;
  // The message replaces the picture; no part of the game's title row may remain.
  EXPECT_EQ(all.find("SCORE"), std::string::npos);

  // A new, blank terminal with the same writer: the changed size must bring a full redraw, or
  // cells left undrawn would show up here.
  MiniTerminal big(80, 25);
  big.feed(writer.frame(image, 80, 25));
  expect_shows(big, image);
}

std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  for (std::size_t at = 0; at < utf8.size();) {
    // Each step advances by the length of the character just decoded, so the result has one
    // element per character. The middle dot is two bytes in the text but one column on the screen.
    const auto c = charset::decode_utf8(utf8, at);
    out += c.code_point;
    at += c.length;
  }
  return out;
}

TEST(FrameWriter, TheFramesBottomRowShowsTheMarginBesideTheScreen) {
  struct Case {
    const char* what;
    Margin margin;
    std::string left;   // from the screen's first column
    std::string right;  // ending at its last
  };
  // This is 74 characters; with the 9 of "BEST 1230" that makes 83, more than the 80 columns, so
  // the best score gives way. "Caps" and "BEST 5" fit together.
  const std::string hint =
      "Caps Lock is off: the skier steers with F, G, H (or play with --keys easy)";
  const std::string notice = "No joystick is connected";
  // The legend's middle dot is code page 437's 250, which the terminal shows as it.
  const std::string legend = "P pause \u00b7 Q quits";
  // The hint, the notice, the legend and the best score.
  const auto m = [](std::string h, std::string n, std::string l, std::string b) {
    Margin margin;
    margin.hint = std::move(h);
    margin.notice = std::move(n);
    margin.legend = std::move(l);
    margin.best = std::move(b);
    return margin;
  };
  const Case cases[] = {
      {"best alone", m("", "", "", "BEST 1230"), "", "BEST 1230"},
      {"hint alone", m(hint, "", "", ""), hint, ""},
      {"the hint wins where both do not fit", m(hint, "", "", "BEST 1230"), hint, ""},
      {"both where they fit", m("Caps", "", "", "BEST 5"), "Caps", "BEST 5"},
      {"the legend beside the best", m("", "", legend, "BEST 5"), legend, "BEST 5"},
      {"the notice before the legend", m("", notice, legend, "BEST 5"), notice, "BEST 5"},
      {"the hint before the notice", m(hint, notice, legend, ""), hint, ""},
      {"a character the screen has not", m("", "", "caf\u00e9 \u2603", ""), "caf\u00e9 ?", ""},
  };
  for (const auto& c : cases) {
    FrameWriter writer(xterm_caps());
    MiniTerminal term(82, 27);
    ScreenImage image = game_like_image();
    term.feed(writer.frame(image, 82, 27));
    writer.set_margin(c.margin);
    // The same image draws the margin: only the bottom row changes.
    term.feed(writer.frame(image, 82, 27));
    expect_shows(term, image, 1, 1);
    std::u32string bottom;
    // In 82x27 the screen starts at row 1, column 1 and takes 25 rows, so row 26 is the frame's
    // bottom edge, and columns 1 to 80 are the ones below the screen.
    for (int column = 1; column <= 80; ++column) bottom += term.at(26, column).glyph;
    const std::u32string left = code_points(c.left);
    const std::u32string right = code_points(c.right);
    EXPECT_EQ(bottom.substr(0, left.size()), left) << c.what;
    // With no right text the start is 80, the very end, and the empty strings match.
    EXPECT_EQ(bottom.substr(80 - right.size()), right) << c.what;
    // Where nothing stands on the right, the last column must be blank, so a best score that was
    // left out has not been cut short instead.
    if (right.empty() && left.size() < 80) {
      EXPECT_EQ(bottom.substr(79), U" ") << c.what;
    }
    // Black on the light grey border, so that it can be read.
    if (!c.left.empty()) {
      EXPECT_EQ(term.at(26, 1).foreground, foreground_colour(0, 256).number) << c.what;
    }

    // Without a frame the screen alone is drawn.
    MiniTerminal plain(80, 25);
    // The margin is still set in the writer, but this layout has no frame row to hold it.
    plain.feed(writer.frame(image, 80, 25));
    expect_shows(plain, image);
  }
}

TEST(FrameWriter, InvalidateRedrawsEveryCell) {
  FrameWriter writer(xterm_caps());
  const ScreenImage image = game_like_image();
  writer.frame(image, kColumns, kRows);
  writer.invalidate();
  MiniTerminal fresh(kColumns, kRows);
  // This terminal never saw the first frame. Without invalidate() the unchanged image would give
  // an empty frame and every cell here would stay undrawn.
  fresh.feed(writer.frame(image, kColumns, kRows));
  expect_shows(fresh, image);
}

TEST(FrameWriter, WithoutUtf8TheArtUsesTheLineDrawingSet) {
  FrameWriter writer(xterm_caps(false));
  ScreenImage image;
  image.at(1, 1).character = 0xC4;  // ─
  image.at(1, 2).character = 0xC4;
  image.at(1, 3).character = 'A';
  image.at(1, 4).character = 0x82;  // é
  const std::string out(writer.frame(image, kColumns, kRows));
  // Both line characters share one switch into the alternate set and back, and the letter after
  // them is sent in the normal set. The accented letter falls back to its plain 'e'.
  EXPECT_NE(out.find("\x0eqq\x0f"
                     "Ae"),
            std::string::npos);
  // The switching bytes 0x0e and 0x0f are below 0x80 as well, so they pass.
  for (const char c : out)
    EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "a byte that is not ASCII";
}

// The margin's ink is black on the light borders (light grey, 7, and the bright colours from 9)
// and bright white on the dark ones, dark grey (8) among them.
TEST(FrameWriter, TheMarginsInkIsReadOnEveryBorder) {
  const int light[] = {7, 9, 10, 11, 12, 13, 14, 15};
  for (int border = 0; border < 16; ++border) {
    FrameWriter writer(xterm_caps());
    MiniTerminal term(82, 27);
    ScreenImage image = game_like_image();
    image.border = static_cast<std::uint8_t>(border);
    Margin margin;
    margin.hint = "Caps";
    writer.set_margin(margin);
    term.feed(writer.frame(image, 82, 27));
    ASSERT_EQ(term.at(26, 1).glyph, U'C') << "border " << border;
    const bool is_light = std::find(std::begin(light), std::end(light), border) != std::end(light);
    EXPECT_EQ(term.at(26, 1).foreground, foreground_colour(is_light ? 0 : 15, 256).number)
        << "border " << border;
  }
}

// A terminal that leaves the alternate set with the attributes (sgr0) still shows the line
// drawing after a change of pen that clears them: the writer sends the set again.
TEST(FrameWriter, TheLineDrawingSetIsSentAgainAfterTheAttributesAreCleared) {
  FrameWriter writer(xterm_caps(false));
  MiniTerminal term(kColumns, kRows, {.clearing_drops_alternate = true});
  ScreenImage image;
  image.at(1, 1) = {0xC4, 0x87};  // ─, blinking
  image.at(1, 2) = {0xC4, 0x07};  // ─, the blink gone: the attributes are cleared
  image.at(1, 3) = {0xC4, 0x07};
  term.feed(writer.frame(image, kColumns, kRows));
  for (int column = 0; column < 3; ++column) {
    EXPECT_TRUE(term.at(0, column).alternate) << "column " << column + 1;
    EXPECT_EQ(term.at(0, column).glyph, U'q') << "column " << column + 1;
  }
  EXPECT_TRUE(term.at(0, 0).blink);
  EXPECT_FALSE(term.at(0, 1).blink);
}

// Without deferred wrap, writing the terminal's bottom-right cell would scroll it: that one
// cell is left as it is, every other one drawn, on a terminal of the screen's size and on a
// larger one.
TEST(FrameWriter, WithoutDeferredWrapTheBottomRightCellIsNeverWritten) {
  for (const auto& [columns, lines] : {std::pair{kColumns, kRows}, std::pair{90, 30}}) {
    TerminalCaps caps = xterm_caps();
    caps.deferred_wrap = false;
    FrameWriter writer(caps);
    MiniTerminal term(columns, lines, {.deferred_wrap = false});
    ScreenImage image = game_like_image();
    image.at(kRows, kColumns) = {'X', 0x07};
    term.feed(writer.frame(image, columns, lines));
    std::mt19937 random(7);
    change_at_random(image, random);
    image.at(kRows, kColumns) = {'Y', 0x07};
    term.feed(writer.frame(image, columns, lines));
    EXPECT_EQ(term.at(lines - 1, columns - 1).foreground, -1) << columns << "x" << lines;
    if (columns == kColumns) {
      expect_shows(term, image, 0, 0, kRows - 1);
    }
  }
}

TEST(FrameWriter, MergesAttributeSequences) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Neighbouring attribute sequences join with semicolons, and the bare reset has to become an
  // explicit 0 once numbers follow it. Sequences of another kind, such as "ESC ( B" or the one
  // hiding the cursor, pass through unchanged, as does an attribute sequence that stands alone.
  const Case cases[] = {
      {"\x1b[m\x1b[1m\x1b[38;5;16m", "\x1b[0;1;38;5;16m"},
      {"\x1b(B\x1b[m\x1b[5m", "\x1b(B\x1b[0;5m"},
      {"\x1b[31m", "\x1b[31m"},
      {"\x1b[?25l\x1b[32m\x1b[42m", "\x1b[?25l\x1b[32;42m"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(merge_attribute_sequences(c.in), c.out);
}

}  // namespace
}  // namespace slope::platform::terminal
