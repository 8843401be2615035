// SPDX-License-Identifier: MIT
// Recording a run's outside reads and playing them back on another machine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../program_exit_of.hpp"
#include "demo_file.hpp"
#include "demo_io.hpp"
#include "demo_tap.hpp"
#include "headless/headless_machine.hpp"
#include "input_tap.hpp"
#include "services.hpp"

namespace slope {
namespace {

using platform::KeyEvent;
using platform::MonoTime;
using platform::headless::HeadlessMachine;
using platform::headless::screen_text;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// A small program that makes every kind of outside read and shows what each gave, so that a
// replay that gives any other value shows on the screen.
[[noreturn]] void little_game(Services& s) {
  const auto first = s.read_clock();
  s.set_up_text_screen();
  s.write_text(first, true);
  s.move_cursor(2, 1);
  const auto answer = s.read_line("JOYSTICK");
  s.write_text("[" + answer + "]", true);
  for (int game = 0; game < 2; ++game) {
    s.set_clock("00:00:00");
    for (int frame = 0; frame < 40; ++frame) {
      s.move_cursor(10, 1);
      s.write_text(s.read_clock(), false);
      const auto key = s.poll_key();
      const int x = s.read_stick(0);
      s.move_cursor(11 + frame % 10, 1 + 20 * game);
      s.write_text(key.empty() ? "." : key, false);
      s.write_number(x, false);
      s.finish_frame();
    }
    s.enable_buttons();
    while (!s.poll_key().empty()) {
    }
    int passes = 0;
    for (;;) {
      const auto key = s.poll_key();
      if (key == "Q") s.end_program();
      if (!key.empty()) break;
      const bool latched = s.read_button(2) != 0;
      const bool held = s.read_button(5) != 0;
      if (latched || held) break;
      ++passes;
      s.wait_for_input();
    }
    s.move_cursor(22, 1 + 20 * game);
    s.write_number(passes, false);
  }
  s.move_cursor(23, 1);
  s.write_text("THE END", false);
  for (;;) {
    if (s.poll_key() == "Q") s.end_program();
    s.wait_for_input();
  }
}

struct RunResult {
  int status = -1;
  std::string message;
  platform::ScreenImage screen;
  std::string demo;
  std::string unplayed;
  RunCounts counts;
};

RunResult run_little_game(HeadlessMachine& machine, const std::vector<DemoRun>* playback) {
  Services services(machine.devices(), {});
  DemoRecorder recorder;
  DemoPlayer player(playback ? *playback : std::vector<DemoRun>{}, "test.demo");
  if (playback) {
    attach_tap(services, player);
  } else {
    attach_tap(services, recorder);
  }
  RunResult result;
  if (const auto exit = exit_of([&] { little_game(services); })) {
    result.status = exit->status();
    result.message = exit->message();
  }
  result.screen = machine.screen();
  result.demo = recorder.writer().text();
  if (const auto played = player.played_out(); !played) result.unplayed = played.error();
  result.counts = playback ? player.counts() : recorder.counts();
  return result;
}

// A player at a machine with a clock, a keyboard, a stick and buttons, at times of their own.
void script_a_player(HeadlessMachine& m) {
  m.set_time_of_day_cs(((13 * 60 + 47) * 60 + 21) * 100 + 63);
  m.type_text("  Y,N\r", 200ms);
  m.type_text("Y\r", 900ms);
  m.type_text("F", 1500ms);
  m.type_key(KeyEvent{0, 0x4B}, 1600ms);
  m.type_text("HHG", 2000ms);
  m.press_break(2500ms);
  int presents = 0;
  m.on_present([&m, presents](const platform::ScreenImage&) mutable {
    ++presents;
    m.set_axis(0, static_cast<std::uint8_t>((presents * 37) % 256));
    if (presents == 60) m.tap_button(1);         // the second stick's first button: latched
    if (presents == 140) m.set_button(2, true);  // the first stick's second button: held
    if (presents == 150) {
      m.set_button(2, false);
      m.type_text("Q");
    }
  });
}

TEST(DemoPlayback, GivesTheSameScreensOnAMachineThatDoesSomethingElse) {
  HeadlessMachine recording;
  script_a_player(recording);
  const auto recorded = run_little_game(recording, nullptr);
  ASSERT_EQ(recorded.status, 0) << recorded.message;
  // The run made every kind of read.
  for (const char* kind : {"clock ", "line Y", "line #13", "poll F", "poll @75", "poll #3",
                           "stick 0 ", "button 2 ", "button 5 ", "poll Q"}) {
    EXPECT_THAT(recorded.demo, HasSubstr(std::string("\n") + kind)) << recorded.demo;
  }
  EXPECT_THAT(screen_text(recorded.screen), HasSubstr("[Y]"));

  const auto parsed = parse_demo(recorded.demo);
  ASSERT_TRUE(parsed) << parsed.error().line << ": " << parsed.error().message;

  // Another time of day, other keys, another stick: none of it reaches the game.
  HeadlessMachine other;
  other.set_time_of_day_cs(5 * 100);
  other.type_text("xyz\rFFF", 0ms);
  other.set_axis(0, 200);
  const auto played = run_little_game(other, &parsed->runs);
  EXPECT_EQ(played.status, 0) << played.message;
  EXPECT_EQ(screen_text(played.screen), screen_text(recorded.screen));
  EXPECT_EQ(played.screen, recorded.screen);
  EXPECT_EQ(played.unplayed, "");
  EXPECT_EQ(played.counts.frames, 80);
  EXPECT_EQ(played.counts.games, 2);
  EXPECT_EQ(played.counts.frames, recorded.counts.frames);
}

TEST(DemoPlayback, TheBreakAtTheAnswerLineEndsThePlaybackAsItEndedTheRun) {
  HeadlessMachine recording;
  recording.type_text("N", 0ms);
  recording.press_break(300ms);
  const auto recorded = run_little_game(recording, nullptr);
  ASSERT_EQ(recorded.status, 130);
  EXPECT_THAT(recorded.demo, HasSubstr("\nline break\n"));

  const auto parsed = parse_demo(recorded.demo);
  ASSERT_TRUE(parsed);
  HeadlessMachine other;
  const auto played = run_little_game(other, &parsed->runs);
  EXPECT_EQ(played.status, 130);
  EXPECT_EQ(played.screen, recorded.screen);
  EXPECT_EQ(played.unplayed, "");
}

std::vector<DemoRun> recorded_runs() {
  HeadlessMachine recording;
  script_a_player(recording);
  const auto recorded = run_little_game(recording, nullptr);
  auto parsed = parse_demo(recorded.demo);
  return parsed ? std::move(parsed).value().runs : std::vector<DemoRun>{};
}

TEST(DemoPlayback, QOrTheBreakKeyStopsIt) {
  const auto runs = recorded_runs();
  ASSERT_FALSE(runs.empty());
  // The break alone, and in one burst with another key after it, which does not undo it.
  for (const char* stop : {"q", "break", "break, x"}) {
    SCOPED_TRACE(stop);
    HeadlessMachine m;
    int presents = 0;
    m.on_present([&](const platform::ScreenImage&) {
      if (++presents == 20) {
        if (std::string(stop) == "q") {
          m.type_text("q");
        } else {
          m.press_break();
          if (std::string(stop) == "break, x") m.type_text("x");
        }
      }
    });
    const auto played = run_little_game(m, &runs);
    EXPECT_EQ(played.status, 0);
    EXPECT_TRUE(m.given_back());
    EXPECT_EQ(played.unplayed, "") << "a stop by the player is not a fault of the demo";
    EXPECT_LT(played.counts.frames, 40);
  }
}

// Plays a tune in the background, then shows the screen frame after frame until Q ends it.
[[noreturn]] void tune_until_q(Services& s) {
  s.set_up_text_screen();
  s.play_music("MB O3 L2 CDEC");
  s.move_cursor(23, 5);
  s.write_text("LAST WORDS", false);
  for (;;) {
    if (s.poll_key() == "Q") s.end_program();
    s.finish_frame();
  }
}

// Played back, a stop by the player (q, Q or the break key) ends the run as Q ended it in the
// recording, however far the playback had come: the same last screen, the music cut off.
TEST(DemoPlayback, AStopByThePlayerEndsTheRunAsQEndsTheGame) {
  HeadlessMachine recording;
  recording.type_text("Q", 2s);
  Services live(recording.devices(), {});
  DemoRecorder recorder;
  live.set_input_tap(&recorder);
  const auto ended = exit_status_of([&] { tune_until_q(live); });
  ASSERT_EQ(ended, 0);
  const platform::ScreenImage quit = live.screen_image();
  const auto parsed = parse_demo(recorder.writer().text());
  ASSERT_TRUE(parsed);

  for (const char* stop : {"q", "Q", "break"}) {
    SCOPED_TRACE(stop);
    HeadlessMachine m;
    m.on_present([&](const platform::ScreenImage&) {
      if (m.presents() != 5) return;
      EXPECT_TRUE(m.sounding()) << "the tune is over before the stop";
      if (std::string(stop) == "break") {
        m.press_break();
      } else {
        m.type_text(stop);
      }
    });
    Services s(m.devices(), {});
    DemoPlayer player(parsed->runs, "test.demo");
    s.set_input_tap(&player);
    EXPECT_EQ(exit_status_of([&] { tune_until_q(s); }), 0);
    EXPECT_LT(player.counts().frames, 10);
    const platform::ScreenImage& stopped = s.screen_image();
    EXPECT_EQ(screen_text(stopped), screen_text(quit));
    EXPECT_EQ(platform::headless::screen_attributes(stopped),
              platform::headless::screen_attributes(quit));
    EXPECT_EQ(stopped.cursor_row, quit.cursor_row);
    EXPECT_EQ(stopped.cursor_column, quit.cursor_column);
    EXPECT_TRUE(stopped.cursor_visible);
    EXPECT_FALSE(m.sounding());
    EXPECT_TRUE(m.given_back());
  }
}

// The break key cuts the music off where it reaches the game, live or played back: at a key poll
// and at the answer line. A poll that finds no key leaves the tune playing.
TEST(DemoPlayback, TheBreakKeyCutsTheMusicLiveAndPlayedBack) {
  struct Case {
    const char* what;
    const char* demo;  // nullptr: live
    bool at_line;
    bool cut;
  };
  const Case cases[] = {
      {"live, at a poll", nullptr, false, true},
      {"played back, at a poll", "slope-demo 1\npoll #3\nend 1\n", false, true},
      {"played back, at the line", "slope-demo 1\nline break\nend 1\n", true, true},
      {"played back, no key", "slope-demo 1\npoll empty\nend 1\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessMachine m;
    Services s(m.devices(), {});
    std::optional<DemoPlayer> player;
    if (c.demo != nullptr) {
      const auto parsed = parse_demo(c.demo);
      ASSERT_TRUE(parsed);
      player.emplace(parsed->runs, "test.demo");
      s.set_input_tap(&*player);
    } else {
      m.press_break();
    }
    s.play_music("MB O3 L2 CDEC");
    ASSERT_TRUE(m.sounding());
    if (c.at_line) {
      EXPECT_EQ(exit_status_of([&] { s.read_line("JOYSTICK"); }), 130);
    } else {
      s.poll_key();
    }
    EXPECT_EQ(m.sounding(), !c.cut);
  }
}

TEST(DemoPlayback, ADemoThatRunsOutStopsWithAMessage) {
  auto runs = recorded_runs();
  ASSERT_GT(runs.size(), 30u);
  runs.resize(30);
  HeadlessMachine m;
  const auto played = run_little_game(m, &runs);
  EXPECT_EQ(played.status, kDemoMismatchStatus);
  EXPECT_THAT(played.message, HasSubstr("test.demo: the demo ran out after"));
  EXPECT_TRUE(m.given_back());
}

TEST(DemoPlayback, ADemoOfAnotherRunStopsWhereItPartsWays) {
  auto runs = recorded_runs();
  // The answer line's keys swapped for a stick reading.
  for (auto& run : runs) {
    if (run.event.read.stream == InputStream::line) {
      run.event = InputEvent{{InputStream::stick, 0}, {}, 100};
      break;
    }
  }
  HeadlessMachine m;
  const auto played = run_little_game(m, &runs);
  EXPECT_EQ(played.status, kDemoMismatchStatus);
  EXPECT_THAT(played.message, HasSubstr("the demo does not fit the game: it has stick axis 0 where "
                                        "the game read a key for the answer line"));
}

TEST(DemoPlayback, ReadsLeftWhenTheGameEndsAreReported) {
  auto runs = recorded_runs();
  runs.push_back(DemoRun{InputEvent{{InputStream::poll}, "G"}, 5, 999});
  HeadlessMachine m;
  const auto played = run_little_game(m, &runs);
  EXPECT_EQ(played.status, 0);
  EXPECT_EQ(played.unplayed, "test.demo:999: the game ended with 5 recorded reads not played");
}

// What the services tell a tap that listens to the play, in order: "game" for a game begun,
// "frame" for a frame shown, and the stream of each read.
class ToldTap final : public InputTap, public PlayListener {
 public:
  bool plays_back() const override { return false; }
  const InputEvent* replay(const InputRead&) override { return nullptr; }
  void record(const InputEvent& e) override {
    told += e.read.stream == InputStream::clock ? "clock " : "read ";
  }
  std::string problem() const override { return {}; }
  void stopped_by_player() override { told += "stopped "; }
  void game_begun() override { told += "game "; }
  void frame_shown() override { told += "frame "; }
  std::string told;
};

TEST(InputTapSeam, ClockReadingsAreFramesOnlyOnceAGameIsOn) {
  HeadlessMachine m;
  Services s(m.devices(), {});
  ToldTap tap;
  s.set_input_tap(&tap);
  s.add_play_listener(tap);
  s.read_clock();  // the seed's readings, before any game
  s.poll_key();
  s.set_clock("00:00:00");
  s.read_clock();
  s.poll_key();
  s.read_clock();
  s.set_clock("00:00:00");
  s.read_clock();
  EXPECT_EQ(tap.told, "clock read game frame clock read frame clock game frame clock ");

  // Without a tap nothing is told, and a tap set later hears only what comes after.
  s.set_input_tap(nullptr);
  s.remove_play_listener(tap);
  s.read_clock();
  ToldTap later;
  s.set_input_tap(&later);
  s.add_play_listener(later);
  s.read_clock();
  EXPECT_EQ(later.told, "frame clock ");
}

}  // namespace
}  // namespace slope
