// SPDX-License-Identifier: MIT
// The player's comforts, on the services alone: what the host is told of the play, Q in the
// pause, an end asked for while paused, and the clocks around a stop from outside.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "input_tap.hpp"

#include "services_fixture.hpp"

namespace slope::testing {
namespace {

class Watcher final : public PlayListener {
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
  services->add_play_listener(watcher);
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
  services->add_play_listener(watcher);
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

// Plays a tune in the background and shows its last words frame after frame, in play, until
// the game reads a Q; a minute of frames without one is a fault.
[[noreturn]] void tune_in_play(Services& s) {
  s.set_up_text_screen();
  s.set_clock("00:00:00");
  s.play_music("MB O3 L2 CDEC");
  s.move_cursor(23, 5);
  s.write_text("LAST WORDS", false);
  for (int frame = 0; frame < 15 * 60; ++frame) {
    if (s.poll_key() == "Q") s.end_program();
    s.finish_frame();
  }
  throw std::runtime_error("the run did not end");
}

// Q in the pause ends the run as Q read by the game ends it: the same last screen, the music cut
// off, the display given back, status 0.
TEST_F(ServicesTest, QInThePauseEndsTheRunAsTheGamesQDoes) {
  machine.type_text("Q", 500ms);
  const auto by_the_game = exit_of([&] { tune_in_play(*services); });
  ASSERT_TRUE(by_the_game);
  ASSERT_EQ(by_the_game->status(), 0);
  const platform::ScreenImage quit = image();

  HeadlessMachine paused;
  Services s(paused.devices(), {});
  paused.type_text("P", 500ms);
  bool sounded_in_pause = false;
  paused.on_present([&](const platform::ScreenImage& picture) {
    const bool notice =
        platform::headless::screen_text(picture).find("PAUSED") != std::string::npos;
    if (!notice) return;
    sounded_in_pause = paused.sounding();
    paused.type_text("q");
  });
  const auto from_the_pause = exit_of([&] { tune_in_play(s); });
  ASSERT_TRUE(from_the_pause);
  EXPECT_EQ(from_the_pause->status(), 0);
  EXPECT_TRUE(sounded_in_pause) << "the tune was over before the pause";
  EXPECT_FALSE(paused.sounding());
  EXPECT_TRUE(paused.given_back());
  EXPECT_EQ(platform::headless::screen_text(s.screen_image()),
            platform::headless::screen_text(quit));
  EXPECT_EQ(s.screen_image().cursor_row, quit.cursor_row);
  EXPECT_TRUE(s.screen_image().cursor_visible);
}

// The run may be asked to end (the window closed, a signal) while the pause waits for a key: it
// ends then, with that status, and the pause shows no second picture.
TEST_F(ServicesTest, AnEndAskedForInThePauseEndsTheRun) {
  machine.type_text("P", 500ms);
  int pictures_in_pause = 0;
  machine.on_present([&](const platform::ScreenImage& picture) {
    if (platform::headless::screen_text(picture).find("PAUSED") == std::string::npos) return;
    if (++pictures_in_pause == 1) machine.request_end(143, machine.now() + 2s);
    if (pictures_in_pause > 100) throw std::runtime_error("the pause went on past the end");
  });
  const auto ended = exit_of([&] { tune_in_play(*services); });
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->status(), 143);
  EXPECT_EQ(pictures_in_pause, 1);
  EXPECT_FALSE(machine.sounding());
  EXPECT_TRUE(machine.given_back());
}

// Before a game has set it, the clock is the time of day, and a stop from outside does not hold
// it back; TIME, once a game is on, does not count the stop.
TEST_F(ServicesTest, AStopHoldsTimeBackOnlyOnceAGameIsOn) {
  machine.set_time_of_day_cs((12 * 3600) * 100);
  restart();
  EXPECT_EQ(services->read_clock(), "12:00:00");
  machine.stop_for(std::chrono::minutes(5));
  services->poll_key();
  EXPECT_EQ(services->read_clock(), "12:05:00");
  services->set_clock("00:00:00");
  machine.advance_by(3s);
  machine.stop_for(std::chrono::minutes(5));
  services->poll_key();
  EXPECT_EQ(services->read_clock(), "00:00:03");
}

// A playback whose every read is a poll that found no key, and which wrote down no waits, as a
// version 1 demo wrote none.
class EmptyPolls final : public InputTap {
 public:
  bool plays_back() const override { return true; }
  const InputEvent* replay(const InputRead& read) override {
    return read.stream == InputStream::poll ? &empty_ : nullptr;
  }
  void record(const InputEvent&) override {}
  std::string problem() const override { return "not a poll"; }
  void stopped_by_player() override {}

 private:
  InputEvent empty_{InputRead{InputStream::poll}, "", 0, false};
};

// Played back without written waits, the wait at game over lasts a clock tick a pass, as the
// recording's program waited.
TEST_F(ServicesTest, APlaybackWithoutWrittenWaitsWaitsAClockTickAPass) {
  EmptyPolls tap;
  services->set_input_tap(&tap);
  services->enable_buttons();
  const MonoTime start = machine.now();
  for (int pass = 0; pass < 5; ++pass) {
    EXPECT_EQ(services->poll_key(), "");
    services->wait_for_input();
  }
  EXPECT_EQ(machine.now() - start, 5 * platform::kClockTick);
}

}  // namespace
}  // namespace slope::testing
