// SPDX-License-Identifier: MIT
// The run plan: the frame rate a recording plays at, whatever holds it (a file, a link, a kept
// replay) and whatever front end shows it; a demo of other rules refused before any display is
// taken; the settings' fault; and a replay played out, told in one line.

#include "app/run_plan.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "../temp_folder.hpp"
#include "captured.hpp"
#include "demo_io.hpp"
#include "demo_link.hpp"
#include "headless/headless_machine.hpp"

namespace slope {
namespace {

namespace fs = std::filesystem;
using platform::ScreenImage;
using platform::headless::HeadlessMachine;
using platform::headless::row_text;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Each test works inside one temporary folder, and plan() parses a command line and plans it
// against place_. A test therefore steers the planning by changing place_ (page, settings_fault)
// before it calls plan(). A "--replay 1" has something to play only once play_a_game_at has filled
// the score table in place_.data_directory.
class RunPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    place_.data_directory = dir_ / "data";
    place_.read_link = load_demo_argument;
    place_.err = err_.get();
  }

  // One game played at `fps` frames a second as the player's own, until its YOUR DEAD, then Q:
  // its best score keeps the session's replay. The recording, as a demo file holds it.
  std::string play_a_game_at(int fps) {
    HeadlessMachine machine;
    machine.type_text("N\r", 100ms);
    // Runs at each picture shown, so the Q goes in only once the game over stands on the screen;
    // that Q ends run_game with status 0.
    machine.on_present([&machine](const ScreenImage& screen) {
      if (row_text(screen, 10, 10, 18) == "YOUR DEAD") machine.type_key({'Q'});
    });
    ScoreKeeper keeper(place_.data_directory);
    // With no path to record to, the run counts as the player's own and its score is kept; a run
    // recorded to a file would leave the table without it.
    DemoSession demo({});
    EXPECT_TRUE(demo.prepare());
    // keep_replays is needed beside the keeper: without it the table's entry has an empty replay,
    // and "--replay 1" would have nothing to play.
    EXPECT_EQ(run_game(machine.devices(), {.frames_per_second = fps}, demo, out_.get(), err_.get(),
                       {.scores = &keeper, .keep_replays = true}),
              0)
        << err_.text();
    return demo.recording();
  }

  std::string write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed back.
    std::ofstream(path) << text;
    return path.string();
  }

  // `defaults` stands in for the settings file: the arguments are parsed on top of it. The
  // arguments are only views, so the caller's strings must outlive the call.
  Result<RunPlan, PlanFault> plan(std::vector<std::string_view> arguments, Options defaults = {}) {
    const auto options = parse_options(arguments, defaults);
    EXPECT_TRUE(options) << options.error();
    return plan_run(options.value(), place_);
  }

  TempFolder temp_{"slope-plan"};
  // Initialised from temp_, so it must stay declared after it.
  fs::path dir_ = temp_.path();
  PlanPlace place_;
  Captured out_;
  Captured err_;
};

TEST_F(RunPlanTest, ARecordingPlaysAtItsOwnRateUnlessTheCommandLineGivesOne) {
  // 5 is a rate that neither the settings (20) nor an --fps below gives, so a plan at 5 cannot
  // have taken its rate from either.
  const std::string recorded = play_a_game_at(5);
  const std::string demo = write("five.demo", recorded);
  const auto text = run_text_of_demo(recorded);
  ASSERT_TRUE(text) << text.error();
  const std::string link = "https://x.example/#run=" + text.value();
  Options twenty;  // what a settings file of "fps = 20" gives
  twenty.frames_per_second = 20;
  // Kept in a named string, as demo and link are: the cases hold views only, and a temporary's
  // text would be gone before the loop reads it.
  const std::string new_demo = (dir_ / "new.demo").string();
  struct Case {
    std::vector<std::string_view> arguments;
    Options defaults;
    int fps;
    const char* what;
  };
  // The order of precedence, read from the rows: --fps first, then the recording's own rate, then
  // the settings'. With settings of 20, the demo plays at 5, and at 30 with "--fps 30"; a game
  // with no recording to play runs at 20.
  const std::vector<Case> cases = {
      {{"--playdemo", demo}, {}, 5, "a file"},
      {{"--playdemo", link}, {}, 5, "a link"},
      {{"--playdemo", text.value()}, {}, 5, "a run's text"},
      {{"--replay", "1"}, {}, 5, "a kept replay"},
      {{"--playdemo", demo}, twenty, 5, "a file, over the settings' rate"},
      {{"--playdemo", link, "--window"}, twenty, 5, "a link in the window"},
      {{"--playdemo", demo, "--fps", "30"}, twenty, 30, "a file at --fps"},
      {{"--playdemo", link, "--fps=60"}, {}, 60, "a link at --fps"},
      {{"--replay", "1", "--fps", "15"}, twenty, 15, "a kept replay at --fps"},
      {{}, twenty, 20, "the player's own game, at the settings' rate"},
      {{"--record", new_demo}, twenty, 20, "a recording"},
  };
  for (const auto& c : cases) {
    const auto planned = plan(c.arguments, c.defaults);
    ASSERT_TRUE(planned) << c.what << ": " << planned.error().message;
    // The plan is a variant; get_if gives null when another step than a game was planned.
    const auto* game = std::get_if<PlayPlan>(&planned.value());
    ASSERT_NE(game, nullptr) << c.what;
    EXPECT_EQ(game->services.frames_per_second, c.fps) << c.what;
  }
  // The page plays by the same rule.
  place_.page = true;
  const auto in_page = plan({"--playdemo", link});
  ASSERT_TRUE(in_page) << in_page.error().message;
  EXPECT_EQ(std::get<PlayPlan>(in_page.value()).front_end, FrontEnd::page);
  EXPECT_EQ(std::get<PlayPlan>(in_page.value()).services.frames_per_second, 5);
}

TEST_F(RunPlanTest, ADemoOfOtherRulesIsRefusedInOneLineNamingBoth) {
  // The rules line stands before the first read.
  std::string text = play_a_game_at(15);
  // Goes in right after the first newline, which makes it the second line of the demo.
  text.insert(text.find('\n') + 1, "rules 2\n");
  const std::string demo = write("other.demo", text);
  // Turning the demo into a run's text must still succeed with the other rules in it: the refusal
  // is expected from the planning, for a link as for a file.
  const auto link = run_text_of_demo(text);
  ASSERT_TRUE(link) << link.error();
  for (const auto& arguments : std::vector<std::vector<std::string_view>>{
           {"--playdemo", demo}, {"--timedemo", demo}, {"--playdemo", link.value()}}) {
    const auto planned = plan(arguments);
    ASSERT_FALSE(planned) << arguments[0];
    EXPECT_EQ(planned.error().status, kDemoMismatchStatus);
    EXPECT_THAT(planned.error().message, HasSubstr("rules of version 2"));
    EXPECT_THAT(planned.error().message, HasSubstr("plays version 1"));
    EXPECT_EQ(planned.error().message.find('\n'), std::string::npos);
  }
  // A demo that is not there is a different failure from one of other rules, and has its own
  // status.
  const auto missing = plan({"--playdemo", (dir_ / "missing.demo").string()});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().status, kDemoFileStatus);
}

TEST_F(RunPlanTest, OnlyWhatReadsNoSettingsGoesOnWithoutThem) {
  // plan_run gets the fault as ready text and must hand it back unchanged as the message.
  place_.settings_fault = "slope.conf:2: unknown setting 'colour'";
  EXPECT_TRUE(std::holds_alternative<step::Usage>(plan({"--help"}).value()));
  EXPECT_TRUE(std::holds_alternative<step::Version>(plan({"--version"}).value()));
  // No game was played in this test, so the scores are planned without a table being there.
  EXPECT_TRUE(std::holds_alternative<step::Scores>(plan({"--scores"}).value()));
  for (const auto& arguments : std::vector<std::vector<std::string_view>>{
           {}, {"--verify", "a.demo"}, {"--share", "best:1"}, {"--replay", "1"}}) {
    // Neither a.demo nor a first best score exists here, yet the message must equal the settings'
    // fault: it has to be told before the demo or the replay is looked for.
    const auto planned = plan(arguments);
    ASSERT_FALSE(planned);
    EXPECT_EQ(planned.error().status, 2);
    EXPECT_EQ(planned.error().message, place_.settings_fault);
  }
}

TEST_F(RunPlanTest, AReplayPlayedOutSaysWhatReplayingGave) {
  play_a_game_at(15);
  const auto planned = plan({"--replay", "1"});
  ASSERT_TRUE(planned) << planned.error().message;
  // A reference into `planned`, which must live as long as the loop; both rounds play the same
  // plan, each with its own machine and session.
  const auto& game = std::get<PlayPlan>(planned.value());
  ASSERT_TRUE(game.replay);
  for (const bool stopped : {false, true}) {
    HeadlessMachine machine;
    // Stopped early, or left at its end, which stands until a key.
    machine.type_key({static_cast<std::uint8_t>(stopped ? 'Q' : 'x')}, stopped ? 500ms : 1h);
    DemoSession demo(game.demo);
    ASSERT_TRUE(demo.prepare());
    Captured out;
    // Empty until the end is told, so a run that never called `ended` matches neither true nor
    // false below.
    std::optional<bool> played_out;
    const int status = play_planned(
        machine.devices(), game, demo, out.get(), err_.get(),
        {.ended = [&](const Services&, const RunEnd& end) { played_out = end.played_out; }});
    EXPECT_EQ(status, 0) << err_.text();
    EXPECT_EQ(played_out, std::optional<bool>(!stopped));
    // The 1 is the number given to --replay. The line must be printed when the replay ran to its
    // end and be absent when Q stopped it, though the status is 0 both times.
    const std::string line = replayed_line(1, *game.replay);
    EXPECT_EQ(out.text().find(line) != std::string::npos, !stopped) << out.text();
  }
}

}  // namespace
}  // namespace slope
