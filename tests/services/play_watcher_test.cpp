// SPDX-License-Identifier: MIT
// What the host is told of the play: each game once, as it ends, with the seconds TIME showed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services_fixture.hpp"

namespace slope::testing {
namespace {

class Watcher final : public PlayWatcher {
 public:
  void game_ended(int survived_s) override { seconds.push_back(survived_s); }
  std::vector<int> seconds;
};

// TIME rounds to the nearest second, half a second up; the seconds kept are the ones it showed.
TEST_F(ServicesTest, AGameEndsOnceWithTheSecondsTimeShowed) {
  struct Case {
    MonoTime lasted;
    std::string time;
    int seconds;
  };
  const Case cases[] = {
      {0ms, "00:00:00", 0},          {490ms, "00:00:00", 0},  {500ms, "00:00:01", 1},
      {2490ms, "00:00:02", 2},       {2500ms, "00:00:03", 3}, {59500ms, "00:01:00", 60},
      {3599490ms, "00:59:59", 3599},
  };
  Watcher watcher;
  services->set_play_watcher(&watcher);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    watcher.seconds.clear();
    services->set_clock("00:00:00");
    machine.advance_by(c.lasted);
    EXPECT_EQ(services->read_clock(), c.time);
    EXPECT_TRUE(watcher.seconds.empty()) << "told before the game ended";
    // Game over switches the buttons on, which ends the game; the waits after it do not end it
    // again.
    services->enable_buttons();
    EXPECT_EQ(watcher.seconds, std::vector<int>{c.seconds});
    services->wait_for_input();
    services->wait_for_input();
    EXPECT_EQ(watcher.seconds, std::vector<int>{c.seconds});
  }
}

// The question's line ends no game; a game ended by reading a line, or by the wait for a key
// alone, is told once too.
TEST_F(ServicesTest, TheQuestionEndsNoGame) {
  Watcher watcher;
  services->set_play_watcher(&watcher);
  machine.type_text("N\r");
  services->read_line("ARE YOU GOING TO USE A JOYSTICK");
  EXPECT_TRUE(watcher.seconds.empty());
  services->set_clock("00:00:00");
  machine.advance_by(1200ms);
  machine.type_text("Y\r");
  services->read_line("AGAIN");
  services->wait_for_input();
  EXPECT_EQ(watcher.seconds, std::vector<int>{1});
  services->set_clock("00:00:00");
  machine.advance_by(4500ms);
  services->wait_for_input();
  services->wait_for_input();
  EXPECT_EQ(watcher.seconds, (std::vector<int>{1, 5}));
}

}  // namespace
}  // namespace slope::testing
