// SPDX-License-Identifier: MIT
#pragma once
// A demo as text: what every outside read of one run gave, in the order the game made them.
//
//   slope-demo 1
//   clock 2 12:34:56
//   line Y
//   line #13
//   clock 15 00:00:00
//   poll 14 empty
//   poll F
//   stick 0 37 128
//   button 2 340 0
//   end 413
//
// Each line after the first is a run of one stream (the clock, the key poll, the line editor's
// keys, one stick axis, one button): how many reads of that stream in a row gave the same value
// (1 when left out), then the value. A run stands where its first read was made, so the streams
// interleave as the game read them while each keeps its runs long. The last line counts every
// read, so that a cut file shows.
//
// A run that did not come to its end by itself (a signal, a hang-up, a closed window, a page
// saved in the middle of a game) is written without the end line: the recording ends there, and
// so does its playback, at the same frame. Its last line still ends with a line end; a file that
// stops in the middle of a line is damaged.
//
// Keys: a printable character stands for itself ("F", "#"), any other character is # and its
// code ("#13" is Enter, "#3" the break as the poll reports it), a key without a character is @
// and its scan code ("@75" is Left). "empty" is a poll that found no key; "break" is the break key
// reaching the line editor.
//
// Version 2 adds two kinds of line, and a demo is written as version 2 only when it has one of
// them: "keys easy" as the second line, when f, g, h and the arrow keys steered too (what the
// poll gave is written down after that translation, so the line only tells how it was played);
// and runs of the pause, "pause 40 wait" for the clock ticks a pause lasted and "pause go" (or
// "pause quit") where it ended, standing before the read that came after it.
//
// Version 4 adds "daily YYYY-MM-DD" right after the version line (after the keys line when there
// is one): the run was played on that day's slope. Only a demo with that line is written as
// version 4.
//
// The rules a run was played under have a version of their own, apart from the file's: a demo
// is played only under the rules it was recorded under, since the same reads give another game
// under others. "rules 2" stands after the version line and the header lines that follow it (the
// keys, the day), before the first run, in a file of any version; without the line, a demo is of
// the first rules, as every demo was before the rules had a version, and it is written only for
// rules other than the first. A program that does not know the line refuses the demo as a bad
// line, which is right: it would not play it true.
//
// Version 5 adds a race: "race 2", the last of the header lines (after the rules line when there
// is one), says that every game of the run began on the slope of the raced run's second game,
// with that game's skier beside it as a ghost. The raced run's own text follows it whole, each of
// its lines after "> ":
//
//   slope-demo 5
//   race 2
//   > slope-demo 1
//   > clock 2 12:34:56
//   > ...
//   > end 2120
//   clock 2 18:02:11
//   ...
//
// The raced run itself, rather than the random state and the ghost's columns it gives, because a
// playback then finds both as the race found them, by replaying it unseen: nothing is taken on
// trust, --verify checks the raced run as it checks the race, and a ghost cannot be made up. A
// raced run costs a race's recording its own length once more (a link deflates the two alike); a
// race of a race holds its raced run's text in turn, at most kMaxRaceDepth deep. A race and a day
// do not go together: a race's games begin on the raced game's slope. Only a race is written as
// version 5.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input_tap.hpp"
#include "result.hpp"

namespace slope {

// The newest version read and written; the older ones are read too, and written when they will do.
// Version 2 added the pause and the easy keys, version 3 the wait at game over written down,
// version 4 the day of a daily run, version 5 the race.
inline constexpr int kDemoVersion = 5;
inline constexpr int kDemoFirstVersion = 1;
inline constexpr std::string_view kDemoMagic = "slope-demo";

// The version of the rules this program plays; it goes up when the same reads would give another
// game. A demo without a rules line is of the first.
inline constexpr int kRulesVersion = 1;
inline constexpr int kFirstRulesVersion = 1;

// `count` reads in a row of one stream that all gave `event`.
struct DemoRun {
  InputEvent event{};
  std::uint32_t count = 1;
  int line = 0;  // where it stands in the text, 1-based; 0 for a run not read from a text
  friend bool operator==(const DemoRun&, const DemoRun&) = default;
};

// How a demo's text ends: with the end line, or cut short where the recording ended.
enum class DemoEnd { whole, cut_short };

struct DemoError {
  int line = 0;  // 1-based
  std::string message;
};

struct ParsedDemo;

// How deep a race of a race may go: a recording holds each raced run's text inside its own.
inline constexpr int kMaxRaceDepth = 8;
// What stands before each line of a raced run's text.
inline constexpr std::string_view kRacedLineMark = "> ";

// The race a run played: the game it raced, and the run that game is in.
struct DemoRace {
  int game = 1;  // its place in the raced run, from 1
  std::shared_ptr<const ParsedDemo> run;
};

struct ParsedDemo {
  std::vector<DemoRun> runs;
  std::uint64_t reads = 0;  // the sum of the counts
  int version = kDemoFirstVersion;
  bool easy_keys = false;            // the "keys easy" line
  std::optional<std::string> daily;  // the "daily" line's day, "YYYY-MM-DD"
  int rules = kFirstRulesVersion;    // the "rules" line's version
  std::optional<DemoRace> race;      // the "race" line, and the raced run's lines after it
  DemoEnd end = DemoEnd::whole;
};

// Whether `text` is a real day written "YYYY-MM-DD" (years 0001 to 9999 of the Gregorian
// calendar).
bool is_day_text(std::string_view text);

// Whether this program plays a demo's rules: nothing, or one line naming both versions.
Result<void> rules_fit(const ParsedDemo& demo);

// Reads a demo's text. Either the runs, or the first fault: not a demo, a newer version, a bad
// line, an end line that does not count the reads above it, or a file that stops in the middle
// of a line.
Result<ParsedDemo, DemoError> parse_demo(std::string_view text);

// A name for the stream in messages: "the clock", "a key poll", "stick 0" ...
std::string describe_read(const InputRead& read);

// Gathers the reads of a run into runs, and writes them as a demo's text.
class DemoWriter final {
 public:
  // The longest run one line holds; a longer one goes on over several lines.
  static constexpr std::uint32_t kMaxCount = 999'999'999;

  void add(const InputEvent& event);
  // The run was played with the easy keys.
  void set_easy_keys(bool easy) { easy_keys_ = easy; }
  // The run was played on the slope of `day` ("YYYY-MM-DD"), or of no day in particular.
  void set_daily(std::optional<std::string> day) { daily_ = std::move(day); }
  // The run races the `game`th game of the run whose demo text is `raced_text`.
  void set_race(int game, std::string raced_text) {
    race_game_ = game;
    race_text_ = std::move(raced_text);
  }
  const std::vector<DemoRun>& runs() const { return runs_; }
  std::uint64_t reads() const { return reads_; }
  // The whole demo, from the version line to the end line; cut short, without the end line.
  std::string text(DemoEnd end = DemoEnd::whole) const;
  // For a file that grows as the run goes, in place of text(): the lines of the runs added since
  // the last call, each run ended there (the next read of its stream begins a new one, which plays
  // back the same), and before the first of them the version line, of the newest version, which
  // holds whatever comes, and the keys and daily lines. The writer keeps none of them.
  std::string take_lines();
  // After the last take_lines() of a whole run: its end line.
  std::string end_line() const;

 private:
  std::vector<DemoRun> runs_;
  // For each stream, the run that its next read may extend (an index into runs_), or none.
  std::optional<std::size_t> open_[kInputStreams]{};
  std::uint64_t reads_ = 0;
  bool easy_keys_ = false;
  std::optional<std::string> daily_;
  int race_game_ = 0;  // 0: not a race
  std::string race_text_;
  bool has_pause_ = false;
  bool has_idle_ = false;
  bool lines_taken_ = false;
};

// One run as the line that holds it, without the line end.
std::string format_run(const DemoRun& run);

// The frame rate a demo was played at, as its clock readings show it: each second of a game's
// clock is read once a frame, so the count most runs of the clock have is the frames a second.
// Nothing when the demo has no whole second of a game to tell by, or no rate from `lowest` to
// `highest` is the most common.
std::optional<int> recorded_frame_rate(const std::vector<DemoRun>& runs, int lowest, int highest);

// A demo's text as the writer writes it, in the demo's own version and ended as it was: the same
// runs as the text it was read from, without the blanks and line ends a file may add.
std::string format_demo(const ParsedDemo& demo);

}  // namespace slope
