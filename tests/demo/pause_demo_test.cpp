// SPDX-License-Identifier: MIT
// A recording of a game with pauses in it, played back: the same pictures, pauses and all, and
// the run ends where the player ended it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../program_exit_of.hpp"
#include "demo_file.hpp"
#include "demo_session.hpp"
#include "demo_tap.hpp"
#include "game.hpp"
#include "headless/headless_machine.hpp"
#include "services.hpp"

namespace slope {
namespace {

using platform::KeyEvent;
using platform::ScreenImage;
using platform::headless::HeadlessMachine;
using platform::headless::row_text;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

KeyEvent key(char c) {
  return KeyEvent{static_cast<std::uint8_t>(c), 0, false};
}

// On any row, so that a notice out of its place fails the comparisons instead of stalling a script.
bool shows_pause(const ScreenImage& screen) {
  return platform::headless::screen_text(screen).find(std::string(kPauseNotice)) !=
         std::string::npos;
}

struct Run {
  int status = -1;
  std::vector<ScreenImage> pictures;
  std::string demo;
  std::string unplayed;
};

// The real game on a headless machine, with `tap` on the services and `script` at each picture
// (given the picture's number); every picture is kept.
Run run_game(HeadlessMachine& machine, CountingTap& tap, bool easy_keys,
             const std::function<void(int, const ScreenImage&)>& script) {
  Services services(machine.devices(), ServicesOptions{15, easy_keys});
  attach_tap(services, tap);
  Run run;
  machine.on_present([&](const ScreenImage& screen) {
    // A run that goes on this long has lost its way: it fails instead of waiting for ever.
    if (run.pictures.size() == 30'000) throw std::runtime_error("the run never ended");
    run.pictures.push_back(screen);
    script(static_cast<int>(run.pictures.size()), screen);
  });
  game::Game game(services);
  if (const auto exit = exit_of([&] { game.run(); })) run.status = exit->status();
  machine.on_present({});
  return run;
}

// Plays the recording `text` back on `machine`: every read is played and the run ends with
// status 0.
Run play_back(const std::string& text, HeadlessMachine& machine) {
  const auto parsed = parse_demo(text);
  EXPECT_TRUE(parsed) << parsed.error().line << ": " << parsed.error().message;
  if (!parsed) return {};
  DemoPlayer player(parsed->runs, "played.demo");
  auto played = run_game(machine, player, false, [](int, const ScreenImage&) {});
  EXPECT_EQ(played.status, 0);
  EXPECT_TRUE(player.played_out()) << player.played_out().error();
  return played;
}

void expect_same_pictures(const Run& played, const Run& recorded) {
  ASSERT_EQ(played.pictures.size(), recorded.pictures.size());
  for (std::size_t i = 0; i < played.pictures.size(); ++i) {
    ASSERT_EQ(played.pictures[i], recorded.pictures[i]) << "picture " << i + 1;
  }
}

// A player who pauses twice in the first game, the second time at once after the first, steers,
// dies, plays again a few times, pauses and quits from the pause.
void script_a_player(HeadlessMachine& m, int n, const ScreenImage& screen, int& pauses) {
  if (n > 20'000) throw std::runtime_error("the script never quit");
  if (shows_pause(screen)) {
    // Each pause sleeps until its key: 30 clock ticks, none, then 15 before the Q.
    ++pauses;
    const auto ticks = [&m](int count) { return m.now() + count * platform::kClockTick; };
    if (pauses == 1) m.type_key(key('g'), ticks(30));
    if (pauses == 2) m.type_key(key(' '));
    if (pauses == 3) m.type_key(key('Q'), ticks(15));  // quits from the third pause
    return;
  }
  if (pauses == 1) m.type_key(key('p'));  // paused again at the next frame
  if (n == 20) m.type_key(key('P'));
  if (n == 25) m.type_key(key('F'));
  if (n == 60) m.type_key(key('H'));
  if (row_text(screen, 10, 10, 18) == "YOUR DEAD") m.type_key(key('x'));
  if (n == 400) m.type_key(key('P'));
}

TEST(PausedDemo, PlaysBackWithTheSamePicturesAndEndsWhereThePlayerQuit) {
  HeadlessMachine recording;
  recording.set_time_of_day_cs(((10 * 60 + 17) * 60 + 33) * 100);
  recording.type_text("N\r", 0ms);
  DemoRecorder recorder;
  int pauses = 0;
  const auto recorded = run_game(recording, recorder, false, [&](int n, const ScreenImage& s) {
    script_a_player(recording, n, s, pauses);
  });
  ASSERT_EQ(recorded.status, 0);
  ASSERT_EQ(pauses, 3);
  const std::string text = recorder.writer().text();
  EXPECT_THAT(text, ::testing::StartsWith("slope-demo 2\n"));
  EXPECT_THAT(text, HasSubstr("\npause 30 wait\npause go\n"));
  // The second pause ended within its first tick: it has no wait.
  EXPECT_THAT(text, HasSubstr("\npoll empty\npause go\n"));
  EXPECT_THAT(text, HasSubstr("\npause 15 wait\npause quit\n"));
  EXPECT_GE(recorder.counts().games, 2);

  HeadlessMachine other;
  other.type_text("Y\rhhh", 0ms);  // keys at the playback do not reach the game
  const auto played = play_back(text, other);
  // The pauses last as long, to the tick.
  EXPECT_EQ(other.now(), recording.now());
  expect_same_pictures(played, recorded);
}

// Keys typed at a playback only stop it: a lower-case steering key shows no Caps Lock hint, and
// the pause key pauses nothing.
TEST(PausedDemo, KeysTypedAtAPlaybackNeitherPauseNorShowTheHint) {
  HeadlessMachine recording;
  recording.type_text("N\r", 0ms);
  DemoRecorder recorder;
  const auto recorded = run_game(recording, recorder, false, [&](int, const ScreenImage& s) {
    if (row_text(s, 10, 10, 18) == "YOUR DEAD") recording.type_key(key('Q'));
  });
  ASSERT_EQ(recorded.status, 0);
  const auto parsed = parse_demo(recorder.writer().text());
  ASSERT_TRUE(parsed);

  HeadlessMachine other;
  DemoPlayer player(parsed->runs, "played.demo");
  const auto played = run_game(other, player, false, [&](int n, const ScreenImage&) {
    if (n == 30) other.type_text("hfP");
  });
  EXPECT_EQ(played.status, 0);
  EXPECT_TRUE(player.played_out());
  expect_same_pictures(played, recorded);
  EXPECT_EQ(other.margin().hint, "");
}

TEST(PausedDemo, TheSizeNoticesQAtTheQuestionIsWrittenDownAndPlaysBack) {
  HeadlessMachine recording;
  recording.set_shows_screen(false);
  recording.type_text("N", 0ms);  // typed blind: dropped
  recording.type_text("q", 500ms);
  DemoRecorder recorder;
  const auto recorded = run_game(recording, recorder, false, [](int, const ScreenImage&) {});
  ASSERT_EQ(recorded.status, 0);
  const std::string text = recorder.writer().text();
  EXPECT_THAT(text, HasSubstr("\npause quit\n"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("line N")));

  HeadlessMachine other;
  const auto played = play_back(text, other);
  ASSERT_FALSE(played.pictures.empty());
  EXPECT_EQ(played.pictures.back(), recorded.pictures.back());
}

TEST(PausedDemo, ADemoWithoutPausesOrEasyKeysStaysVersion1AndEasyKeysAreWrittenDown) {
  for (const bool easy : {false, true}) {
    HeadlessMachine machine;
    machine.type_text("N\r", 0ms);
    DemoRecorder recorder;
    recorder.set_easy_keys(easy);
    const auto run = run_game(machine, recorder, easy, [&](int n, const ScreenImage& s) {
      if (n == 10) machine.type_key(key('f'));
      if (row_text(s, 10, 10, 18) == "YOUR DEAD") machine.type_key(key('q'));
    });
    ASSERT_EQ(run.status, 0);
    const std::string text = recorder.writer().text();
    // What the poll gave is written after the translation: F with the easy keys.
    if (easy) {
      EXPECT_THAT(text, ::testing::StartsWith("slope-demo 2\nkeys easy\n"));
      EXPECT_THAT(text, HasSubstr("\npoll F\n"));
    } else {
      EXPECT_THAT(text, ::testing::StartsWith("slope-demo 1\n"));
      EXPECT_THAT(text, HasSubstr("\npoll f\n"));
    }
    const auto parsed = parse_demo(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->easy_keys, easy);
  }
}

// At game over with no stick to press, a recording sleeps until the key as a plain run does, and
// writes down how many clock ticks it slept; a playback waits as long, and shows the same.
TEST(IdleDemo, TheWaitAtGameOverSleepsUntilTheKeyAndAPlaybackWaitsAsLong) {
  HeadlessMachine recording;
  recording.set_time_of_day_cs(((7 * 60 + 5) * 60 + 41) * 100);
  recording.type_text("N\r", 0ms);
  DemoRecorder recorder;
  int game_over_pictures = 0;
  const auto recorded = run_game(recording, recorder, false, [&](int, const ScreenImage& s) {
    if (row_text(s, 10, 10, 18) != "YOUR DEAD") return;
    const auto in_ticks = [&](int count) { return recording.now() + count * platform::kClockTick; };
    // The first game over lasts 40 ticks, the second 10 and a half.
    if (++game_over_pictures == 1) recording.type_key(key('x'), in_ticks(40));
    if (game_over_pictures == 2) {
      recording.type_key(key('Q'), in_ticks(10) + platform::kClockTick / 2);
    }
  });
  ASSERT_EQ(recorded.status, 0);
  // One picture for each game over, and the last screen shown as the run ends: no wake-ups.
  EXPECT_EQ(game_over_pictures, 3);
  const std::string text = recorder.writer().text();
  EXPECT_THAT(text, ::testing::StartsWith("slope-demo 3\n"));
  EXPECT_THAT(text, HasSubstr("\npause 40 idle\npause go\npoll x\n"));
  EXPECT_THAT(text, HasSubstr("\npause 10 idle\npause go\npoll Q\n"));

  HeadlessMachine other;
  const auto played = play_back(text, other);
  // The waits last as long, but for the half tick the recording did not write down.
  EXPECT_EQ(other.now() + platform::kClockTick / 2, recording.now());
  expect_same_pictures(played, recorded);
}

// A recording saved while the run goes on (the page's "Save recording", a run ended from outside)
// is cut short wherever it is saved: at the question, in play, in a pause, at game over. Each
// plays back to the screen of the moment it was saved, with status 0.
TEST(CutShortDemo, ARecordingSavedAtAnyMomentPlaysBackToThatMomentsScreen) {
  HeadlessMachine recording;
  recording.set_time_of_day_cs(((10 * 60 + 17) * 60 + 33) * 100);
  recording.type_text("N", 0ms);
  recording.type_text("\r", 200ms);
  DemoRecorder recorder;
  Services services(recording.devices(), {});
  attach_tap(services, recorder);
  struct Saved {
    std::string text;
    ScreenImage screen;
    bool paused = false;
    int games = 0;
  };
  std::vector<Saved> saved;
  int pictures = 0;
  int pauses = 0;
  recording.on_present([&](const ScreenImage& picture) {
    ++pictures;
    saved.push_back({recorder.writer().text(DemoEnd::cut_short), services.screen_image(),
                     shows_pause(picture), recorder.counts().games});
    script_a_player(recording, pictures, picture, pauses);
  });
  game::Game game(services);
  EXPECT_THROW(game.run(), ProgramExit);
  recording.on_present({});
  ASSERT_EQ(pauses, 3);
  // The last picture is the one shown as the run ended, by the Q: the recording is whole there.
  saved.pop_back();

  int at_question = 0;
  int in_pauses = 0;
  int at_game_over = 0;
  for (std::size_t i = 0; i < saved.size(); ++i) {
    const auto parsed = parse_demo(saved[i].text);
    ASSERT_TRUE(parsed) << "saved at picture " << i + 1 << ": " << parsed.error().message;
    ASSERT_EQ(parsed->end, DemoEnd::cut_short);
    const TimedRun run = time_demo(parsed->runs, "saved.demo", parsed->end);
    ASSERT_EQ(run.status, 0) << "saved at picture " << i + 1 << ": " << run.message;
    ASSERT_THAT(run.message, HasSubstr("the recording was cut short here")) << i + 1;
    ASSERT_EQ(run.unplayed, "") << i + 1;
    // The cells and the border: the cursor may have moved on to where the next read is made.
    ASSERT_EQ(run.screen.cells, saved[i].screen.cells) << "saved at picture " << i + 1;
    ASSERT_EQ(run.screen.border, saved[i].screen.border) << "saved at picture " << i + 1;
    at_question += row_text(saved[i].screen, 13, 30, 60).find("JOYSTICK") != std::string::npos &&
                   row_text(saved[i].screen, 2, 30, 40).find("SCORE") == std::string::npos;
    in_pauses += saved[i].paused;
    const bool over = row_text(saved[i].screen, 10, 10, 18) == "YOUR DEAD";
    at_game_over += over;
    // Each game begun, the last one ended only where the recording was saved at its YOUR DEAD.
    ASSERT_EQ(static_cast<int>(run.games.size()), saved[i].games) << i + 1;
    if (!run.games.empty()) {
      ASSERT_EQ(run.games.back().ended, over) << i + 1;
    }
  }
  // Every kind of moment was saved at.
  EXPECT_GT(at_question, 0);
  EXPECT_GE(in_pauses, 3);
  EXPECT_GE(at_game_over, 2);
}

}  // namespace
}  // namespace slope
