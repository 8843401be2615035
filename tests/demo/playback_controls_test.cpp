// SPDX-License-Identifier: MIT
// The comforts around a recording and its playback, over the real game on the headless machine:
// the hints change nothing a recording holds and are not drawn in a playback; the playback
// controls pause a playback, play it faster, start it again and hold its last screen, and none
// of them changes a picture of the game's.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo_file.hpp"
#include "demo_tap.hpp"
#include "game.hpp"
#include "headless/headless_machine.hpp"
#include "services.hpp"

// A namespace of its own: the demo tests are built as one unit.
namespace slope::playback_testing {
namespace {

using platform::KeyEvent;
using platform::MonoTime;
using platform::ScreenImage;
using platform::headless::HeadlessMachine;
using platform::headless::row_text;
using platform::headless::screen_text;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

KeyEvent key(char c) {
  return KeyEvent{static_cast<std::uint8_t>(c), 0, false};
}

bool shows(const ScreenImage& picture, std::string_view text) {
  return screen_text(picture).find(std::string(text)) != std::string::npos;
}

bool game_over(const ScreenImage& screen) {
  return row_text(screen, 10, 10, 18) == "YOUR DEAD";
}

struct PlayedRun {
  std::optional<ProgramExit> exit;
  std::vector<ScreenImage> pictures;  // as the display was shown them
  std::vector<ScreenImage> screens;   // the game's own screen at each
  ScreenImage last_screen;
  MonoTime first_frame{};  // when the first game's first frame was shown
  MonoTime ended{};
};

// The real game on `machine` with `options`, `tap` on its services and `script` at each picture
// (its number, the picture, the game's screen).
PlayedRun run_game(
    HeadlessMachine& machine, const ServicesOptions& options, CountingTap& tap,
    const std::function<void(int, const ScreenImage&, const ScreenImage&)>& script = {}) {
  Services services(machine.devices(), options);
  attach_tap(services, tap);
  PlayedRun run;
  machine.on_present([&](const ScreenImage& picture) {
    if (run.pictures.size() == 30'000) throw std::runtime_error("the run never ended");
    run.pictures.push_back(picture);
    run.screens.push_back(services.screen_image());
    if (run.first_frame == MonoTime{} && shows(services.screen_image(), "SCORE")) {
      run.first_frame = machine.now();
    }
    if (script) script(static_cast<int>(run.pictures.size()), picture, services.screen_image());
  });
  game::Game game(services);
  try {
    game.run();
  } catch (const ProgramExit& e) {
    run.exit = e;
  }
  machine.on_present({});
  run.last_screen = services.screen_image();
  run.ended = machine.now();
  return run;
}

// A player new to the game: answers late, types a lower-case key, steers, plays a second game
// after a wait at YOUR DEAD, and quits at the second one.
std::string record_a_session(bool hints, PlayedRun* recorded = nullptr) {
  HeadlessMachine machine;
  machine.set_time_of_day_cs(((9 * 60 + 41) * 60 + 7) * 100);
  machine.type_text("N\r", 1500ms);
  ServicesOptions options;
  options.hints = hints;
  DemoRecorder recorder;
  int deaths = 0;
  bool was_over = false;
  auto run = run_game(machine, options, recorder,
                      [&](int n, const ScreenImage&, const ScreenImage& screen) {
                        if (n == 40) machine.type_key(key('f'));
                        if (n == 50) machine.type_key(key('H'));
                        if (n == 70) machine.type_key(key('F'));
                        const bool over = game_over(screen);
                        if (over && !was_over) {
                          machine.type_key(key(++deaths == 1 ? 'x' : 'Q'), machine.now() + 2s);
                        }
                        was_over = over;
                      });
  EXPECT_TRUE(run.exit && run.exit->status() == 0);
  if (recorded != nullptr) *recorded = std::move(run);
  return recorder.writer().text(recorder.end());
}

std::vector<DemoRun> runs_of(const std::string& text) {
  const auto parsed = parse_demo(text);
  EXPECT_TRUE(parsed);
  return parsed ? parsed->runs : std::vector<DemoRun>{};
}

ServicesOptions with_controls() {
  ServicesOptions options;
  options.playback_controls = true;
  options.hints = true;  // asked for, and still not drawn in a playback
  return options;
}

// What the game showed, whatever stood over it: its own screen's cells at each picture, with
// repeats counted once (the cursor is left out: the end shows it).
std::vector<ScreenImage> game_screens(const PlayedRun& run) {
  std::vector<ScreenImage> screens;
  for (const ScreenImage& screen : run.screens) {
    if (!screens.empty() && screens.back().cells == screen.cells) continue;
    screens.push_back(screen);
    screens.back().cursor_visible = false;
    screens.back().cursor_row = screens.back().cursor_column = 1;
  }
  return screens;
}

// The same screens, one by one; the first that differs is shown.
::testing::AssertionResult same_screens(const std::vector<ScreenImage>& a,
                                        const std::vector<ScreenImage>& b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (!(a[i] == b[i])) {
      return ::testing::AssertionFailure() << "screen " << i + 1 << " differs:\n"
                                           << screen_text(a[i]) << "against\n"
                                           << screen_text(b[i]);
    }
  }
  if (a.size() != b.size()) {
    return ::testing::AssertionFailure() << a.size() << " screens against " << b.size();
  }
  return ::testing::AssertionSuccess();
}

TEST(PlaybackHints, ARecordingIsTheSameWithTheHintsOrWithout) {
  PlayedRun with;
  const std::string on = record_a_session(true, &with);
  const std::string off = record_a_session(false);
  EXPECT_EQ(on, off);
  int hinted = 0;
  for (std::size_t i = 0; i < with.pictures.size(); ++i) {
    if (!(with.pictures[i] == with.screens[i])) ++hinted;
  }
  EXPECT_GT(hinted, 0) << "the recorded session showed no hint";
}

TEST(PlaybackHints, APlaybackShowsNoneAndEveryPictureIsTheGamesScreen) {
  const auto runs = runs_of(record_a_session(true));
  HeadlessMachine machine;
  DemoPlayer player(runs, "new.demo");
  ServicesOptions options;
  options.hints = true;
  const auto played = run_game(machine, options, player);
  ASSERT_TRUE(played.exit);
  EXPECT_EQ(played.exit->status(), 0);
  EXPECT_TRUE(player.played_out());
  ASSERT_GT(played.pictures.size(), 100u);
  for (std::size_t i = 0; i < played.pictures.size(); ++i) {
    ASSERT_EQ(played.pictures[i], played.screens[i]) << "picture " << i + 1;
  }
}

// A playback that comes to its end stands on its last screen, the notice in the panel's empty
// row, sleeping until a key; then the run ends as it would have at once without the controls.
TEST(PlaybackControls, TheLastScreenStandsUntilAKey) {
  const auto runs = runs_of(record_a_session(false));
  HeadlessMachine plain_machine;
  DemoPlayer plain_player(runs, "new.demo");
  const auto plain = run_game(plain_machine, {}, plain_player);

  HeadlessMachine machine;
  DemoPlayer player(runs, "new.demo");
  int held_pictures = 0;
  MonoTime held_at{};
  const auto held = run_game(machine, with_controls(), player,
                             [&](int, const ScreenImage& picture, const ScreenImage&) {
                               if (!shows(picture, kPlaybackEndNotice)) return;
                               if (held_pictures++ == 0) held_at = machine.now();
                               EXPECT_FALSE(machine.given_back());
                               machine.type_key(key('x'), machine.now() + 30s);
                             });
  ASSERT_TRUE(plain.exit && held.exit);
  EXPECT_EQ(held.exit->status(), 0);
  EXPECT_TRUE(player.played_out());
  EXPECT_TRUE(machine.given_back());
  EXPECT_EQ(held_pictures, 1) << "the hold woke before the key";
  EXPECT_EQ(held.ended - held_at, 30s);
  ASSERT_NE(held_at, MonoTime{});
  // The notice stood in the panel's row 23, on the game's last screen.
  const ScreenImage& notice = held.pictures[held.pictures.size() - 2];
  EXPECT_EQ(row_text(notice, 23, 31, 30 + static_cast<int>(kPlaybackEndNotice.size()) + 2),
            " " + std::string(kPlaybackEndNotice) + " ");
  EXPECT_EQ(held.last_screen, plain.last_screen);
  EXPECT_TRUE(same_screens(game_screens(held), game_screens(plain)));
  EXPECT_EQ(plain_machine.now(), held_at) << "the playback itself took another time";
}

// Stopped by the player, or by a request from outside, or at a read that no longer fits the
// game, a playback ends at once: the hold is for its own end.
TEST(PlaybackControls, WhatEndsAPlaybackBeforeItsEndEndsItAtOnce) {
  auto runs = runs_of(record_a_session(false));
  struct Case {
    const char* what;
    std::function<void(HeadlessMachine&)> at_frame_30;
    bool cut;  // the demo's end is taken off: it runs out
    int status;
  };
  const Case cases[] = {
      {"Q", [](HeadlessMachine& m) { m.type_key(key('Q')); }, false, 0},
      {"the break key", [](HeadlessMachine& m) { m.press_break(); }, false, 0},
      {"a signal", [](HeadlessMachine& m) { m.request_end(143, m.now()); }, false, 143},
      {"a demo that runs out", [](HeadlessMachine&) {}, true, kInputMismatchStatus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto played_runs = runs;
    if (c.cut) played_runs.resize(played_runs.size() / 2);
    HeadlessMachine machine;
    DemoPlayer player(played_runs, "new.demo");
    bool held = false;
    const auto run = run_game(machine, with_controls(), player,
                              [&](int n, const ScreenImage& picture, const ScreenImage&) {
                                held = held || shows(picture, kPlaybackEndNotice);
                                if (n == 30) c.at_frame_30(machine);
                              });
    ASSERT_TRUE(run.exit);
    EXPECT_EQ(run.exit->status(), c.status);
    EXPECT_FALSE(held);
    EXPECT_TRUE(machine.given_back());
  }
}

// 2 and 4 play the rest of a playback twice and four times as fast, its recorded waits too, and 1
// at the frame rate again; the game's pictures are the same.
TEST(PlaybackControls, TwoAndFourPlayItFasterAndOneAtItsRateAgain) {
  const auto runs = runs_of(record_a_session(false));
  struct Case {
    std::string keys;  // typed at the first frame
    double share;      // of the time at the frame rate
  };
  MonoTime at_rate{};
  std::vector<ScreenImage> pictures_at_rate;
  for (const Case& c : {Case{"", 1.0}, Case{"2", 0.5}, Case{"4", 0.25}, Case{"24", 0.25}}) {
    SCOPED_TRACE(c.keys);
    HeadlessMachine machine;
    DemoPlayer player(runs, "new.demo");
    bool typed = false;
    MonoTime end{};
    const auto run = run_game(machine, with_controls(), player,
                              [&](int, const ScreenImage& picture, const ScreenImage& screen) {
                                if (!typed && shows(screen, "SCORE")) {
                                  machine.type_text(c.keys);
                                  typed = true;
                                }
                                if (shows(picture, kPlaybackEndNotice)) {
                                  end = machine.now();
                                  machine.type_key(key('x'));
                                }
                              });
    ASSERT_TRUE(run.exit);
    EXPECT_EQ(run.exit->status(), 0);
    EXPECT_TRUE(player.played_out());
    const MonoTime took = end - run.first_frame;
    if (c.keys.empty()) {
      at_rate = took;
      pictures_at_rate = game_screens(run);
      continue;
    }
    EXPECT_NEAR(std::chrono::duration<double>(took) / std::chrono::duration<double>(at_rate),
                c.share, 0.02);
    EXPECT_TRUE(same_screens(game_screens(run), pictures_at_rate));
  }
}

// P (or the space bar) pauses a playback until a key, its notice over the screen, and the time
// it stood does not count: the rest plays as it would have; 4 in the pause speeds it up.
TEST(PlaybackControls, PPausesItUntilAKey) {
  const auto runs = runs_of(record_a_session(false));
  HeadlessMachine plain_machine;
  DemoPlayer plain_player(runs, "new.demo");
  const auto plain = run_game(plain_machine, {}, plain_player);
  for (const char pause_key : {'P', ' '}) {
    SCOPED_TRACE(std::string(1, pause_key));
    HeadlessMachine machine;
    DemoPlayer player(runs, "new.demo");
    int paused_pictures = 0;
    MonoTime end{};
    const auto run = run_game(
        machine, with_controls(), player,
        [&](int n, const ScreenImage& picture, const ScreenImage&) {
          if (n == 60) machine.type_key(key(pause_key));
          if (shows(picture, kPlaybackPausedNotice)) {
            const std::string notice = " " + std::string(kPlaybackPausedNotice) + " ";
            const int first = (platform::kColumns - static_cast<int>(notice.size())) / 2 + 1;
            EXPECT_EQ(row_text(picture, 12, first, first + static_cast<int>(notice.size()) - 1),
                      notice);
            ++paused_pictures;
            machine.type_key(key('x'), machine.now() + 20s);
          }
          if (shows(picture, kPlaybackEndNotice)) {
            end = machine.now();
            machine.type_key(key('x'));
          }
        });
    ASSERT_TRUE(run.exit);
    EXPECT_EQ(run.exit->status(), 0);
    EXPECT_TRUE(player.played_out());
    EXPECT_EQ(paused_pictures, 1);
    EXPECT_TRUE(same_screens(game_screens(run), game_screens(plain)));
    // Twenty seconds longer, to a frame.
    EXPECT_NEAR(std::chrono::duration<double>(end - plain.ended).count(), 20.0, 0.1);
  }
}

// R, in play or at the end, ends the game as a restart: nothing is given back, and the run path
// plays the demo again.
TEST(PlaybackControls, RAsksForTheRunAgainWithoutGivingTheDisplayBack) {
  const auto runs = runs_of(record_a_session(false));
  for (const bool at_end : {false, true}) {
    SCOPED_TRACE(at_end ? "at the end" : "in play");
    HeadlessMachine machine;
    DemoPlayer player(runs, "new.demo");
    const auto run = run_game(machine, with_controls(), player,
                              [&](int n, const ScreenImage& picture, const ScreenImage&) {
                                if (at_end ? shows(picture, kPlaybackEndNotice) : n == 50) {
                                  machine.type_key(key('r'));
                                }
                              });
    ASSERT_TRUE(run.exit);
    EXPECT_TRUE(run.exit->restarts());
    EXPECT_FALSE(machine.given_back());
    EXPECT_FALSE(machine.sounding());
  }
  // Without the controls R is a key like any other.
  HeadlessMachine machine;
  DemoPlayer player(runs, "new.demo");
  const auto run =
      run_game(machine, {}, player, [&](int n, const ScreenImage&, const ScreenImage&) {
        if (n == 50) machine.type_key(key('R'));
      });
  ASSERT_TRUE(run.exit);
  EXPECT_FALSE(run.exit->restarts());
  EXPECT_EQ(run.exit->status(), 0);
  EXPECT_TRUE(player.played_out());
}

}  // namespace
}  // namespace slope::playback_testing
