// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "vga/font.hpp"
#include "vga/text_area.hpp"

namespace slope::platform::vga {

void PrintTo(const Rect& r, std::ostream* os) {
  *os << r.width << " x " << r.height << " at " << r.x << "," << r.y;
}

namespace {

TEST(WindowLayout, TextAreaIsFourByThreeAtWholeMultiplesWhereItFitsAndCentred) {
  struct Case {
    int width, height;
    Rect expected;
  };
  const Case cases[] = {
      {800, 600, {40, 30, 720, 540}},      // the default: 720 x 540 in a frame of border
      {720, 540, {0, 0, 720, 540}},        // exactly one multiple, no border left
      {1600, 1200, {80, 60, 1440, 1080}},  // twice the size
      {1920, 1080, {240, 0, 1440, 1080}},  // a wide screen: border at the sides only
      {1439, 1200, {359, 330, 720, 540}},  // one pixel short of twice: stays at one
      {2200, 1700, {20, 40, 2160, 1620}},  // three times
      {640, 480, {0, 0, 640, 480}},        // smaller than one multiple: fitted, still 4:3
      {700, 300, {150, 0, 400, 300}},      // small and wide
      {300, 600, {0, 187, 300, 225}},      // small and tall
      {0, 0, {0, 0, 0, 0}},                // minimised
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_area_in_window(c.width, c.height), c.expected) << c.width << " x " << c.height;
  }
}

TEST(WindowLayout, FullScreenFillsTheScreenAtFourByThree) {
  struct Case {
    int width, height;
    Rect expected;
  };
  const Case cases[] = {
      {1366, 768, {171, 0, 1024, 768}},    // a laptop: one whole multiple would leave 720 x 540
      {1920, 1080, {240, 0, 1440, 1080}},  // a whole multiple already fills it
      {1024, 768, {0, 0, 1024, 768}},      // 4:3, edge to edge
      {1280, 1024, {0, 32, 1280, 960}},    // 5:4: border above and below
      {0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_area_in_window(c.width, c.height, AreaFit::fill), c.expected)
        << c.width << " x " << c.height;
  }
}

TEST(WindowTitle, TheNameThenTheNewsOrTheLegendThenTheBestScore) {
  struct Case {
    std::string hint, notice, legend, best;
    std::string expected;
  };
  const Case cases[] = {
      {"", "", "", "", "Slope"},
      {"", "", "P pause", "", "Slope - P pause"},
      {"", "", "P pause", "BEST 90", "Slope - P pause - BEST 90"},
      {"", "No joystick", "P pause", "BEST 90", "Slope - No joystick - BEST 90"},
      {"Caps Lock", "No joystick", "P pause", "", "Slope - Caps Lock"},
  };
  for (const auto& c : cases) {
    Margin margin;
    margin.hint = c.hint;
    margin.notice = c.notice;
    margin.legend = c.legend;
    margin.best = c.best;
    EXPECT_EQ(window_title(margin), c.expected);
  }
}

TEST(WindowBlink, CursorTurnsEveryEightVgaFramesAndCharactersEverySixteen) {
  const MonoTime eighth = kCursorBlinkHalfPeriod;
  struct Case {
    MonoTime at;
    BlinkPhase phase;
  };
  const Case cases[] = {
      {MonoTime{0}, {true, true}}, {eighth - MonoTime{1}, {true, true}}, {eighth, {true, false}},
      {2 * eighth, {false, true}}, {3 * eighth, {false, false}},         {4 * eighth, {true, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blink_phase_at(c.at), c.phase) << c.at.count();
  }
  EXPECT_EQ(next_blink_change(MonoTime{0}), eighth);
  EXPECT_EQ(next_blink_change(eighth), 2 * eighth);
  // About 2 Hz for characters: a whole on-and-off cycle between 0.4 and 0.5 s.
  EXPECT_GT(4 * eighth, std::chrono::milliseconds(400));
  EXPECT_LT(4 * eighth, std::chrono::milliseconds(500));
}

std::uint32_t rgb(int colour) {
  return 0xFF000000 | kVgaPalette[static_cast<std::size_t>(colour)];
}

std::uint32_t pixel(const TextAreaPainter& painter, int row, int column, int x, int y) {
  const int px = (column - 1) * kCellWidth + x;
  const int py = (row - 1) * kCellHeight + y;
  return painter.pixels()[static_cast<std::size_t>(py * kTextAreaWidth + px)];
}

// Every pixel of the cell is the foreground where the font (with the 9th-column rule) is lit
// and the background elsewhere.
void expect_cell(const TextAreaPainter& painter, int row, int column, std::uint8_t code, int fg,
                 int bg) {
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      const bool on = cell_pixel_lit(cp437_glyph(code), code, x, y);
      ASSERT_EQ(pixel(painter, row, column, x, y), on ? rgb(fg) : rgb(bg))
          << "cell " << row << "," << column << " pixel " << x << "," << y;
    }
  }
}

TEST(WindowPainter, PaintsEachCellFromTheFontInItsAttributeColours) {
  ScreenImage image;
  image.at(1, 30) = {179, 0x70};  // the first game's panel: black on light grey
  image.at(1, 31) = {'S', 0x70};
  image.at(18, 39) = {196, 0x70};  // ─, which runs on into the 9th column
  image.at(25, 80) = {219, 0x1E};  // yellow █ on blue, in the last cell
  image.at(10, 10) = {'Y', 0x0C};  // "YOUR DEAD" light red on black
  TextAreaPainter painter;
  EXPECT_TRUE(painter.paint(image, BlinkPhase{}));
  expect_cell(painter, 1, 30, 179, 0, 7);
  expect_cell(painter, 1, 31, 'S', 0, 7);
  expect_cell(painter, 18, 39, 196, 0, 7);
  expect_cell(painter, 25, 80, 219, 14, 1);
  expect_cell(painter, 10, 10, 'Y', 12, 0);
  expect_cell(painter, 1, 1, ' ', 7, 0);
  // The line of ─ reaches the cell's 9th column; the bar of │ leaves it dark.
  EXPECT_EQ(pixel(painter, 18, 39, 8, 7), rgb(0));
  EXPECT_EQ(pixel(painter, 1, 30, 8, 7), rgb(7));
}

TEST(WindowPainter, RepaintsOnlyWhenTheLookChanges) {
  ScreenImage image;
  image.at(5, 5) = {'A', 0x07};
  TextAreaPainter painter;
  EXPECT_TRUE(painter.paint(image, BlinkPhase{}));
  EXPECT_FALSE(painter.paint(image, BlinkPhase{}));
  EXPECT_FALSE(painter.paint(image, BlinkPhase{false, false}));  // nothing blinks here
  image.at(5, 5).attribute = 0x17;
  EXPECT_TRUE(painter.paint(image, BlinkPhase{}));
  expect_cell(painter, 5, 5, 'A', 7, 1);
  painter.invalidate();
  EXPECT_TRUE(painter.paint(image, BlinkPhase{}));
  EXPECT_FALSE(TextAreaPainter::blinks(image));
}

TEST(WindowPainter, BlinkingCellsShowOnlyTheirBackgroundInTheOffPhase) {
  ScreenImage image;
  image.at(3, 3) = {'X', 0x80 | 0x20 | 14};  // blinking yellow on green
  ASSERT_TRUE(TextAreaPainter::blinks(image));
  TextAreaPainter painter;
  painter.paint(image, BlinkPhase{true, true});
  expect_cell(painter, 3, 3, 'X', 14, 2);
  EXPECT_TRUE(painter.paint(image, BlinkPhase{false, true}));
  expect_cell(painter, 3, 3, ' ', 14, 2);
}

TEST(WindowPainter, CursorIsAnUnderlineInTheCellsForegroundOnlyWhileShownAndOn) {
  ScreenImage image;
  image.at(13, 63) = {'Y', 0x70};
  image.cursor_row = 13;
  image.cursor_column = 63;
  TextAreaPainter painter;
  painter.paint(image, BlinkPhase{});
  expect_cell(painter, 13, 63, 'Y', 0, 7);  // hidden cursor: no underline

  image.cursor_visible = true;
  ASSERT_TRUE(TextAreaPainter::blinks(image));
  painter.paint(image, BlinkPhase{true, true});
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      const bool underline = y >= kCursorFirstLine && y <= kCursorLastLine;
      const bool on = underline || cell_pixel_lit(cp437_glyph('Y'), 'Y', x, y);
      ASSERT_EQ(pixel(painter, 13, 63, x, y), on ? rgb(0) : rgb(7)) << x << "," << y;
    }
  }
  painter.paint(image, BlinkPhase{true, false});
  expect_cell(painter, 13, 63, 'Y', 0, 7);
}

}  // namespace
}  // namespace slope::platform::vga
