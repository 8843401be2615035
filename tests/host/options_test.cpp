// SPDX-License-Identifier: MIT
// The command line: every option the program takes, and the one line for each that is wrong.

#include "host/options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace slope {
namespace {

using ::testing::HasSubstr;

// The arguments start at the first option, without the program's name: an empty list stands for a
// bare command line.
Result<Options> parse(std::vector<std::string_view> arguments) {
  return parse_options(arguments);
}

// The mode asked for, when it is a `M`.
template <class M>
const M* asked(const Options& o) {
  // Null when another mode was asked for, so the result serves both as a yes or no and as the way
  // to the mode's own fields. It points into the options given and must not outlive them.
  return std::get_if<M>(&o.mode);
}

// One command line that must be accepted, with the check its options have to pass.
struct GoodLine {
  std::vector<std::string_view> arguments;
  // A check may return the pointer from asked as it is: std::function turns it into a bool, true
  // when that mode was chosen.
  std::function<bool(const Options&)> holds;
  // Printed when the line fails, since a check cannot be shown in a message.
  const char* what;
};

TEST(Options, TakesEveryOption) {
  const std::vector<GoodLine> lines = {
      {{},
       [](const Options& o) {
         // With no arguments the mode is still set, to Play, rather than left without a value.
         return o.frames_per_second == 15 && !o.window && asked<mode::Play>(o);
       },
       "defaults"},
      {{"--fps", "60"}, [](const Options& o) { return o.frames_per_second == 60; }, "--fps N"},
      {{"--fps=5"}, [](const Options& o) { return o.frames_per_second == 5; }, "--fps=N"},
      {{"--mute", "--window"}, [](const Options& o) { return o.mute && o.window; }, "switches"},
      {{"-h"}, [](const Options& o) { return asked<mode::Help>(o); }, "-h"},
      {{"--version"}, [](const Options& o) { return asked<mode::Version>(o); }, "--version"},
      {{"--record", "a.demo", "--force"},
       [](const Options& o) {
         // The pointer is tested before its fields are read, so a wrong mode fails the check
         // instead of crashing the test.
         const auto* r = asked<mode::Record>(o);
         return r && r->file == "a.demo" && o.force;
       },
       "--record with --force"},
      {{"--dump-screen=s", "--force"},
       [](const Options& o) { return o.dump_screen_path == "s" && o.force; },
       "--dump-screen with --force"},
      {{"--timedemo", "t.demo", "--dump-screen", "s"},
       [](const Options& o) {
         const auto* t = asked<mode::TimeDemo>(o);
         return t && t->demo == "t.demo" && o.dump_screen_path == "s";
       },
       "--timedemo with --dump-screen"},
      {{"--playdemo", "p.demo"},
       [](const Options& o) {
         const auto* p = asked<mode::PlayDemo>(o);
         return p && p->demo == "p.demo";
       },
       "--playdemo"},
      {{"--playdemo", "https://x.example/#run=slope-run:abc"},
       [](const Options& o) {
         // The link has to come through whole: neither its '=' nor its '#' may cut the value
         // short.
         const auto* p = asked<mode::PlayDemo>(o);
         return p && p->demo == "https://x.example/#run=slope-run:abc";
       },
       "--playdemo LINK"},
      {{"--replay", "1", "--window", "--dump-screen", "s"},
       [](const Options& o) {
         const auto* r = asked<mode::Replay>(o);
         return r && r->rank == 1 && o.window && o.dump_screen_path == "s";
       },
       "--replay N in the window"},
      {{"--replay=10"},
       [](const Options& o) {
         // The last place allowed. The first is tried just above, and 0 and 11 are among the
         // refused lines below.
         return asked<mode::Replay>(o) && asked<mode::Replay>(o)->rank == 10;
       },
       "--replay=10"},
      {{"--verify", "best:3"},
       [](const Options& o) {
         // The source stays as typed. Parsing does not turn best:3 into a place here;
         // best_game_named, tested at the end, does that for a name.
         return asked<mode::Verify>(o) && asked<mode::Verify>(o)->source == "best:3";
       },
       "--verify best:N"},
      {{"--race", "best:2", "--game", "3", "--record", "r.demo", "--force"},
       [](const Options& o) {
         // With a race, the file to record goes into the race's own field and the mode stays Race,
         // not Record. That recording is also what lets '--force' through.
         const auto* r = asked<mode::Race>(o);
         return r && r->run == "best:2" && r->game == 3 && r->record == "r.demo" && o.force;
       },
       "--race RUN --game N --record FILE"},
      {{"--record", "r.demo", "--race=run.demo"},
       [](const Options& o) {
         // The same pair in the other order: '--record' comes first here and must still end up as
         // part of the race. Without '--game', the game is left unset rather than given a number.
         const auto* r = asked<mode::Race>(o);
         return r && r->run == "run.demo" && !r->game && r->record == "r.demo";
       },
       "--record FILE --race=RUN"},
      {{"--daily", "--window"},
       [](const Options& o) {
         // An empty name means that the daily game is not recorded.
         const auto* d = asked<mode::Daily>(o);
         return d && d->record.empty() && o.window;
       },
       "--daily"},
      {{"--share=run.demo"},
       [](const Options& o) {
         return asked<mode::Share>(o) && asked<mode::Share>(o)->source == "run.demo";
       },
       "--share FILE"},
      {{"--submit", "best:1", "--name", "Ann"},
       [](const Options& o) {
         return asked<mode::Submit>(o) && asked<mode::Submit>(o)->source == "best:1" &&
                o.name == "Ann";
       },
       "--submit best:N --name NAME"},
      {{},
       [](const Options& o) { return o.share_url == kDefaultShareUrl && !asked<mode::Replay>(o); },
       "no replay, the default page"},
      {{"--scores"}, [](const Options& o) { return asked<mode::Scores>(o); }, "--scores"},
      // What prints and exits wins over the run asked for, help first.
      {{"--record", "a.demo", "--scores"},
       [](const Options& o) { return asked<mode::Scores>(o); },
       "--scores over --record"},
      {{"--scores", "--version", "--playdemo", "p"},
       [](const Options& o) { return asked<mode::Version>(o); },
       "--version over --scores"},
      {{"--version", "--help"}, [](const Options& o) { return asked<mode::Help>(o); }, "--help"},
      // The same mode twice is taken at its last value.
      {{"--playdemo", "a", "--playdemo", "b"},
       [](const Options& o) {
         // A repeat replaces the earlier value and is no conflict, unlike two different modes,
         // which are refused in the next test.
         return asked<mode::PlayDemo>(o) && asked<mode::PlayDemo>(o)->demo == "b";
       },
       "--playdemo twice"},
  };
  // A line that does not parse ends the test, as there is no value to check. A line that parses
  // but fails its check is reported, and the rest are still tried.
  for (const auto& line : lines) {
    const auto parsed = parse(line.arguments);
    ASSERT_TRUE(parsed) << line.what << ": " << parsed.error();
    EXPECT_TRUE(line.holds(parsed.value())) << line.what;
  }
}

TEST(Options, NamesTheOptionAtFault) {
  // Each text need only be a part of the error, so several lines give just the words that tell
  // their case apart. Conflicts are refused even beside '--help', although help wins over a single
  // mode. Limits are tried one step outside: 4 and 61 for '--fps', where 5 and 60 are accepted
  // above.
  const std::vector<std::pair<std::vector<std::string_view>, const char*>> lines = {
      {{"--fps"}, "option '--fps' needs a number"},
      {{"--fps", "4"}, "'4' is not a number from 5 to 60"},
      {{"--fps", "61"}, "'61' is not a number from 5 to 60"},
      {{"--fps=15x"}, "'15x' is not a number"},
      {{"--mute=loud"}, "option '--mute': 'loud' is not yes or no"},
      {{"--window=maybe"}, "option '--window': 'maybe' is not yes or no"},
      {{"--scores=1"}, "option '--scores' takes no value"},
      {{"--help=x"}, "option '--help' takes no value"},
      {{"--help="}, "option '--help' takes no value"},
      {{"--version=x"}, "option '--version' takes no value"},
      {{"--force=1", "--record", "a"}, "option '--force' takes no value"},
      {{"--record"}, "option '--record' needs a file"},
      {{"--dump-screen="}, "option '--dump-screen' needs a file"},
      {{"--record", "a", "--playdemo", "b"}, "go one at a time"},
      {{"--force"}, "option '--force' goes with '--record' or '--dump-screen'"},
      {{"--force", "--playdemo", "b"}, "option '--force' goes with"},
      {{"--colour"}, "unknown option '--colour' (try 'slope --help')"},
      {{"--replay"}, "option '--replay' needs the place of a best game (1-10)"},
      {{"--replay", "0"}, "option '--replay': '0' is not a place from 1 to 10"},
      {{"--replay", "11"}, "option '--replay': '11' is not a place from 1 to 10"},
      {{"--replay=first"}, "option '--replay': 'first' is not a place from 1 to 10"},
      {{"--verify"}, "option '--verify' needs a demo file, a link or best:N"},
      {{"--share="}, "option '--share' needs a demo file, a link or best:N"},
      {{"--replay", "1", "--playdemo", "b"}, "go one at a time"},
      {{"--verify", "a", "--share", "b"}, "go one at a time"},
      {{"--record", "a", "--timedemo", "b", "--record", "c"}, "go one at a time"},
      {{"--help", "--record", "a", "--playdemo", "b"}, "go one at a time"},
      {{"--race"}, "option '--race' needs a demo file, a link or best:N"},
      {{"--race", "r", "--game", "0"}, "option '--game' needs the place of a game"},
      {{"--race", "r", "--game=2x"}, "option '--game' needs the place of a game"},
      {{"--game", "2"}, "option '--game' picks the game '--race' races: it needs '--race RUN'"},
      {{"--race", "r", "--daily"}, "options '--race' and '--daily' go one at a time"},
      {{"--race", "r", "--playdemo", "p"}, "option '--race' plays a game of your own"},
      {{"--daily", "--replay", "1"}, "option '--daily' plays a game of your own"},
      {{"--daily=yes"}, "option '--daily' takes no value"},
      {{"--race", "r", "--force"}, "option '--force' goes with '--record' or '--dump-screen'"},
      {{"--daily", "--record", "a", "--playdemo", "b"}, "go one at a time"},
      {{"--share", "a", "--dump-screen", "s"},
       "option '--dump-screen' does not go with '--share', which plays nothing"},
      {{"--submit"}, "option '--submit' needs a demo file, a link or best:N"},
      {{"--submit", "a", "--share", "b"}, "go one at a time"},
      {{"--name="}, "option '--name' needs the name to send runs under"},
      {{"--submit", "a", "--dump-screen", "s"},
       "option '--dump-screen' does not go with '--submit', which plays nothing"},
  };
  for (const auto& [arguments, message] : lines) {
    const auto parsed = parse(arguments);
    // Stops here if the line was accepted, because only a failed parse has an error to read.
    ASSERT_FALSE(parsed) << message;
    EXPECT_THAT(parsed.error(), HasSubstr(message));
    // The error must fit on one line, so not even a newline at its end is allowed.
    EXPECT_EQ(parsed.error().find('\n'), std::string::npos);
  }
}

// Only 'best:' followed by a whole number from 1 to 10 names a best game. Anything else gives no
// value instead of an error, which leaves a name such as run.demo free to be a file.
TEST(Options, BestGamesAreNamedByTheirPlace) {
  EXPECT_EQ(best_game_named("best:1"), 1);
  EXPECT_EQ(best_game_named("best:10"), 10);
  // In turn: a place below the range, one above it, no number, a number with more after it, no
  // colon, and an ordinary file name.
  for (const std::string_view name :
       {"best:0", "best:11", "best:", "best:1x", "best1", "run.demo"}) {
    EXPECT_EQ(best_game_named(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace slope
