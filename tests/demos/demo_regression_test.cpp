// SPDX-License-Identifier: MIT
// Every committed demo, played back as fast as it goes, must end on its committed screen, score
// and count of frames and games. keyboard_three_games_v1 is the scripted player's run as version 1
// recorded it, its waits at game over a clock tick a pass: old files must go on playing the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_fixtures.hpp"
#include "demo_io.hpp"

namespace slope::demos {
namespace {

std::vector<std::string> committed_demos() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(demos_dir())) {
    if (entry.path().extension() == ".demo") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Regression : public ::testing::TestWithParam<std::string> {};

TEST_P(Regression, PlaysToItsCommittedEnding) {
  const auto& name = GetParam();
  const auto loaded = load_demo(demo_path(name));
  ASSERT_TRUE(loaded) << loaded.error();
  const auto played = time_demo(loaded->runs, demo_path(name));
  EXPECT_EQ(played.status, 0) << played.message;
  EXPECT_EQ(played.unplayed, "");
  const auto expected = read_text(ending_path(name));
  ASSERT_FALSE(expected.empty()) << "no ending for " << name;
  EXPECT_EQ(ending(played.counts, played.final_score, played.screen), expected);
}

// Each game the demo holds, as playing it gives it: together they are the whole run.
TEST_P(Regression, TellsEachGameItHolds) {
  const auto& name = GetParam();
  const auto loaded = load_demo(demo_path(name));
  ASSERT_TRUE(loaded) << loaded.error();
  const auto played = time_demo(loaded->runs, demo_path(name));
  ASSERT_EQ(static_cast<int>(played.games.size()), played.counts.games);
  std::int64_t frames = 0;
  for (std::size_t i = 0; i < played.games.size(); ++i) {
    const auto& game = played.games[i];
    frames += game.frames;
    EXPECT_GT(game.frames, 0) << "game " << i + 1;
    EXPECT_GE(game.score, 0) << "game " << i + 1;
    // 15 frames a second, as TIME counted them when the demo was recorded.
    EXPECT_NEAR(game.seconds, static_cast<double>(game.frames) / 15.0, 2.0) << "game " << i + 1;
    if (i + 1 < played.games.size()) {
      EXPECT_TRUE(game.ended) << "game " << i + 1;
    }
  }
  EXPECT_EQ(frames, played.counts.frames);
  EXPECT_EQ(played.games.back().score, played.final_score);
  // Each was recorded at 15 frames a second, and its clock says so.
  EXPECT_EQ(recorded_frame_rate(loaded->runs, 5, 60), 15);
}

INSTANTIATE_TEST_SUITE_P(Demos, Regression, ::testing::ValuesIn(committed_demos()),
                         [](const auto& test_info) { return test_info.param; });

// Without its demos the suite above would have no case at all, and nothing would fail: every
// committed ending has its demo, and there is at least one.
TEST(RegressionDemos, EveryEndingHasItsDemo) {
  const auto names = committed_demos();
  EXPECT_FALSE(names.empty()) << "no demo in " << demos_dir();
  int endings = 0;
  for (const auto& entry : std::filesystem::directory_iterator(demos_dir())) {
    if (entry.path().extension() != ".ending") continue;
    ++endings;
    const std::string name = entry.path().stem().string();
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << "no demo for " << name;
  }
  EXPECT_GT(endings, 0) << "no ending in " << demos_dir();
}

}  // namespace
}  // namespace slope::demos
