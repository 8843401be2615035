// SPDX-License-Identifier: MIT
#include <string>
#include <vector>

#include "line_input.hpp"
#include "music.hpp"
#include "services_fixture.hpp"

namespace slope::testing {
namespace {

namespace key = platform::key;

// Types an editing script: '<' Left, '>' Right, '$' End, '^' Ins, '~' Del, '\b' Backspace,
// '\x1b' Esc, '\r' Enter, '#' F1; every other byte is that character.
void type_script(HeadlessMachine& machine, std::string_view script, MonoTime at) {
  // The whole script carries the one time `at`, so a script's result depends on the machine
  // handing over keys of equal time in the order they were queued.
  for (const char c : script) {
    switch (c) {
      case '<':
        machine.type_key(special_key(key::kLeft), at);
        break;
      case '>':
        machine.type_key(special_key(key::kRight), at);
        break;
      case '$':
        machine.type_key(special_key(key::kEnd), at);
        break;
      case '^':
        machine.type_key(special_key(key::kInsert), at);
        break;
      case '~':
        machine.type_key(special_key(key::kDelete), at);
        break;
      case '#':
        machine.type_key(special_key(key::kF1), at);
        break;
      default:
        // Backspace, Esc and Enter need no case of their own: they are the control characters 8,
        // 27 and 13 and go in as plain characters. The cast keeps a byte above 127 from turning
        // negative where char is signed.
        machine.type_key(char_key(static_cast<std::uint8_t>(c)), at);
        break;
    }
  }
}
// With the machine's present time the keys are already waiting when read_line starts, so the test
// spends no time on typing.
void type_script(HeadlessMachine& machine, std::string_view script) {
  type_script(machine, script, machine.now());
}

// A tone is a divisor of the 1193180 Hz timer and a length in ticks: 1193180 / 1193 is about 1000,
// and twice the divisor gives half the pitch. A whole beep is two entries and 64 ticks.
const std::vector<platform::Tone> kBeep = {{1193, 32}, {2386, 32}};  // 1000 Hz, then 500 Hz

// Drops the start times and the cycles played, so that a run compares directly with kBeep. A tone
// is listed as soon as it starts, so a test that counts whole beeps must let the clock run past
// the last one.
std::vector<platform::Tone> played(const HeadlessMachine& machine) {
  std::vector<platform::Tone> out;
  for (const auto& t : machine.played_tones()) out.push_back(t.tone);
  return out;
}

struct ItemCase {
  // GoogleTest finds this by argument-dependent lookup and names the failing case by its line;
  // without it the struct would be printed as raw bytes.
  friend void PrintTo(const ItemCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }
  const char* line;
  // An empty string is a valid, empty answer; nullopt means that the line is not exactly one item,
  // which read_line answers with "?Redo from start".
  std::optional<std::string> item;
};
class TakeItem : public ::testing::TestWithParam<ItemCase> {};
TEST_P(TakeItem, FollowsTheItemRules) {
  EXPECT_EQ(take_item(GetParam().line), GetParam().item);
}
// Without quotes, the blanks around the item go and a comma refuses the line. After an opening
// quote, blanks and commas are kept up to the closing quote, and only blanks may follow it; if it
// is missing, the rest of the line is the item. A quote further in is an ordinary character, as in
// `a "b"`.
INSTANTIATE_TEST_SUITE_P(
    LineInput, TakeItem,
    ::testing::Values(ItemCase{"", ""}, ItemCase{"   ", ""}, ItemCase{"  Y", "Y"},
                      ItemCase{"Y  ", "Y"}, ItemCase{"A B", "A B"}, ItemCase{"Y,N", std::nullopt},
                      ItemCase{"Y,", std::nullopt}, ItemCase{",", std::nullopt},
                      ItemCase{"\"A,B\"", "A,B"}, ItemCase{"  \"x y \"  ", "x y "},
                      ItemCase{"\"abc", "abc"}, ItemCase{"\"\"", ""},
                      ItemCase{"\"A\"B", std::nullopt}, ItemCase{"\"A\" ,B", std::nullopt},
                      ItemCase{"a \"b\" ", "a \"b\""}, ItemCase{"\"a\",", std::nullopt}));

TEST_F(ServicesTest, TwoBlanksAndYGiveY) {
  type_script(machine, "  Y\r");
  EXPECT_EQ(services->read_line("Q"), "Y");
  // The blanks are stripped from the item alone; the screen keeps them as typed: "Q", "? ", two
  // blanks, "Y".
  EXPECT_EQ(row(1, 1, 8), "Q?   Y  ");
  EXPECT_EQ(image().cursor_row, 2);
  EXPECT_EQ(image().cursor_column, 1);
}

TEST_F(ServicesTest, TwoItemsGiveRedoFromStartAndASecondPrompt) {
  type_script(machine, "Y,N\r");
  type_script(machine, "N\r", 1s);
  EXPECT_EQ(services->read_line("Q"), "N");
  // The refused line stays on row 1, the message takes row 2 and the whole question is asked again
  // on row 3, so the last Enter leaves the cursor on row 4.
  EXPECT_EQ(row(1, 1, 7), "Q? Y,N ");
  EXPECT_EQ(row(2, 1, 17), "?Redo from start ");
  EXPECT_EQ(row(3, 1, 5), "Q? N ");
  EXPECT_EQ(image().cursor_row, 4);
  EXPECT_EQ(image().cursor_column, 1);
}

TEST_F(ServicesTest, QuotedItemKeepsItsComma) {
  type_script(machine, "  \"A, B \"  \r");
  EXPECT_EQ(services->read_line(""), "A, B ");
}

TEST_F(ServicesTest, TypedTextUsesTheCurrentColour) {
  services->set_colour(14, 1);
  type_script(machine, "y\r");
  EXPECT_EQ(services->read_line("Q"), "y");
  // Background 1 is the high digit and foreground 14 the low one, which makes 0x1E. Columns 1 to 4
  // hold "Q? y", so the prompt is checked along with the typed letter.
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(image().at(1, c).attribute, 0x1E) << c;
}

TEST_F(ServicesTest, The256thCharacterBeepsAndIsNotTaken) {
  // Moves off time zero, so that the start of the beep checked below shows it sounded when the key
  // came.
  machine.advance_by(1s);
  type_script(machine, std::string(256, 'a'));
  type_script(machine, "\r", machine.now() + 1s);
  EXPECT_EQ(services->read_line(""), std::string(255, 'a'));
  ASSERT_EQ(played(machine), kBeep);
  EXPECT_EQ(machine.played_tones()[0].start, MonoTime{1s});
  // "? " and 255 characters: three full rows and 17 cells of the fourth.
  EXPECT_EQ(row(3), std::string(80, 'a'));
  // The blank in column 18 shows that the refused character was not drawn either.
  EXPECT_EQ(row(4, 1, 18), std::string(17, 'a') + " ");
}

TEST_F(ServicesTest, KeysTheEditorDoesNotTakeBeep) {
  // One key each 200 ms, so that each beep has ended before the next key asks for one.
  const std::vector<KeyEvent> refused = {
      special_key(key::kF1),
      char_key(9),    // Tab
      char_key(1),    // Ctrl-A
      char_key(127),  // Ctrl-Backspace
      special_key(key::alt_letter_scan_code('q')),
  };
  // The "a" before the refused keys and the "b" after them show that a refused key neither changes
  // the line nor ends it.
  type_script(machine, "a");
  for (std::size_t i = 0; i < refused.size(); ++i) {
    machine.type_key(refused[i], MonoTime{200ms} * static_cast<int>(i + 1));
  }
  type_script(machine, "b\r", 2s);
  EXPECT_EQ(services->read_line(""), "ab");
  std::vector<platform::Tone> beeps;
  for (std::size_t i = 0; i < refused.size(); ++i)
    beeps.insert(beeps.end(), kBeep.begin(), kBeep.end());
  machine.advance_by(2s);
  EXPECT_EQ(played(machine), beeps);
  for (std::size_t i = 0; i < refused.size(); ++i) {
    // Each beep is two tones, so the one for key i starts at entry 2 * i; it must start at the
    // very time its key arrived.
    EXPECT_EQ(machine.played_tones()[2 * i].start, MonoTime{200ms} * static_cast<int>(i + 1)) << i;
  }
}

// A beep lasts 64 music ticks, about 110 ms; one asked for before it has ended is not queued.
struct BeepGapCase {
  friend void PrintTo(const BeepGapCase& c, std::ostream* os) { *os << c.gap.count() << " ms"; }
  std::chrono::milliseconds gap;
  int beeps;
};
// ServicesTest is a plain fixture, so the parameter comes in through WithParamInterface rather
// than TestWithParam.
class BeepGap : public ServicesTest, public ::testing::WithParamInterface<BeepGapCase> {};
TEST_P(BeepGap, ASecondBeepSoundsOnlyOnceTheFirstHasEnded) {
  machine.type_key(special_key(key::kF1), MonoTime{});
  machine.type_key(special_key(key::kF1), MonoTime{GetParam().gap});
  type_script(machine, "\r", 1s);
  EXPECT_EQ(services->read_line(""), "");
  machine.advance_by(1s);
  std::vector<platform::Tone> beeps;
  for (int i = 0; i < GetParam().beeps; ++i) beeps.insert(beeps.end(), kBeep.begin(), kBeep.end());
  EXPECT_EQ(played(machine), beeps);
}
// 490 ticks last 0.841 s, so 64 ticks last about 109.8 ms: the cases at 109 and 111 ms stand just
// before and just after the end of the first beep.
INSTANTIATE_TEST_SUITE_P(LineInput, BeepGap,
                         ::testing::Values(BeepGapCase{0ms, 1}, BeepGapCase{50ms, 1},
                                           BeepGapCase{109ms, 1}, BeepGapCase{111ms, 2},
                                           BeepGapCase{500ms, 2}));

TEST_F(ServicesTest, ALongPasteIsTakenAtTheSpeedItArrives) {
  // 10 kB pasted at the question, arriving as a terminal hands it over: 100 ms in all.
  constexpr int kPasted = 10'240;
  const MonoTime start = machine.now();
  for (int i = 0; i < kPasted; ++i) {
    // Multiplying before dividing spreads the keys evenly over the 100 ms: key 5120, halfway
    // through, arrives at 50 ms.
    machine.type_key(char_key('x'), start + MonoTime{100ms} * i / kPasted);
  }
  type_script(machine, "\r", start + 100ms);
  EXPECT_EQ(services->read_line(""), std::string(255, 'x'));
  // Fails if the editor spends time on each key: at 20 µs a key, 10,240 keys would take about 205
  // ms.
  EXPECT_LT(machine.now() - start, MonoTime{200ms});
  // The characters past the line's end asked for a beep all along: at most one each 110 ms.
  EXPECT_LE(played(machine).size(), 2 * kBeep.size());
  // The first character refused, the 256th, comes about 2.5 ms in, so both tones of its beep have
  // started by the time Enter arrives at 100 ms.
  EXPECT_GE(played(machine).size(), kBeep.size());
}

struct EditCase {
  friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
  // Also the suffix of the test's name, so it must be unique in the list and hold letters, digits
  // or underscores alone.
  const char* name;
  const char* script;
  const char* item;
  const char* shown;  // row 1, columns 1-8, after Enter
};
class Edit : public ServicesTest, public ::testing::WithParamInterface<EditCase> {};
// The item and the row are checked apart because an edit could be right in one and wrong in the
// other. The row is compared beyond the end of the text, so a cell left over from a deleted
// character shows.
TEST_P(Edit, ChangesTheLineAndTheScreenAlike) {
  type_script(machine, GetParam().script);
  EXPECT_EQ(services->read_line(""), GetParam().item);
  EXPECT_EQ(row(1, 1, 8), GetParam().shown);
  // Holds also for keys with nothing to do, such as Backspace at the start, Del at the end or Left
  // past the first character.
  EXPECT_TRUE(played(machine).empty()) << "an edit key beeped";
}
// For "abc<<^XY" the cursor goes back to the "b" and Ins makes X and Y push "bc" along: "aXYbc". A
// second Ins returns to overwriting, so X then replaces the "b": "aXc".
INSTANTIATE_TEST_SUITE_P(
    LineInput, Edit,
    ::testing::Values(EditCase{"Backspace", "abc\b\r", "ab", "? ab    "},
                      EditCase{"BackspaceInTheMiddle", "abc<<\b\r", "bc", "? bc    "},
                      EditCase{"BackspaceAtTheStart", "ab<<\b\r", "ab", "? ab    "},
                      EditCase{"Delete", "abc<<~\r", "ac", "? ac    "},
                      EditCase{"DeleteAtTheEnd", "abc~\r", "abc", "? abc   "},
                      EditCase{"Escape", "abcdef\x1bxy\r", "xy", "? xy    "},
                      EditCase{"Overwrite", "abc<<<X\r", "Xbc", "? Xbc   "},
                      EditCase{"LeftStopsAtTheStart", "ab<<<<X\r", "Xb", "? Xb    "},
                      EditCase{"RightStopsAtTheEnd", "ab<>>>c\r", "abc", "? abc   "},
                      EditCase{"Insert", "abc<<^XY\r", "aXYbc", "? aXYbc "},
                      EditCase{"InsertTwiceOverwrites", "abc<<^^X\r", "aXc", "? aXc   "},
                      EditCase{"End", "abc<<<$d\r", "abcd", "? abcd  "},
                      EditCase{"EnterInTheMiddleTakesAll", "abc<<\r", "abc", "? abc   "}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ServicesTest, CursorIsShownOnlyWhileTheEditorWaits) {
  struct Look {
    bool visible;
    int row, column;
  };
  std::vector<Look> looks;
  // Notes the cursor in each picture presented; the gap between the keys at 100 ms and Enter at 1
  // s makes the editor wait with the cursor on the "b".
  machine.on_present([&](const platform::ScreenImage& s) {
    looks.push_back({s.cursor_visible, s.cursor_row, s.cursor_column});
  });
  services->finish_frame();
  type_script(machine, "abc<<", 100ms);
  type_script(machine, "\r", 1s);
  EXPECT_EQ(services->read_line(""), "abc");
  // Stops the test here if there are too few pictures, before the indexing below.
  ASSERT_GE(looks.size(), 3u);
  EXPECT_FALSE(looks[0].visible);  // the frame before the question
  for (std::size_t i = 1; i < looks.size(); ++i) EXPECT_TRUE(looks[i].visible) << i;
  EXPECT_EQ(looks[1].column, 3);  // waiting for the first key, after "? "
  EXPECT_EQ(looks.back().row, 1);
  EXPECT_EQ(looks.back().column, 4);  // on the "b"
  EXPECT_FALSE(image().cursor_visible);
  services->finish_frame();
  EXPECT_FALSE(looks.back().visible);
}

// Character i is i % 10, so a lost, doubled or shifted character shows up in the comparison.
std::string digits(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

TEST_F(ServicesTest, LineWrapsAtColumn80AndEditsFollowIt) {
  // 78 characters fill row 1; Backspace steps back over the wrap.
  type_script(machine, digits(78) + "\bZ" + digits(30) + std::string(31, '<') + "~\r");
  auto expected = digits(77) + "Z" + digits(30);
  // The line is 108 characters long and 31 Lefts go back from its end to index 77, across the
  // wrap, so Del takes out the "Z". The 107 left are 78 on row 1 and 29 on row 2, whose 30th cell
  // must be blanked.
  expected.erase(77, 1);
  EXPECT_EQ(services->read_line(""), expected);
  EXPECT_EQ(row(1), "? " + expected.substr(0, 78));
  EXPECT_EQ(row(2, 1, 30), expected.substr(78) + " ");
  EXPECT_EQ(image().cursor_row, 3);
}

TEST_F(ServicesTest, LineScrollsFromRow24AndEditsFollowTheScroll) {
  // Marks rows 1 to 20 with A to T, so the letter on row 1 at the end tells how many times the
  // screen scrolled.
  for (int r = 1; r <= 20; ++r) {
    services->move_cursor(r, 1);
    services->write_text(std::string(1, static_cast<char>('A' + r - 1)), false);
  }
  services->move_cursor(25, 1);
  services->write_text("BOTTOM", false);
  services->move_cursor(24, 1);
  // 100 characters: the wrap at column 80 of row 24 scrolls; then 30 to the left and a Del.
  type_script(machine, digits(100) + std::string(30, '<') + "~\r");
  auto expected = digits(100);
  // 30 Lefts from the end of 100 characters reach index 70, which stands on the first of the
  // line's two rows; Del must pull the second row's text back over the wrap.
  expected.erase(70, 1);
  EXPECT_EQ(services->read_line(""), expected);
  // Two scrolls: the wrap, and the line end of Enter from row 24.
  EXPECT_EQ(row(1, 1, 1), "C");
  EXPECT_EQ(row(22), "? " + expected.substr(0, 78));
  EXPECT_EQ(row(23, 1, 22), expected.substr(78) + " ");
  EXPECT_EQ(row(24), std::string(80, ' '));
  // Row 25 takes no part in the scrolling, so its text stays where it was.
  EXPECT_EQ(row(25, 1, 7), "BOTTOM ");
  EXPECT_EQ(image().cursor_row, 24);
  EXPECT_EQ(image().cursor_column, 1);
}

TEST_F(ServicesTest, EscapeBlanksAWrappedLine) {
  services->move_cursor(10, 1);
  // The hex escape ends after "1b" because "o" is not a hex digit; a word beginning with a digit
  // or a to f would be read as part of it.
  type_script(machine, digits(100) + "\x1bok\r");
  EXPECT_EQ(services->read_line(""), "ok");
  EXPECT_EQ(row(10), "? ok" + std::string(76, ' '));
  EXPECT_EQ(row(11), std::string(80, ' '));
}

TEST_F(ServicesTest, LineOnRow25ScrollsTheRowsAboveAtEnter) {
  services->move_cursor(1, 1);
  services->write_text("TOP", false);
  services->move_cursor(25, 1);
  type_script(machine, "hello\r");
  EXPECT_EQ(services->read_line(""), "hello");
  EXPECT_EQ(row(25, 1, 8), "? hello ");
  // "TOP" has scrolled off, while the answer on row 25 has stayed in place.
  EXPECT_EQ(row(1, 1, 3), "   ");
  EXPECT_EQ(image().cursor_row, 24);
}

TEST_F(ServicesTest, DeletingOnALineFromRow25BlanksTheCellsItLeaves) {
  // From row 25 the line goes on at row 24 after a scroll: "? " and 78 characters fill row 25,
  // the 79th and 80th stand at the start of row 24.
  services->move_cursor(25, 1);
  // The first two Backspaces clear the cells on row 24 and the third steps back to column 80 of
  // row 25, leaving 77 characters and a blank there.
  type_script(machine, digits(80) + "\b\b\b\r");
  EXPECT_EQ(services->read_line(""), digits(77));
  EXPECT_EQ(row(25), "? " + digits(77) + " ");
  EXPECT_EQ(row(23), std::string(80, ' '));  // row 24 before Enter scrolled it
}

TEST_F(ServicesTest, EscapeOnALineFromRow25BlanksBothRows) {
  services->move_cursor(25, 1);
  type_script(machine, digits(80) + "\x1bok\r");
  EXPECT_EQ(services->read_line(""), "ok");
  // After Esc the typing goes on behind the prompt on row 25, not on row 24 where the cursor
  // stood.
  EXPECT_EQ(row(25), "? ok" + std::string(76, ' '));
  EXPECT_EQ(row(23), std::string(80, ' '));
  EXPECT_EQ(row(24), std::string(80, ' '));
}

TEST_F(ServicesTest, BreakAtTheQuestionEndsWithBreakAndStatus130) {
  type_script(machine, "ab");
  machine.press_break(50ms);
  // The tune lasts 245 ticks, about 0.42 s, so it is still sounding when the break comes at 50 ms.
  services->play_music("MB O4 L32 CDEFGAB");
  const auto exit = exit_of([&] { services->read_line("Q"); });
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->status(), 130);
  EXPECT_EQ(shown_row(1, 1, 6), "Q? ab ");
  EXPECT_EQ(shown_row(2, 1, 8), "*Break* ");
  EXPECT_EQ(machine.screen().cursor_row, 3);
  EXPECT_TRUE(machine.screen().cursor_visible);
  EXPECT_TRUE(machine.given_back());
  // The run ends at the moment of the break, without waiting for the tune or for another key.
  EXPECT_EQ(machine.now(), MonoTime{50ms});
  EXPECT_FALSE(machine.sounding());  // the break cut the music off
}

TEST_F(ServicesTest, BreakTypedBeforeTheQuestionEndsItAtOnce) {
  machine.press_break();
  // A complete answer is waiting behind the break, yet the run must end instead of read_line
  // returning "y".
  type_script(machine, "y\r");
  const auto exit = exit_of([&] { services->read_line("Q"); });
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->status(), 130);
}

}  // namespace
}  // namespace slope::testing
