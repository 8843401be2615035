// SPDX-License-Identifier: MIT
// Every committed demo, played back as fast as it goes, must end on its committed screen, score
// and count of frames and games. keyboard_three_games_v1 is the scripted player's run as version 1
// recorded it, its waits at game over a clock tick a pass: old files must go on playing the same.

#include <gtest/gtest.h>

#include <algorithm>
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

INSTANTIATE_TEST_SUITE_P(Demos, Regression, ::testing::ValuesIn(committed_demos()),
                         [](const auto& test_info) { return test_info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Regression);

}  // namespace
}  // namespace slope::demos
