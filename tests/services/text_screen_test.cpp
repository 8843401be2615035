// SPDX-License-Identifier: MIT
#include <string>
#include <vector>

#include "services_fixture.hpp"
#include "text_screen.hpp"

namespace slope::testing {
namespace {

// Marks column 1 of rows 1-21 with a letter of its own, so a test can tell how far the screen
// scrolled: after n scrolls row 1 holds the mark of row 1 + n.
void mark_rows(Services& s) {
  // One character a row with no line end never wraps or scrolls, so row r keeps the letter 'a' + r
  // - 1, from 'a' on row 1 to 'u' on row 21. Rows 22-25 get no mark, and the cursor is left just
  // after the last one, so callers place it themselves.
  for (int r = 1; r <= 21; ++r) {
    s.move_cursor(r, 1);
    s.write_text(std::string(1, static_cast<char>('a' + r - 1)), false);
  }
}
// Reads the count back from the mark now on row 1: 'a' means 0 scrolls, 'b' means 1. Anything
// outside 'a' to 'u', such as a blank or the 'x' the wrap cases write, gives -1, so a lost mark
// cannot pass for a count.
int scrolls(const platform::ScreenImage& image) {
  const char first = static_cast<char>(image.at(1, 1).character);
  return first >= 'a' && first <= 'u' ? first - 'a' : -1;
}

// Where the cursor starts, what is written there, and what must hold afterwards; rows and columns
// count from 1.
struct WrapCase {
  friend void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  int row, column, length;
  bool line_end;
  int end_row, end_column, scrolls;
  int first_row, first_column;  // where the text's first character stands afterwards
};

class WrapAndScroll : public ServicesTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WrapAndScroll, CursorScrollsAndPlacement) {
  const auto& c = GetParam();
  mark_rows(*services);
  services->move_cursor(c.row, c.column);
  // The letter 'x' lies outside the marks 'a' to 'u', so the text cannot be mistaken for a mark
  // when scrolls are counted.
  services->write_text(std::string(static_cast<std::size_t>(c.length), 'x'), c.line_end);
  EXPECT_EQ(image().cursor_row, c.end_row);
  EXPECT_EQ(image().cursor_column, c.end_column);
  EXPECT_EQ(scrolls(image()), c.scrolls);
  // An empty text leaves no 'x' to find, so its first_row and first_column are not checked.
  if (c.length == 0) return;
  EXPECT_EQ(image().at(c.first_row, c.first_column).character, 'x');
  // A blank to the left shows that the text did not begin any earlier. Column 1 has no cell to its
  // left.
  if (c.first_column > 1) {
    EXPECT_EQ(image().at(c.first_row, c.first_column - 1).character, ' ');
  }
}

// A text fits when its length is at most 81 minus the column. From column 70 that is 11 cells: 11
// characters fill the row and wrap to row 6, column 1, while 12 go whole to row 6, columns 1-12,
// and leave the cursor at column 13. A wrap or line end on row 24 or 25 scrolls once, which lifts
// text just written on row 24 to row 23.
INSTANTIATE_TEST_SUITE_P(
    Screen, WrapAndScroll,
    ::testing::Values(
        // 51 characters fill row 22 from column 30; the wrap and the line end reach row 24.
        WrapCase{"Fill22ThenLineEnd", 22, 30, 51, true, 24, 1, 0, 22, 30},
        WrapCase{"Fill22", 22, 30, 51, false, 23, 1, 0, 22, 30},
        // One more does not fit: a line end first, then the text on row 23.
        WrapCase{"OneMoreFrom22", 22, 30, 52, true, 24, 1, 0, 23, 1},
        WrapCase{"Row24UpToColumn80", 24, 30, 50, false, 24, 80, 0, 24, 30},
        WrapCase{"Row24WrapScrolls", 24, 30, 51, false, 24, 1, 1, 23, 30},
        // From row 24 the fitting line end itself scrolls.
        WrapCase{"Row24DoesNotFit", 24, 30, 52, false, 24, 53, 1, 24, 1},
        WrapCase{"Row25UpToColumn80", 25, 1, 79, false, 25, 80, 0, 25, 1},
        // Row 25 never moves; the row after it is row 24.
        WrapCase{"Row25WrapScrolls", 25, 1, 80, false, 24, 1, 1, 25, 1},
        WrapCase{"Row25LineEnd", 25, 1, 3, true, 24, 1, 1, 25, 1},
        WrapCase{"ExactFitAtColumn70", 5, 70, 11, false, 6, 1, 0, 5, 70},
        WrapCase{"NoFitAtColumn70", 5, 70, 12, false, 6, 13, 0, 6, 1},
        // At column 1 a long text just wraps.
        WrapCase{"LongFromColumn1", 3, 1, 100, false, 4, 21, 0, 3, 1},
        WrapCase{"EmptyText", 5, 70, 0, true, 6, 1, 0, 5, 1}),
    [](const auto& p) { return std::string(p.param.name); });

// A display redraws only the rows whose change marks moved: every way of writing the screen
// marks each row whose cells it changed.
TEST_F(ServicesTest, EveryRowWhoseCellsChangeIsMarked) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas below capture nothing.
    void (*write)(Services&);
  };
  const Case cases[] = {
      {"a text", [](Services& s) { s.write_text("SCORE", false); }},
      {"a text that wraps",
       [](Services& s) {
         // Columns 75-80 leave six cells for 13 characters, so the text moves to row 4, as in
         // NoFitAtColumn70.
         s.move_cursor(3, 75);
         s.write_text("wrapping over", false);
       }},
      {"a number", [](Services& s) { s.write_number(-120, false); }},
      {"a scroll",
       [](Services& s) {
         // A line end on row 24 shifts the rows above it, so each marked row takes the letter of
         // the row below.
         s.move_cursor(24, 1);
         s.write_text("", true);
       }},
      {"a clear in another colour",
       [](Services& s) {
         // The attribute becomes 0x70, so even rows that were already blank change when cleared.
         // The colour stays set for the next case, where setting the screen up again has to bring
         // back 0x07.
         s.set_colour(0, 7);
         s.clear_screen();
       }},
      {"the text screen set up again", [](Services& s) { s.set_up_text_screen(); }},
  };
  // All cases share one Services object, so the screen and colours one case leaves are where the
  // next begins.
  for (const Case& c : cases) {
    mark_rows(*services);
    services->move_cursor(10, 30);
    // This has to be a copy: image() returns a reference to the live screen, which would change
    // along with the write.
    const platform::ScreenImage before = image();
    c.write(*services);
    for (int r = 1; r <= platform::kRows; ++r) {
      bool changed = false;
      for (int col = 1; col <= platform::kColumns; ++col) {
        changed = changed || !(before.at(r, col) == image().at(r, col));
      }
      // Checked in one direction only: a changed row must be marked, but a mark that moved on an
      // unchanged row is no failure.
      if (changed) {
        // row_marks counts rows from 0 while at() counts from 1.
        EXPECT_NE(before.row_marks[r - 1], image().row_marks[r - 1]) << c.name << ", row " << r;
      }
    }
  }
}

TEST_F(ServicesTest, ScrollBlanksRow24InTheCurrentAttributeAndKeepsRow25) {
  services->move_cursor(25, 1);
  services->write_text("BOTTOM", false);
  services->move_cursor(24, 1);
  services->write_text("LAST", false);
  // Set after both texts are written, so only the row blanked by the scroll can take the new
  // attribute: 1 x 16 + 14 = 0x1E.
  services->set_colour(14, 1);
  services->move_cursor(24, 1);
  services->write_text("", true);
  EXPECT_EQ(row(23, 1, 4), "LAST");
  EXPECT_EQ(row(24), std::string(80, ' '));
  EXPECT_EQ(image().at(24, 40).attribute, 0x1E);
  EXPECT_EQ(row(25, 1, 6), "BOTTOM");
  // Column 7 is the first cell after "BOTTOM"; it still has its starting attribute, so the scroll
  // did not recolour row 25.
  EXPECT_EQ(image().at(25, 7).attribute, 0x07);
}

struct NumberCase {
  friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.value; }
  int value;
  const char* text;
};
// format_number is a free function, so these cases need no machine or Services object.
class NumberFormat : public ::testing::TestWithParam<NumberCase> {};
TEST_P(NumberFormat, BlankOrMinusDigitsBlank) {
  EXPECT_EQ(format_number(GetParam().value), GetParam().text);
}
// The first place holds a blank or the minus sign and the last is a blank, so 10 takes four cells
// and -32768 seven. The largest and smallest values are the ends of the 16-bit range.
INSTANTIATE_TEST_SUITE_P(Screen, NumberFormat,
                         ::testing::Values(NumberCase{10, " 10 "}, NumberCase{-5, "-5 "},
                                           NumberCase{0, " 0 "}, NumberCase{100, " 100 "},
                                           NumberCase{32767, " 32767 "},
                                           NumberCase{-32768, "-32768 "}));

TEST_F(ServicesTest, NumberWithItsTrailingBlankMustFitTheRow) {
  services->move_cursor(3, 77);
  services->write_number(10, false);  // " 10 " fills columns 77-80
  EXPECT_EQ(row(3, 77, 80), " 10 ");
  EXPECT_EQ(image().cursor_row, 4);
  EXPECT_EQ(image().cursor_column, 1);

  services->move_cursor(6, 78);
  // The number is not split: it goes whole to row 7, and its own line end then moves the cursor on
  // to row 8.
  services->write_number(10, true);  // four cells, three left: a line end first
  EXPECT_EQ(row(6, 78, 80), "   ");
  EXPECT_EQ(row(7, 1, 4), " 10 ");
  EXPECT_EQ(image().cursor_row, 8);
  EXPECT_EQ(image().cursor_column, 1);
}

struct AttributeCase {
  friend void PrintTo(const AttributeCase& c, std::ostream* os) {
    *os << c.foreground << " on " << c.background;
  }
  int foreground, background;
  std::uint8_t attribute;
};
class Attribute : public ServicesTest, public ::testing::WithParamInterface<AttributeCase> {};
// Foregrounds 16-31 set the blink bit 0x80 and keep their low four bits; the background gives its
// low three bits to bits 4-6. For 20 on 3 that is 0x80 + 0x30 + 0x04 = 0xB4, and for 16 on 9 it is
// 0x80 + 0x10 = 0x90.
TEST_P(Attribute, WrittenAndClearedCellsGetBlinkBackgroundForeground) {
  const auto& c = GetParam();
  services->set_colour(c.foreground, c.background);
  services->move_cursor(2, 5);
  services->write_text("A", false);
  EXPECT_EQ(image().at(2, 5).attribute, c.attribute);
  // Setting a colour repaints nothing by itself: the cell after the text keeps its old attribute
  // until the clear.
  EXPECT_EQ(image().at(2, 6).attribute, 0x07);
  services->clear_screen();
  EXPECT_EQ(image().at(25, 80).attribute, c.attribute);
  EXPECT_EQ(image().at(1, 1).character, ' ');
}
INSTANTIATE_TEST_SUITE_P(Screen, Attribute,
                         ::testing::Values(AttributeCase{7, 0, 0x07}, AttributeCase{15, 1, 0x1F},
                                           AttributeCase{20, 3, 0xB4},  // blinking red on cyan
                                           AttributeCase{31, 15, 0xFF},
                                           AttributeCase{0, 8, 0x00},  // background 8-15 wraps
                                           AttributeCase{16, 9, 0x90}, AttributeCase{14, 0, 0x0E}));

TEST_F(ServicesTest, OmittedColourKeepsItsValueAndBorderChangesAtOnce) {
  services->set_colour(14, 1, 3);
  // The foreground stays 14, so the attribute is 2 x 16 + 14 = 0x2E; the border, left out too,
  // stays 3.
  services->set_colour(std::nullopt, 2);
  services->write_text("A", false);
  EXPECT_EQ(image().at(1, 1).attribute, 0x2E);
  EXPECT_EQ(image().border, 3);
  services->set_colour(std::nullopt, std::nullopt, 9);
  EXPECT_EQ(image().border, 9);
  services->write_text("B", false);
  EXPECT_EQ(image().at(1, 2).attribute, 0x2E);
}

TEST_F(ServicesTest, SetUpTextScreenClearsHomesAndResetsColours) {
  services->set_colour(12, 4, 5);
  services->move_cursor(10, 10);
  services->write_text("HELLO", false);
  services->set_up_text_screen();
  EXPECT_EQ(image().cursor_row, 1);
  EXPECT_EQ(image().cursor_column, 1);
  EXPECT_EQ(image().border, 0);
  EXPECT_EQ(row(10), std::string(80, ' '));
  EXPECT_EQ(image().at(10, 10).attribute, 0x07);
  EXPECT_FALSE(image().cursor_visible);
  // Cleared cells alone would not show that the current colour was reset; text written afterwards
  // does.
  services->write_text("A", false);
  EXPECT_EQ(image().at(1, 1).attribute, 0x07);
}

// Counts 0 and 255 are the ends of the accepted range; -1 and 256 are run-time errors, tested
// below. Code 219 is the byte 0xDB.
TEST_F(ServicesTest, RepeatChar) {
  EXPECT_EQ(services->repeat_char(0, 65), "");
  EXPECT_EQ(services->repeat_char(3, 219), "\xDB\xDB\xDB");
  EXPECT_EQ(services->repeat_char(255, 32), std::string(255, ' '));
}

TEST_F(ServicesTest, GivingBackTheDisplayEndsTheLineShowsTheCursorAndGivesTheDisplayBack) {
  services->move_cursor(5, 10);
  services->write_text("BYE", false);
  services->give_back_display();
  EXPECT_EQ(image().cursor_row, 6);
  EXPECT_EQ(image().cursor_column, 1);
  EXPECT_TRUE(machine.screen().cursor_visible);
  EXPECT_EQ(shown_row(5, 10, 12), "BYE");
  EXPECT_TRUE(machine.given_back());
}

// Every call the game can make with a value out of range, and the other run-time errors.
struct ErrorCase {
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::function<void(Services&)> call;
};
class RunTimeError : public ServicesTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(RunTimeError, IllegalFunctionCallStopsWithStatus1AndKeepsTheScreen) {
  services->move_cursor(1, 1);
  services->write_text("KEEP", false);
  // Starting away from column 1 makes the first line end visible: the message lands on row 11, and
  // two more line ends put the cursor on row 13.
  services->move_cursor(10, 5);
  // Seven notes of about 62 ms each would all be over within the second waited below, so music
  // that was not cut off would raise the tone count.
  services->play_music("MB O4 L32 CDEFGAB");
  const auto played_before = machine.played_tones().size();
  // The checks after this one describe a stopped program, so they are skipped if the call returned
  // or ended in another way.
  ASSERT_TRUE(is_illegal_function_call([&] { GetParam().call(*services); }));
  // A line end, the message, two line ends; the rest of the screen as it was.
  EXPECT_EQ(shown_row(11, 1, 21), kIllegalFunctionCall);
  EXPECT_EQ(shown_row(1, 1, 4), "KEEP");
  EXPECT_EQ(machine.screen().cursor_row, 13);
  EXPECT_TRUE(machine.screen().cursor_visible);
  EXPECT_TRUE(machine.given_back());
  // The music is cut off: nothing more plays.
  machine.advance_by(1s);
  EXPECT_EQ(machine.played_tones().size(), played_before);
  EXPECT_FALSE(machine.sounding());
}

// Most range cases lie one step outside a limit: rows 1-25, columns 1-80, foregrounds 0-31,
// backgrounds 0-15, sticks 0-3, buttons 0-7.
INSTANTIATE_TEST_SUITE_P(
    Services, RunTimeError,
    ::testing::Values(ErrorCase{"Row0", [](Services& s) { s.move_cursor(0, 1); }},
                      ErrorCase{"Row26", [](Services& s) { s.move_cursor(26, 1); }},
                      ErrorCase{"Column0", [](Services& s) { s.move_cursor(1, 0); }},
                      ErrorCase{"Column81", [](Services& s) { s.move_cursor(1, 81); }},
                      ErrorCase{"Foreground32", [](Services& s) { s.set_colour(32); }},
                      ErrorCase{"ForegroundNegative", [](Services& s) { s.set_colour(-1); }},
                      ErrorCase{"Background16", [](Services& s) { s.set_colour(7, 16); }},
                      ErrorCase{"BackgroundNegative",
                                [](Services& s) { s.set_colour(std::nullopt, -1); }},
                      ErrorCase{"Border16", [](Services& s) { s.set_colour(7, 0, 16); }},
                      ErrorCase{"RepeatNegative", [](Services& s) { s.repeat_char(-1, 65); }},
                      ErrorCase{"Repeat256", [](Services& s) { s.repeat_char(256, 65); }},
                      ErrorCase{"RepeatCode256", [](Services& s) { s.repeat_char(1, 256); }},
                      ErrorCase{"RepeatCodeNegative", [](Services& s) { s.repeat_char(1, -1); }},
                      ErrorCase{"Stick4", [](Services& s) { s.read_stick(4); }},
                      ErrorCase{"StickNegative", [](Services& s) { s.read_stick(-1); }},
                      ErrorCase{"ButtonBeforeEnable", [](Services& s) { s.read_button(0); }},
                      ErrorCase{"OddButtonBeforeEnable", [](Services& s) { s.read_button(1); }},
                      ErrorCase{"Button8",
                                [](Services& s) {
                                  // Reading a button before this call is an error of its own, so
                                  // without it the case would pass without testing the number 8.
                                  s.enable_buttons();
                                  s.read_button(8);
                                }},
                      ErrorCase{"ButtonNegative",
                                [](Services& s) {
                                  s.enable_buttons();
                                  s.read_button(-1);
                                }},
                      ErrorCase{"BadMusic", [](Services& s) { s.play_music("MB O9 C"); }},
                      ErrorCase{"BadClock", [](Services& s) { s.set_clock("25:00:00"); }}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace slope::testing
