// SPDX-License-Identifier: MIT
// The command line: every option the program takes, and the one line for each that is wrong.

#include "options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace slope {
namespace {

using ::testing::HasSubstr;

// Runs tables of argument lists through parse_options and checks what comes back, without starting
// a game. A row of the first table pairs a line that must be accepted with a predicate over the
// Options it yields; a row of the second pairs a line that must be refused with a fragment of its
// error. Rows share no state, so their order does not matter.
Result<Options> parse(std::vector<std::string_view> arguments) {
  return parse_options(arguments);
}

struct GoodLine {
  std::vector<std::string_view> arguments;
  // Looks only at the fields its row is about, so a new option with a default does not disturb the
  // rows already here.
  std::function<bool(const Options&)> holds;
  const char* what;
};

TEST(Options, TakesEveryOption) {
  const std::vector<GoodLine> lines = {
      {{}, [](const Options& o) { return o.frames_per_second == 15 && !o.window; }, "defaults"},
      {{"--fps", "60"}, [](const Options& o) { return o.frames_per_second == 60; }, "--fps N"},
      {{"--fps=5"}, [](const Options& o) { return o.frames_per_second == 5; }, "--fps=N"},
      {{"--mute", "--window"}, [](const Options& o) { return o.mute && o.window; }, "switches"},
      {{"-h"}, [](const Options& o) { return o.show_help; }, "-h"},
      {{"--version"}, [](const Options& o) { return o.show_version; }, "--version"},
      {{"--record", "a.demo", "--force"},
       [](const Options& o) { return o.record_path == "a.demo" && o.force; },
       "--record with --force"},
      {{"--dump-screen=s", "--force"},
       [](const Options& o) { return o.dump_screen_path == "s" && o.force; },
       "--dump-screen with --force"},
      {{"--timedemo", "t.demo", "--dump-screen", "s"},
       [](const Options& o) { return o.timedemo_path == "t.demo" && o.dump_screen_path == "s"; },
       "--timedemo with --dump-screen"},
      {{"--playdemo", "p.demo"},
       [](const Options& o) { return o.playdemo_path == "p.demo"; },
       "--playdemo"},
  };
  for (const auto& line : lines) {
    const auto parsed = parse(line.arguments);
    // Has to be an ASSERT: value() below is only meaningful on success. It also ends the test, so
    // rows after a refused one are not tried.
    ASSERT_TRUE(parsed) << line.what << ": " << parsed.error();
    EXPECT_TRUE(line.holds(parsed.value())) << line.what;
  }
}

TEST(Options, NamesTheOptionAtFault) {
  // 4 and 61 sit just outside the range whose ends, 5 and 60, the test above accepts. An empty
  // value after '=' still counts as a value for '--help=', but as a missing file for
  // '--dump-screen='.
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
  };
  for (const auto& [arguments, message] : lines) {
    const auto parsed = parse(arguments);
    ASSERT_FALSE(parsed) << message;
    EXPECT_THAT(parsed.error(), HasSubstr(message));
    // The fragment covers only part of the message, so this checks the whole of it for a line
    // break.
    EXPECT_EQ(parsed.error().find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace slope
