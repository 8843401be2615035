// SPDX-License-Identifier: MIT
// Makes the regression demos by playing the real game on the headless machine with a scripted
// player: an autopilot that steers round the trees it can see coming, answers the question and the
// game-over screen, and at a planned point stops dodging. Each run is recorded, and the recording
// must be the committed demo; SLOPE_REWRITE_DEMOS=1 writes them (and their endings) afresh.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../program_exit_of.hpp"
#include "autopilot.hpp"
#include "demo_fixtures.hpp"
#include "demo_link.hpp"
#include "game.hpp"
#include "headless/headless_machine.hpp"
#include "host/options.hpp"
#include "services.hpp"

namespace slope::demos {
namespace {

using platform::KeyEvent;
using platform::ScreenImage;
using platform::headless::HeadlessMachine;
using platform::headless::row_text;
using platform::headless::screen_text;

enum class Restart { key, latched_button, held_button };

// One game of a scenario: the skier dodges until `frames` frames have passed and `trees` trees are
// on the slope, then runs into the next tree; the game-over screen is answered by `restart`, or by
// Q after the last game.
struct GamePlan {
  int frames = 0;
  int trees = 1;
  Restart restart = Restart::key;
};

struct Scenario {
  const char* name;
  std::int32_t time_of_day_cs;  // gives the seed
  const char* answer;           // typed before the first game
  bool joystick;
  std::vector<GamePlan> games;
  std::int64_t quit_after_frames = 0;  // Q at the first game over past this many frames in all
};

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"keyboard_three_games",
       ((9 * 60 + 14) * 60 + 33) * 100 + 20,
       "N\r",
       false,
       {{120, 1, Restart::key}, {40, 1, Restart::key}, {400, 1, Restart::key}}},
      {"joystick_buttons",
       ((17 * 60 + 41) * 60 + 8) * 100 + 70,
       "  Y\r",
       true,
       {{200, 1, Restart::latched_button}, {90, 1, Restart::held_button}, {30, 1, Restart::key}}},
      {"flag_catch", ((11 * 60 + 3) * 60 + 52) * 100, "n\r", false, {{320, 1, Restart::key}}},
      {"ten_trees", ((20 * 60 + 27) * 60 + 45) * 100 + 5, "Yes\r", true, {{0, 10, Restart::key}}},
      {"redo_from_start",
       ((6 * 60 + 58) * 60 + 19) * 100 + 50,
       "Y,N\rG\r",
       false,
       {{60, 1, Restart::key}, {10, 1, Restart::key}}},
      // The speed benchmark: games that each fill the slope with ten trees, 10,000 frames in all.
      {"ten_trees_10000_frames", ((13 * 60 + 37) * 60 + 29) * 100, "Y\r", true,
       std::vector<GamePlan>(60, GamePlan{0, 10, Restart::key}), 10000},
  };
  return all;
}

struct Recording {
  std::string demo;
  platform::ScreenImage screen;
  RunCounts counts;
  int status = -1;
  int most_trees = 0;
  bool flag_caught = false;
  bool redo_shown = false;
  int score = 0;  // the game's when the run ended
};

Recording record(const Scenario& scenario) {
  HeadlessMachine machine;
  machine.set_time_of_day_cs(scenario.time_of_day_cs);
  machine.type_text(scenario.answer, {});
  Services services(machine.devices(), {});
  DemoRecorder recorder;
  attach_tap(services, recorder);
  game::Game game(services);
  Recording out;

  std::size_t game_index = 0;
  int game_over_pictures = 0;
  bool answered = false;
  bool held = false;
  machine.on_present([&](const ScreenImage& screen) {
    const auto& s = game.state();
    if (s.asked == 0) return;  // still at the question
    if (row_text(screen, 14, 2, 16) == "Redo from start") out.redo_shown = true;
    const auto& plan = scenario.games[std::min(game_index, scenario.games.size() - 1)];
    if (shows_game_over(screen)) {
      // The player answers six clock ticks after YOUR DEAD shows: a key is typed then, and a
      // button is pressed at the sixth picture, which a stick's ticking wait shows then.
      const bool enough =
          scenario.quit_after_frames > 0 && recorder.counts().frames >= scenario.quit_after_frames;
      const bool last = enough || game_index + 1 >= scenario.games.size();
      const auto answer_at = machine.now() + 6 * platform::kClockTick;
      ++game_over_pictures;
      if (answered) return;
      if (last || plan.restart == Restart::key) {
        machine.type_text(last ? "Q" : "G", answer_at);
        answered = true;
        ++game_index;
        return;
      }
      if (game_over_pictures != 6) return;
      answered = true;
      if (plan.restart == Restart::latched_button) {
        machine.tap_button(1);  // the second stick's first button
      } else {
        machine.set_button(2, true);  // the first stick's second button, held
        held = true;
      }
      ++game_index;
      return;
    }
    game_over_pictures = 0;
    answered = false;
    if (held) {
      machine.set_button(2, false);
      held = false;
    }
    out.most_trees = std::max(out.most_trees, s.tree_count);
    const bool reckless = s.frame_count >= plan.frames && s.tree_count >= plan.trees;
    const int d = reckless ? charge(s) : dodge(s, 15);
    if (scenario.joystick) {
      machine.set_axis(0, static_cast<std::uint8_t>(d < 0 ? 30 : d > 0 ? 220 : 120));
    } else if (d != s.direction && machine.keys_waiting() == 0) {
      machine.type_text(d < 0 ? "F" : d > 0 ? "H" : "G");
    }
  });
  if (const auto exit = exit_of([&] { game.run(); })) out.status = exit->status();
  out.flag_caught = !machine.played_tones().empty();
  out.demo = recorder.writer().text();
  out.screen = services.screen_image();
  out.counts = recorder.counts();
  out.score = game.state().score;
  return out;
}

void PrintTo(const Scenario& scenario, std::ostream* os) {
  *os << scenario.name;
}

class MakeDemo : public ::testing::TestWithParam<Scenario> {};

TEST_P(MakeDemo, RecordsTheCommittedDemoAndPlaysItBackTheSame) {
  const auto& scenario = GetParam();
  const auto recorded = record(scenario);
  ASSERT_EQ(recorded.status, 0);
  if (scenario.quit_after_frames == 0) {
    EXPECT_EQ(recorded.counts.games, static_cast<int>(scenario.games.size()));
  }
  const std::string name = scenario.name;
  if (name.find("ten_trees") != std::string::npos) {
    EXPECT_EQ(recorded.most_trees, 10);
  }
  if (name == "flag_catch") {
    EXPECT_TRUE(recorded.flag_caught);
  }
  if (name == "redo_from_start") {
    EXPECT_TRUE(recorded.redo_shown);
  }
  if (name == "ten_trees_10000_frames") {
    EXPECT_GE(recorded.counts.frames, 10000);
  }

  // Played back on another machine, the recording ends on the very same screen.
  const auto parsed = parse_demo(recorded.demo);
  ASSERT_TRUE(parsed) << parsed.error().line << ": " << parsed.error().message;
  const auto played = time_demo(parsed.value().runs, name);
  EXPECT_EQ(played.status, 0) << played.message;
  EXPECT_EQ(played.unplayed, "");
  EXPECT_EQ(played.counts.frames, recorded.counts.frames);
  EXPECT_EQ(played.final_score, recorded.score);
  EXPECT_EQ(screen_text(played.screen), screen_text(recorded.screen));
  EXPECT_EQ(played.screen, recorded.screen);

  const auto expected_ending = ending(recorded.counts, recorded.score, recorded.screen);
  if (rewriting()) {
    write_text(demo_path(name), recorded.demo);
    write_text(ending_path(name), expected_ending);
    GTEST_SKIP() << "wrote " << demo_path(name);
  }
  EXPECT_EQ(recorded.demo, read_text(demo_path(name)))
      << "the scripted player no longer records " << demo_path(name);
}

// A run in a link: the scripted player's games of half a minute, a minute and three minutes at
// 15 frames a second, each recorded and put in a link. A minute of play must fit in fewer than a
// thousand characters; the lengths are printed for the record.
TEST(RunLinkLength, AMinuteOfPlayTakesFewerThanAThousandCharacters) {
  std::vector<std::size_t> lengths;
  for (const int seconds : {30, 60, 180}) {
    // A seed under which the scripted player outlives three minutes on the keys.
    const Scenario scenario{
        "link", ((10 * 60 + 24) * 60 + 9) * 100, "N\r", false, {{seconds * 15, 1, Restart::key}}};
    const auto recorded = record(scenario);
    ASSERT_EQ(recorded.status, 0);
    // The skier dodged for as long as planned: the game lasted that long, or a little longer.
    ASSERT_GE(recorded.counts.frames, seconds * 15);
    ASSERT_LT(recorded.counts.frames, seconds * 15 + 200);
    const auto run = run_text_of_demo(recorded.demo);
    ASSERT_TRUE(run) << run.error();
    const auto back = demo_text_of_run(run.value());
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value(), recorded.demo);
    const std::string link = std::string(kDefaultShareUrl) + "#run=" + run.value();
    std::printf("run link: a game of %d s (%lld frames, %zu bytes of demo): %zu characters\n",
                seconds, static_cast<long long>(recorded.counts.frames), recorded.demo.size(),
                link.size());
    lengths.push_back(link.size());
  }
  EXPECT_LT(lengths[1], 1000u);
  // Longer play takes a longer link, but far less than in proportion to the text.
  EXPECT_LT(lengths[0], lengths[1]);
  EXPECT_LT(lengths[1], lengths[2]);
}

INSTANTIATE_TEST_SUITE_P(Scripted, MakeDemo, ::testing::ValuesIn(scenarios()),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace slope::demos
