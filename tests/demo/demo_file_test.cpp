// SPDX-License-Identifier: MIT
#include "demo_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "demo_tap.hpp"

namespace slope {
namespace {

using ::testing::HasSubstr;

// Tests the demo text format from both ends: a writer turns recorded input reads into runs of
// equal events, a parser turns the text back into runs, and a player hands those runs to a game
// read by read. The small helpers below build expected events, so a test can state its reads and
// compare them with what was parsed. Tests mostly go writer to text to parser, or literal text to
// parser to player. The table of bad demos pins down the line number and the message for faulty
// text. No state is shared between tests except the constant text that the faulty samples extend.
InputEvent clock_at(std::string text) {
  return InputEvent{{InputStream::clock}, std::move(text)};
}
// An empty text stands for a poll that found no key, which the format writes as the word "empty".
// A two-character text beginning with a zero byte is an extended key, written as "@" and the
// second byte's number.
InputEvent poll(std::string text) {
  return InputEvent{{InputStream::poll}, std::move(text)};
}
// The axis belongs to the stream and not to the reading, so readings of axis 0 and axis 3 form
// separate runs. The reading goes in the value field and the text stays empty.
InputEvent stick(int axis, int value) {
  return InputEvent{{InputStream::stick, axis}, {}, value};
}
// As with the stick, the number is part of the stream: the same value read from buttons 2 and 5
// makes two runs. The readings the format takes here include 0 and -1, while 1 is rejected by the
// "button 1" case below.
InputEvent button(int n, int value) {
  return InputEvent{{InputStream::button, n}, {}, value};
}
InputEvent line_key(std::string text) {
  return InputEvent{{InputStream::line}, std::move(text)};
}
// The last field marks the break. Text and value are left empty and zero, so without the flag this
// event would equal a line key with no text.
InputEvent line_break() {
  return InputEvent{{InputStream::line}, {}, 0, true};
}

// Undoes the run-length form: a run with count 3 gives three equal events. The position of a read
// among other streams is not held in the runs, so a demo with two interleaved streams would come
// back in an order the game never had.
std::vector<InputEvent> expand(const std::vector<DemoRun>& runs) {
  // For one stream only: its runs follow each other.
  std::vector<InputEvent> events;
  for (const auto& run : runs) {
    // One copy is made per counted read. A line may count up to 999999999 reads, so this suits
    // small demos and not the long pause used further down.
    for (std::uint32_t i = 0; i < run.count; ++i) events.push_back(run.event);
  }
  return events;
}

// A run goes on while its own stream repeats, whatever the other streams do in between, and it
// stands in the text where its first read came. So the clock's two 00:00:00 reads share one line
// although a poll lies between them.
TEST(DemoWriter, KeepsEachStreamsRunsLongWhileTheStreamsInterleave) {
  DemoWriter writer;
  writer.add(clock_at("12:34:56"));
  writer.add(clock_at("12:34:56"));
  writer.add(line_key("Y"));
  writer.add(line_key("\r"));
  // Three frames of a game, each showing the clock and polling a key.
  for (int frame = 0; frame < 3; ++frame) {
    // Frames 0 and 1 read the same second and frame 2 the next, which gives "clock 2 00:00:00" and
    // then "clock 00:00:01". A count of one is left out of the line.
    writer.add(clock_at(frame < 2 ? "00:00:00" : "00:00:01"));
    writer.add(poll(frame == 1 ? "F" : ""));
  }
  // The game-over wait: a poll and two buttons a pass.
  for (int pass = 0; pass < 4; ++pass) {
    // These four empty polls join the empty poll of frame 2, since no other poll came between
    // them: 1 + 4 makes "poll 5 empty", although that run began before the loop.
    writer.add(poll(""));
    writer.add(button(2, 0));
    // The change on the last pass closes a run of three zeros and starts a new one, so button 5
    // takes two lines while button 2 keeps one line of four.
    writer.add(button(5, pass == 3 ? -1 : 0));
  }
  writer.add(stick(0, 255));
  writer.add(line_break());
  writer.add(poll("\x03"));
  // The braces build the string from two characters. A plain literal would end at the zero byte
  // and lose the key code; 0x4B is 75, hence "poll @75".
  writer.add(poll(std::string{'\0', 0x4B}));

  EXPECT_EQ(writer.text(),
            "slope-demo 1\n"
            "clock 2 12:34:56\n"
            "line Y\n"
            "line #13\n"
            "clock 2 00:00:00\n"
            "poll empty\n"
            "poll F\n"
            "clock 00:00:01\n"
            "poll 5 empty\n"
            "button 2 4 0\n"
            "button 5 3 0\n"
            "button 5 -1\n"
            "stick 0 255\n"
            "line break\n"
            "poll #3\n"
            "poll @75\n"
            "end 26\n");
  // Counts reads and not lines. The counts in the text above add up as
  // 2+1+1+2+1+1+1+5+4+3+1+1+1+1+1 = 26, the same number the end line holds.
  EXPECT_EQ(writer.reads(), 26u);
}

TEST(DemoFile, ParsesWhatTheWriterWrites) {
  DemoWriter writer;
  // Picks values that a careless text form would confuse: a space is also the separator, "#" and
  // "@" also introduce key codes, and 24:00:00 is the one reading past 23:59:59 that the parser
  // takes. The doubled stick reading makes one run count 2.
  const std::vector<InputEvent> events = {clock_at("23:59:59"),
                                          clock_at("24:00:00"),
                                          line_key(" "),
                                          line_key("#"),
                                          line_key("@"),
                                          line_key(std::string{'\0', 0x53}),
                                          line_key("\xdb"),
                                          line_break(),
                                          poll(""),
                                          poll("y"),
                                          stick(3, 0),
                                          stick(0, 128),
                                          stick(0, 128),
                                          button(7, -1),
                                          button(0, 0),
                                          poll("\x1b")};
  for (const auto& e : events) writer.add(e);
  const auto parsed = parse_demo(writer.text());
  ASSERT_TRUE(parsed) << parsed.error().message;
  // Reads and runs differ here: the sixteen events make fifteen runs, because the two equal
  // readings of stick 0 share a line. That is why the next check compares with the writer's runs
  // and not with the events.
  EXPECT_EQ(parsed->reads, events.size());
  ASSERT_EQ(parsed->runs.size(), writer.runs().size());
  for (std::size_t i = 0; i < parsed->runs.size(); ++i) {
    EXPECT_EQ(parsed->runs[i].event, writer.runs()[i].event) << "run " << i;
    EXPECT_EQ(parsed->runs[i].count, writer.runs()[i].count) << "run " << i;
    EXPECT_EQ(parsed->runs[i].line, static_cast<int>(i) + 2);
  }
}

TEST(DemoFile, AcceptsBlanksAndWindowsLineEnds) {
  // Runs of blanks count as one separator, and blanks or a carriage return at the end of a line
  // are dropped. In "stick 1 7" the 1 is the axis and not a count, since a stream's number comes
  // before the optional count.
  const auto parsed = parse_demo("slope-demo 1\r\npoll   3   F  \r\nstick 1 7\r\nend 4\r\n");
  ASSERT_TRUE(parsed) << parsed.error().message;
  ASSERT_EQ(parsed->runs.size(), 2u);
  EXPECT_EQ(parsed->runs[0].event, poll("F"));
  EXPECT_EQ(parsed->runs[0].count, 3u);
  EXPECT_EQ(parsed->runs[1].event, stick(1, 7));
}

// The keys line tells how the demo was played; without it the keys were the exact ones.
TEST(DemoFile, TheKeysLineTellsWhichKeysSteered) {
  // The third text shows that the default does not depend on the version: a version 3 demo without
  // a keys line still means the exact keys.
  for (const auto& [text, easy] : {std::pair{"slope-demo 2\nkeys easy\nend 0\n", true},
                                   std::pair{"slope-demo 2\nkeys exact\nend 0\n", false},
                                   std::pair{"slope-demo 3\npoll F\nend 1\n", false}}) {
    const auto parsed = parse_demo(text);
    ASSERT_TRUE(parsed) << text << parsed.error().message;
    EXPECT_EQ(parsed->easy_keys, easy) << text;
  }
}

// The daily line names the day's slope a run was played on, after the version and keys lines.
TEST(DemoFile, TheDailyLineNamesTheDay) {
  // The element type is spelled out because the list mixes string literals with nullopt, from
  // which no common type could be deduced. The cases cover the daily line with and without a keys
  // line before it, and two demos that name no day.
  for (const auto& [text, day] :
       {std::pair<const char*, std::optional<std::string>>{
            "slope-demo 4\ndaily 2025-03-01\nend 0\n", "2025-03-01"},
        {"slope-demo 4\nkeys easy\ndaily 2024-02-29\nend 0\n", "2024-02-29"},
        {"slope-demo 4\nkeys exact\ndaily 2000-02-29\nend 0\n", "2000-02-29"},
        {"slope-demo 4\npoll F\nend 1\n", std::nullopt},
        {"slope-demo 3\npoll F\nend 1\n", std::nullopt}}) {
    const auto parsed = parse_demo(text);
    ASSERT_TRUE(parsed) << text << parsed.error().message;
    EXPECT_EQ(parsed->daily, day) << text;
    // Written back as it was read ("keys exact" is what no keys line says).
    if (std::string_view(text).find("exact") == std::string_view::npos) {
      EXPECT_EQ(format_demo(parsed.value()), text);
    }
  }
}

// The rules' version: read from its line, of the first rules without one, and written back only
// for other rules, so that every demo recorded so far is written as it was.
TEST(DemoFile, TheRulesLineTellsTheRulesItWasPlayedUnder) {
  // The rules line goes after the keys and daily lines and needs no newer version: a version 1
  // demo may hold it. The last text has no end line, so the round trip also shows that a recording
  // cut short is written back without one.
  for (const auto& [text, rules] : {std::pair<const char*, int>{"slope-demo 1\npoll F\nend 1\n", 1},
                                    {"slope-demo 1\nrules 2\npoll F\nend 1\n", 2},
                                    {"slope-demo 2\nkeys easy\nrules 7\nend 0\n", 7},
                                    {"slope-demo 4\nkeys easy\ndaily 2025-03-01\nrules 3\n", 3}}) {
    const auto parsed = parse_demo(text);
    ASSERT_TRUE(parsed) << text << parsed.error().message;
    EXPECT_EQ(parsed->rules, rules) << text;
    EXPECT_EQ(format_demo(parsed.value()), text);
    // A demo fits only when its rules equal the program's own, here version 1. Of the four texts
    // just the first passes; 2, 3 and 7 are refused although they parse without fault.
    EXPECT_EQ(static_cast<bool>(rules_fit(parsed.value())), rules == kRulesVersion) << text;
  }
  // "rules 1" says what no line says.
  const auto first = parse_demo("slope-demo 1\nrules 1\nend 0\n");
  // An explicit "rules 1" is lost on writing, so this text does not come back byte for byte. The
  // two forms mean the same, and the shorter one is what the writer settles on.
  ASSERT_TRUE(first);
  EXPECT_EQ(format_demo(first.value()), "slope-demo 1\nend 0\n");
  const auto other = parse_demo("slope-demo 1\nrules 2\nend 0\n");
  ASSERT_TRUE(other);
  const auto refused = rules_fit(other.value());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "recorded under the rules of version 2; this program plays version 1");
  DemoWriter writer;
  writer.add(poll("F"));
  EXPECT_EQ(writer.text().find("rules"), std::string::npos);
}

// Only a daily run is written as version 4, so that every other demo stays as it was.
TEST(DemoFile, OnlyADailyRunIsWrittenAsVersionFour) {
  DemoWriter writer;
  for (const auto& e : {clock_at("00:00:00"), poll("F")}) writer.add(e);
  EXPECT_EQ(writer.text(), "slope-demo 1\nclock 00:00:00\npoll F\nend 2\n");
  // The day is set after the reads were added and still stands before them: the opening lines are
  // made when the text is asked for. The version goes from 1 to 4 for the same reason.
  writer.set_daily("2025-12-31");
  EXPECT_EQ(writer.text(), "slope-demo 4\ndaily 2025-12-31\nclock 00:00:00\npoll F\nend 2\n");
  // Easy keys alone would ask for version 2, but the day needs 4, so the higher version stays. The
  // keys line comes before the daily line, the one order the parser accepts.
  writer.set_easy_keys(true);
  const std::string both = writer.text(DemoEnd::cut_short);
  EXPECT_EQ(both, "slope-demo 4\nkeys easy\ndaily 2025-12-31\nclock 00:00:00\npoll F\n");
  const auto parsed = parse_demo(both);
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->daily, "2025-12-31");
  EXPECT_TRUE(parsed->easy_keys);
  writer.set_daily(std::nullopt);
  // With the day taken away the easy keys remain, so the version falls back to 2 and not to 1. The
  // thirteen characters compared are the version line with its line end.
  EXPECT_EQ(writer.text().substr(0, 13), "slope-demo 2\n");
}

// A race holds its raced run's text whole, each line after "> ", and is the only demo written as
// version 5; it reads back to the same runs, the raced run's lines named as the race's text has
// them.
TEST(DemoFile, ARaceHoldsItsRacedRunAndReadsBackAsWritten) {
  const std::string raced = "slope-demo 1\nclock 2 12:00:00\npoll F\nend 3\n";
  DemoWriter writer;
  for (const auto& e : {clock_at("00:00:00"), poll("G")}) writer.add(e);
  // The 2 is the raced game's place in its run, counted from 1. The raced text goes in as it is,
  // with its own version and end lines, so it can be taken out again as a complete demo.
  writer.set_race(2, raced);
  writer.set_easy_keys(true);
  const std::string text = writer.text();
  EXPECT_EQ(text,
            "slope-demo 5\nkeys easy\nrace 2\n> slope-demo 1\n> clock 2 12:00:00\n> poll F\n"
            "> end 3\nclock 00:00:00\npoll G\nend 2\n");
  const auto parsed = parse_demo(text);
  ASSERT_TRUE(parsed) << parsed.error().message;
  ASSERT_TRUE(parsed->race);
  EXPECT_EQ(parsed->race->game, 2);
  // The race counts its own reads alone: one clock and one poll. The raced run's three reads are
  // counted by its own end line, "> end 3".
  EXPECT_EQ(parsed->reads, 2u);
  ASSERT_EQ(parsed->race->run->runs.size(), 2u);
  EXPECT_EQ(parsed->race->run->runs[1].line, 6);
  EXPECT_EQ(parsed->race->run->runs[1].event, poll("F"));
  EXPECT_EQ(parsed->runs[0].line, 8);
  EXPECT_EQ(format_demo(parsed.value()), text);

  // A recording that grows in its file as the run goes begins with the same race.
  DemoWriter growing;
  // The race is set before the first lines are taken, because it belongs ahead of the reads and
  // lines already handed out to a file cannot be moved down.
  growing.set_race(2, raced);
  growing.add(poll("G"));
  const std::string first_lines = growing.take_lines();
  // The comparison starts after the first line end, so the version that a growing recording
  // declares is not checked here. What follows has no end line, and the parser below accepts it as
  // a recording still under way or cut short.
  EXPECT_EQ(first_lines.substr(first_lines.find('\n') + 1),
            "race 2\n> slope-demo 1\n> clock 2 12:00:00\n> poll F\n> end 3\npoll G\n");
  const auto grown = parse_demo(first_lines);
  ASSERT_TRUE(grown) << grown.error().message;
  ASSERT_TRUE(grown->race);
  EXPECT_EQ(format_demo(*grown->race->run), raced);

  // A race of that race holds it in turn, one mark deeper, and so on to the deepest allowed.
  std::string deeper = text;
  // The text built above already holds a race, so it counts as depth 1 and the loop starts at 2.
  // The bound goes one past the limit: depths 2 to 8 must parse and come back unchanged, and depth
  // 9 must be refused.
  for (int depth = 2; depth <= kMaxRaceDepth + 1; ++depth) {
    DemoWriter next;
    next.add(poll("H"));
    next.set_race(1, deeper);
    // Each pass wraps the text of the pass before, so the innermost lines gain one more "> " each
    // time. These outer texts are cut short, which shows that a raced run need not have an end
    // line.
    deeper = next.text(DemoEnd::cut_short);
    const auto read = parse_demo(deeper);
    if (depth <= kMaxRaceDepth) {
      ASSERT_TRUE(read) << "depth " << depth << ": " << read.error().message;
      EXPECT_EQ(format_demo(read.value()), deeper);
    } else {
      ASSERT_FALSE(read);
      EXPECT_THAT(read.error().message, HasSubstr("a race of races more than 8 deep"));
    }
  }
}

TEST(DemoFile, TellsARealDay) {
  // Covers the leap-year rule: 2024 divides by 4, and 2000 divides by 400, so both have a 29
  // February. The first day of year 1 and the last of year 9999 mark the ends of the range.
  for (const char* day :
       {"2025-01-31", "2024-02-29", "2000-02-29", "0001-01-01", "9999-12-31", "2025-04-30"}) {
    EXPECT_TRUE(is_day_text(day)) << day;
  }
  // 1900 divides by 100 but not by 400, so it has no 29 February. The other samples break the
  // form: the text must be exactly ten characters, four digits, two and two with hyphens between,
  // and year, month and day must not be zero.
  for (const char* day :
       {"2025-02-29", "1900-02-29", "2025-04-31", "2025-00-10", "2025-01-00", "0000-06-01",
        "2025-1-01", "2025/01/01", "20250101", "2025-01-01 ", "+025-01-01", ""}) {
    EXPECT_FALSE(is_day_text(day)) << day;
  }
}

// One faulty text with the place and words of its expected fault. The text is a std::string
// because one sample holds a zero byte; the message need only be a part of the real one, so a case
// can leave out details such as the quoted input.
struct BadDemo {
  const char* what;
  std::string text;
  int line;
  const char* message;
};

// GoogleTest finds this function by the argument's type, so it must stay in the same namespace as
// the struct. It makes a failing case show its label instead of the struct's bytes.
void PrintTo(const BadDemo& bad, std::ostream* os) {
  *os << bad.what;
}

// Adds no members; it exists so that the test body below can be run once for each entry of the
// table.
class BadDemoFile : public ::testing::TestWithParam<BadDemo> {};

TEST_P(BadDemoFile, NamesTheLineAndTheFault) {
  const auto& bad = GetParam();
  const auto parsed = parse_demo(bad.text);
  ASSERT_FALSE(parsed) << "accepted: " << bad.text;
  EXPECT_EQ(parsed.error().line, bad.line);
  EXPECT_THAT(parsed.error().message, HasSubstr(bad.message));
  // The message has to fit on one line, even when it quotes part of a faulty text that itself
  // holds line breaks.
  EXPECT_EQ(parsed.error().message.find('\n'), std::string::npos);
}

const std::string kGood = "slope-demo 1\nclock 12:00:00\npoll 2 empty\n";

// The order of checks shows in the cut-off samples. A last line without a line end is called
// truncated if it reads well, as "poll 2 F" does, but "poll 2 em" is reported as a bad key. In the
// binary sample the literal is split because E would be read as another hex digit after \x7f, and
// the length 8 keeps its closing zero byte.
INSTANTIATE_TEST_SUITE_P(
    Faults, BadDemoFile,
    ::testing::Values(
        BadDemo{"empty", "", 1, "not a demo (the file is empty)"},
        BadDemo{"binary",
                std::string("\x7f"
                            "ELF\x02\x01\x01\0",
                            8),
                1, "not a demo (it is not text)"},
        BadDemo{"other text", "hello world\n", 1, "not a demo: it should start with"},
        BadDemo{"no version", "slope-demo\nend 0\n", 1, "not a demo"},
        BadDemo{"version zero", "slope-demo 0\nend 0\n", 1, "a bad version"},
        BadDemo{"newer", "slope-demo 6\nwhatever 1 2 3\n", 1, "a demo of a newer version (6)"},
        BadDemo{"pause in version 1", kGood + "pause wait\npause go\nend 5\n", 4,
                "\"pause\" needs a version 2 demo"},
        BadDemo{"keys in version 1", "slope-demo 1\nkeys easy\nend 0\n", 2,
                "\"keys\" needs a version 2 demo"},
        BadDemo{"keys late", "slope-demo 2\nclock 12:00:00\nkeys easy\nend 1\n", 3,
                "\"keys\" must be the second line"},
        BadDemo{"keys unknown", "slope-demo 2\nkeys caps\nend 0\n", 2, "keys takes easy or exact"},
        BadDemo{"pause value", "slope-demo 2\npause stop\nend 1\n", 2,
                "is not wait, idle, go or quit"},
        BadDemo{"idle in version 2", "slope-demo 2\npause 3 idle\npause go\nend 4\n", 2,
                "\"pause idle\" needs a version 3 demo"},
        BadDemo{"rules after a read", kGood + "rules 2\nend 2\n", 4,
                "\"rules\" must come before the first read, once"},
        BadDemo{"rules twice", "slope-demo 1\nrules 2\nrules 2\nend 0\n", 3,
                "\"rules\" must come before the first read, once"},
        BadDemo{"rules zero", "slope-demo 1\nrules 0\nend 0\n", 2, "rules takes a version"},
        BadDemo{"rules word", "slope-demo 1\nrules new\nend 0\n", 2, "rules takes a version"},
        BadDemo{"keys after rules", "slope-demo 2\nrules 2\nkeys easy\nend 0\n", 3,
                "\"keys\" must be the second line"},
        BadDemo{"daily in version 3", "slope-demo 3\ndaily 2025-03-01\nend 0\n", 2,
                "\"daily\" needs a version 4 demo"},
        BadDemo{"daily late", "slope-demo 4\nclock 12:00:00\ndaily 2025-03-01\nend 1\n", 3,
                "\"daily\" must follow the version line (or the keys line)"},
        BadDemo{"daily twice", "slope-demo 4\ndaily 2025-03-01\ndaily 2025-03-01\nend 0\n", 3,
                "\"daily\" must follow"},
        BadDemo{"daily before keys", "slope-demo 4\ndaily 2025-03-01\nkeys easy\nend 0\n", 3,
                "\"keys\" must be the second line"},
        BadDemo{"daily no day", "slope-demo 4\ndaily\nend 0\n", 2, "daily takes a day"},
        BadDemo{"daily 30 February", "slope-demo 4\ndaily 2024-02-30\nend 0\n", 2,
                "daily takes a day, YYYY-MM-DD"},
        BadDemo{"daily 29 February of 1900", "slope-demo 4\ndaily 1900-02-29\nend 0\n", 2,
                "daily takes a day"},
        BadDemo{"daily month 13", "slope-demo 4\ndaily 2025-13-01\nend 0\n", 2,
                "daily takes a day"},
        BadDemo{"daily short", "slope-demo 4\ndaily 2025-3-01\nend 0\n", 2, "daily takes a day"},
        BadDemo{"daily year 0", "slope-demo 4\ndaily 0000-01-01\nend 0\n", 2, "daily takes a day"},
        BadDemo{"daily and more", "slope-demo 4\ndaily 2025-03-01 x\nend 0\n", 2,
                "daily takes a day"},
        BadDemo{"race in version 4", "slope-demo 4\nrace 1\n> slope-demo 1\n> end 0\nend 0\n", 2,
                "\"race\" needs a version 5 demo"},
        BadDemo{"race late",
                "slope-demo 5\nclock 12:00:00\nrace 1\n> slope-demo 1\n> end 0\nend 1\n", 3,
                "\"race\" must come before the first read, once"},
        BadDemo{"race of game 0", "slope-demo 5\nrace 0\n> slope-demo 1\n> end 0\nend 0\n", 2,
                "race takes the raced game's place in its run, from 1"},
        BadDemo{"race without its run", "slope-demo 5\nrace 1\nend 0\n", 2,
                "\"race\" needs the raced run's lines after it"},
        BadDemo{"race and day",
                "slope-demo 5\ndaily 2025-03-01\nrace 1\n> slope-demo 1\n> end 0\n"
                "end 0\n",
                3, "\"race\" and \"daily\" do not go together"},
        // The raced run's faults name their lines in the race's text.
        BadDemo{"raced run miscounts",
                "slope-demo 5\nrace 1\n> slope-demo 1\n> poll F\n> end 2\npoll F\nend 1\n", 5,
                "the end line counts 2 reads, the lines above hold 1"},
        BadDemo{"raced run of a race miscounts",
                "slope-demo 5\nrace 1\n> slope-demo 5\n> race 1\n> > slope-demo 1\n> > end 1\n"
                "> end 0\nend 0\n",
                6, "the end line counts 1 reads, the lines above hold 0"},
        BadDemo{"raced run cut mid-line", "slope-demo 5\nrace 1\n> slope-demo 1\n> poll F", 4,
                "truncated: the demo stops in the middle of a line"},
        BadDemo{"race line after the raced run",
                "slope-demo 5\nrace 1\n> slope-demo 1\n> end 0\n"
                "race 1\n> slope-demo 1\n> end 0\nend 0\n",
                5, "\"race\" must come before the first read"},
        BadDemo{"no end, cut mid-line", kGood + "poll 2 F", 4,
                "truncated: the demo stops in the middle of a line"},
        BadDemo{"no end, a damaged line", kGood + "poll 2 F\nclock 9\npoll F\n", 5,
                "is not a clock reading"},
        BadDemo{"cut mid-line", kGood + "poll 2 em", 4, "is not a key"},
        BadDemo{"cut end line", kGood + "end", 4, "end takes the number of reads"},
        BadDemo{"end miscounts", kGood + "end 4\n", 4,
                "the end line counts 4 reads, the lines above hold 3"},
        BadDemo{"after end", kGood + "end 3\npoll F\n", 5, "nothing may follow the end line"},
        BadDemo{"unknown read", kGood + "mouse 3 4\nend 3\n", 4, "\"mouse\" is not a read"},
        BadDemo{"empty line", kGood + "\nend 3\n", 4, "an empty line"},
        BadDemo{"bad clock", kGood + "clock 12:60:00\nend 4\n", 4, "is not a clock reading"},
        BadDemo{"clock past midnight", kGood + "clock 24:00:01\nend 4\n", 4, "not a clock reading"},
        BadDemo{"bad key", kGood + "poll FG\nend 4\n", 4, "\"FG\" is not a key or \"empty\""},
        BadDemo{"key code too big", kGood + "poll #256\nend 4\n", 4, "is not a key"},
        BadDemo{"code 0 without @", kGood + "line #0\nend 4\n", 4, "is not a key or \"break\""},
        BadDemo{"zero count", kGood + "poll 0 F\nend 3\n", 4, "is not a count"},
        BadDemo{"huge count", kGood + "poll 1000000000 F\nend 3\n", 4, "is not a count"},
        BadDemo{"negative count", kGood + "poll -2 F\nend 3\n", 4, "is not a count"},
        BadDemo{"no value", kGood + "clock\nend 3\n", 4, "takes an optional count and one value"},
        BadDemo{"extra value", kGood + "clock 2 12:00:00 x\nend 5\n", 4, "takes an optional count"},
        BadDemo{"no axis", kGood + "stick\nend 3\n", 4, "stick needs a number from 0 to 3"},
        BadDemo{"axis 4", kGood + "stick 4 100\nend 4\n", 4, "stick needs a number from 0 to 3"},
        BadDemo{"reading 256", kGood + "stick 0 256\nend 4\n", 4, "not a stick reading"},
        BadDemo{"button 8", kGood + "button 8 0\nend 4\n", 4, "button needs a number from 0 to 7"},
        BadDemo{"button 1", kGood + "button 2 1\nend 4\n", 4, "not a button reading"},
        BadDemo{"control char", kGood + "poll \x01\nend 4\n", 4, "a character that is not text"},
        BadDemo{"leading zero", kGood + "stick 0 007\nend 4\n", 4, "not a stick reading"}),
    [](const auto& test_info) {
      // GoogleTest takes only letters, digits and underscores in these names and needs them to be
      // unique. "no end, cut mid-line" becomes "no_end__cut_mid_line", so two labels that differ
      // in punctuation alone would collide.
      std::string name;
      for (const char c : std::string(test_info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

// The player keeps a place in each stream, so the game's order of reads need not be the order of
// lines. The third read takes the second count of the clock's first line, although two poll lines
// stand between it and the next clock line.
TEST(DemoPlayer, PlaysEachStreamsRunsInTheOrderTheGameReadsThem) {
  const auto parsed = parse_demo(
      "slope-demo 1\nclock 2 00:00:00\npoll empty\npoll F\nclock 00:00:01\npoll empty\nend 6\n");
  ASSERT_TRUE(parsed);
  // The name goes in front of the player's messages. With no third argument the demo counts as
  // whole, so running out is reported as a fault and not as the end of a recording cut short.
  DemoPlayer player(parsed->runs, "d.demo");
  const InputRead c{InputStream::clock};
  const InputRead p{InputStream::poll};
  std::vector<std::string> got;
  for (const auto& read : {c, p, c, p, c, p}) {
    const auto* e = player.replay(read);
    ASSERT_NE(e, nullptr) << player.problem();
    got.push_back(e->text);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"00:00:00", "", "00:00:00", "F", "00:00:01", ""}));
  EXPECT_TRUE(player.played_out());
  // A failed read returns null and leaves its reason in problem(). Its message gives the six reads
  // played and names the stream the game wanted next.
  EXPECT_EQ(player.replay(c), nullptr);
  EXPECT_EQ(player.problem(),
            "d.demo: the demo ran out after 6 reads; the game went on to read the clock");
}

// A recording cut short has no end line: its playback ends where its lines do, and only there.
TEST(DemoPlayer, ACutShortRecordingEndsWhereItsLinesDo) {
  DemoWriter writer;
  for (const auto& e :
       {clock_at("00:00:00"), poll(""), poll(""), clock_at("00:00:01"), poll("F")}) {
    writer.add(e);
  }
  const std::string text = writer.text(DemoEnd::cut_short);
  EXPECT_EQ(text.find("end "), std::string::npos) << text;
  const auto parsed = parse_demo(text);
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->end, DemoEnd::cut_short);
  // Leaving the argument out writes the end line, and that line alone tells the parser that a
  // recording is whole. The same writer can give both forms.
  EXPECT_EQ(parse_demo(writer.text())->end, DemoEnd::whole);

  const InputRead c{InputStream::clock};
  const InputRead p{InputStream::poll};
  DemoPlayer player(parsed->runs, "d.demo", parsed->end);
  // Uses up the five recorded reads in their original order. Only then can the next read count as
  // the recording's end, as it depends on there being nothing left in any stream.
  for (const auto& read : {c, p, p, c, p}) ASSERT_NE(player.replay(read), nullptr);
  EXPECT_EQ(player.replay(c), nullptr);
  EXPECT_TRUE(player.recording_ends_here());
  EXPECT_EQ(player.problem(), "d.demo: the recording was cut short here, after 5 reads");
  EXPECT_TRUE(player.played_out());
  // The last clock it gave is what the game's TIME shows there.
  EXPECT_EQ(player.last_clock(), "00:00:01");
  // A replay, which ends there on purpose, says what it likes instead, or nothing.
  DemoPlayer quiet(parsed->runs, "d.demo", parsed->end);
  quiet.set_cut_short_note("");
  for (const auto& read : {c, p, p, c, p}) ASSERT_NE(quiet.replay(read), nullptr);
  EXPECT_EQ(quiet.replay(c), nullptr);
  EXPECT_TRUE(quiet.recording_ends_here());
  EXPECT_EQ(quiet.problem(), "");

  // The same lines, read differently, are not its end: a read left over in a run is a fault.
  DemoPlayer parted(parsed->runs, "d.demo", parsed->end);
  // Takes both clock reads but just one of the two empty polls. The next clock read finds no clock
  // left while one empty poll and the "F" remain, so the game has left the recorded path, and the
  // cut-short end does not excuse it.
  for (const auto& read : {c, p, c}) ASSERT_NE(parted.replay(read), nullptr);
  EXPECT_EQ(parted.replay(c), nullptr) << "a poll is left to play";
  EXPECT_FALSE(parted.recording_ends_here());
}

// The frame rate a demo was played at shows in its clock: each second is read once a frame.
TEST(DemoFile, TellsTheFrameRateItWasPlayedAtByItsClock) {
  // Uses EXPECT and not ASSERT because ASSERT returns without a value, which a lambda that returns
  // the rate cannot do.
  const auto rate_of = [](const std::string& text) {
    const auto parsed = parse_demo(text);
    EXPECT_TRUE(parsed) << parsed.error().message;
    return recorded_frame_rate(parsed->runs, 5, 60);
  };
  // Started at 12:00:00, the first half second of the game shows 00:00:00.
  EXPECT_EQ(rate_of("slope-demo 1\nclock 2 12:00:00\nline #13\nclock 10 00:00:00\n"
                    "clock 20 00:00:01\nclock 20 00:00:02\nclock 19 00:00:03\n"),
            20);
  EXPECT_EQ(rate_of("slope-demo 1\nclock 2 12:00:00\nclock 8 00:00:00\nclock 15 00:00:01\n"
                    "clock 15 00:00:02\nclock 8 00:00:00\nclock 15 00:00:01\n"),
            15);
  // No whole second, or no count more common than another: nothing to tell by.
  EXPECT_EQ(rate_of("slope-demo 1\nclock 2 12:00:00\nline #13\n"), std::nullopt);
  // Counts 8 and 15 come once each, so neither wins and the answer is empty instead of a guess.
  // The single run of the case before gives no rate either.
  EXPECT_EQ(rate_of("slope-demo 1\nclock 8 00:00:00\nclock 15 00:00:01\n"), std::nullopt);
  EXPECT_EQ(rate_of("slope-demo 1\nclock 80 00:00:00\nclock 90 00:00:01\n"), std::nullopt);
}

// A demo read from a file is written back as the writer writes it: what a link holds.
TEST(DemoFile, IsWrittenBackInItsOwnVersionAndEndedAsItWas) {
  // An empty line after the end line is accepted, while one among the reads is a fault. Writing
  // back drops it along with the carriage returns and extra blanks, but keeps the version, the
  // keys line and the counts.
  const auto parsed =
      parse_demo("slope-demo 2  \r\nkeys easy\r\nclock   2 12:00:00\npoll  3 empty\r\nend 5\n\n");
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(format_demo(parsed.value()),
            "slope-demo 2\nkeys easy\nclock 2 12:00:00\npoll 3 empty\nend 5\n");
  const auto cut = parse_demo("slope-demo 1\nclock 2 12:00:00\n");
  ASSERT_TRUE(cut);
  EXPECT_EQ(format_demo(cut.value()), "slope-demo 1\nclock 2 12:00:00\n");
  DemoWriter writer;
  for (const auto& e : {clock_at("00:00:00"), poll(""), poll(""), clock_at("00:00:01")}) {
    writer.add(e);
  }
  // The parser remembers whether an end line was there, and the formatter follows it. Without
  // that, a recording cut short would come back marked as whole.
  for (const auto end : {DemoEnd::whole, DemoEnd::cut_short}) {
    const auto again = parse_demo(writer.text(end));
    ASSERT_TRUE(again);
    EXPECT_EQ(format_demo(again.value()), writer.text(end));
  }
}

// A long recorded wait is taken in one go, however many reads its line counts.
TEST(DemoPlayer, TakesTheRepeatsOfARunAtOnce) {
  // The count 999999999 is the largest a line can hold, as 1000000000 is refused. Stepping through
  // the reads one by one would make this test very slow.
  const auto parsed = parse_demo("slope-demo 2\npause 999999999 wait\npause go\nend 1000000000\n");
  ASSERT_TRUE(parsed) << parsed.error().message;
  DemoPlayer player(parsed->runs, "d.demo");
  const InputRead pause{InputStream::pause};
  ASSERT_NE(player.replay(pause), nullptr);
  // The replay above took one read of the run, so 999999999 - 1 are left to take. The second call
  // gives 0 because the next pause read is "go", which is a different run and must be replayed by
  // itself.
  EXPECT_EQ(player.take_repeats(pause), 999'999'998u);
  EXPECT_EQ(player.take_repeats(pause), 0u);
  const auto* go = player.replay(pause);
  ASSERT_NE(go, nullptr) << player.problem();
  EXPECT_EQ(go->text, "go");
  // Repeats taken at once count as played: 1 + 999999998 + 1 makes the 1000000000 of the end line.
  // Otherwise played_out() would report reads left over.
  EXPECT_EQ(player.reads_played(), 1'000'000'000u);
  EXPECT_TRUE(player.played_out());
}

TEST(DemoPlayer, AReadThatDoesNotFitTheDemoNamesItsLine) {
  // In "stick 0 3 90" the axis is 0, the count 3 and the reading 90. With two clock reads and one
  // poll that gives the end line's six.
  const auto parsed =
      parse_demo("slope-demo 1\nclock 2 00:00:00\npoll empty\nstick 0 3 90\nend 6\n");
  ASSERT_TRUE(parsed);
  DemoPlayer player(parsed->runs, "d.demo");
  ASSERT_NE(player.replay({InputStream::clock}), nullptr);
  ASSERT_NE(player.replay({InputStream::poll}), nullptr);
  ASSERT_NE(player.replay({InputStream::clock}), nullptr);
  // The game polls again where the demo went on to the stick.
  EXPECT_EQ(player.replay({InputStream::poll}), nullptr);
  EXPECT_EQ(player.problem(),
            "d.demo:4: the demo does not fit the game: it has stick axis 0 where the game read a "
            "key poll");
  ASSERT_FALSE(player.played_out());
  EXPECT_EQ(player.played_out().error(),
            "d.demo:4: the game ended with 3 recorded reads not played");
}

TEST(DemoPlayer, ReadsLeftInARunAreUnplayed) {
  const auto parsed = parse_demo("slope-demo 1\npoll empty\nbutton 2 40 0\nend 41\n");
  ASSERT_TRUE(parsed);
  DemoPlayer player(parsed->runs, "d.demo");
  ASSERT_NE(player.replay({InputStream::poll}), nullptr);
  ASSERT_NE(player.replay({InputStream::button, 2}), nullptr);
  ASSERT_FALSE(player.played_out());
  EXPECT_EQ(player.played_out().error(),
            "d.demo:3: the game ended with 39 recorded reads not played");
  // Button 2 is not button 3.
  EXPECT_EQ(player.replay({InputStream::button, 3}), nullptr);
}

TEST(DemoFile, ExpandingRunsKeepsEveryRead) {
  DemoWriter writer;
  // Puts a "G" at 0, 100 and so on up to 900. Ten single "G" reads, each followed by 99 empty
  // polls, make the 20 runs checked at the end. With polls alone, expand() gives the reads back in
  // their true order.
  for (int i = 0; i < 1000; ++i) writer.add(poll(i % 100 == 0 ? "G" : ""));
  const auto parsed = parse_demo(writer.text());
  ASSERT_TRUE(parsed);
  const auto events = expand(parsed->runs);
  ASSERT_EQ(events.size(), 1000u);
  EXPECT_EQ(events[0], poll("G"));
  EXPECT_EQ(events[100], poll("G"));
  EXPECT_EQ(events[101], poll(""));
  EXPECT_EQ(parsed->runs.size(), 20u);
}

}  // namespace
}  // namespace slope
