// SPDX-License-Identifier: MIT
// The one run path, on the headless machine: however the run ends, the display is given back once,
// the recording and the screen are written, and the status and the last words come out.

#include "app/run_path.hpp"
#include "captured.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../temp_folder.hpp"
#include "demo_session.hpp"
#include "headless/headless_machine.hpp"

namespace slope {
namespace {

namespace fs = std::filesystem;
using platform::headless::HeadlessMachine;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// A display that fails after a number of pictures, as a terminal that went away would, and
// counts how often it was given back.
class FailingDisplay final : public platform::Display {
 public:
  FailingDisplay(platform::Display& inner, int good_presents)
      : inner_(inner), left_(good_presents) {}
  void present(const platform::ScreenImage& image) override {
    if (left_-- == 0) throw std::runtime_error("the display failed");
    inner_.present(image);
  }
  void give_back() override {
    ++restores;
    inner_.give_back();
  }
  int restores = 0;

 private:
  platform::Display& inner_;
  int left_;
};

class RunPath : public ::testing::Test {
 protected:
  DemoOptions recording() const {
    DemoOptions options;
    options.mode = DemoMode::record;
    options.path = (dir_ / "run.demo").string();
    options.dump_screen = (dir_ / "run.screen").string();
    return options;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool only_the_files_asked_for() const {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const auto name = entry.path().filename().string();
      if (name != "run.demo" && name != "run.screen") return false;
    }
    return true;
  }
  int run(HeadlessMachine& machine, const platform::Devices& devices) {
    DemoSession demo(recording());
    const auto prepared = demo.prepare();
    EXPECT_TRUE(prepared) << prepared.error();
    const int status = run_game(devices, {}, demo, out.get(), err.get());
    restored = machine.given_back();
    return status;
  }

  TempFolder temp_{"slope-run"};
  fs::path dir_ = temp_.path();
  Captured out;
  Captured err;
  bool restored = false;
};

TEST_F(RunPath, AnEndAskedForSavesTheRecordingAsQDoes) {
  HeadlessMachine machine;
  machine.type_text("N\r", 100ms);
  machine.request_end(143, 3s);
  EXPECT_EQ(run(machine, machine.devices()), 143);
  EXPECT_TRUE(restored);
  const auto demo = read("run.demo");
  EXPECT_TRUE(parse_demo(demo)) << demo;
  EXPECT_THAT(demo, HasSubstr("\nline N\n"));
  EXPECT_THAT(read("run.screen"), HasSubstr("SCORE"));
  EXPECT_TRUE(only_the_files_asked_for());
  // Cut short, the recording is said as a whole one is.
  EXPECT_EQ(out.text(), "Recorded in " + (dir_ / "run.demo").string() + ": slope --playdemo " +
                            (dir_ / "run.demo").string() + " plays it back\n");
}

TEST_F(RunPath, AnErrorTheServicesDidNotSeeStillGivesEverythingBack) {
  HeadlessMachine machine;
  machine.type_text("N\r", 100ms);
  FailingDisplay display(machine.devices().display, 40);
  auto devices = machine.devices();
  const platform::Devices failing{display, devices.keyboard, devices.joystick, devices.tones,
                                  devices.clock};
  EXPECT_EQ(run(machine, failing), 1);
  EXPECT_EQ(display.restores, 1);
  EXPECT_EQ(err.text(), "slope: the display failed\n");
  EXPECT_TRUE(parse_demo(read("run.demo")));
  EXPECT_TRUE(only_the_files_asked_for());
}

TEST_F(RunPath, TheBreakKeyIsRepeatedAfterTheDisplayIsGivenBack) {
  HeadlessMachine machine;
  machine.press_break(100ms);
  EXPECT_EQ(run(machine, machine.devices()), 130);
  EXPECT_TRUE(restored);
  // The screen's last words first, then where the recording went.
  EXPECT_THAT(out.text(), ::testing::StartsWith("*Break*\nRecorded in "));
  EXPECT_THAT(read("run.demo"), HasSubstr("\nline break\n"));
}

TEST_F(RunPath, EachGameOverAddsTheGameToTheBestScoresAndTheSessionIsToldAfterward) {
  HeadlessMachine machine;
  std::vector<int> shown;
  std::string best_in_second;
  bool was_over = false;
  machine.type_text("N\r", 100ms);
  machine.on_present([&](const platform::ScreenImage& screen) {
    const bool over = platform::headless::row_text(screen, 10, 10, 18) == "YOUR DEAD";
    if (over && !was_over) {
      shown.push_back(std::stoi(platform::headless::row_text(screen, 2, 31, 36)));
      machine.type_key(
          platform::KeyEvent{static_cast<std::uint8_t>(shown.size() == 1 ? 'x' : 'Q')});
    }
    if (!over && shown.size() == 1) best_in_second = machine.margin().best;
    was_over = over;
  });
  ScoreKeeper keeper(dir_ / "data");
  DemoSession demo({});
  ASSERT_TRUE(demo.prepare());
  EXPECT_EQ(run_game(machine.devices(), {}, demo, out.get(), err.get(), {.scores = &keeper}), 0);
  ASSERT_EQ(shown.size(), 2u);
  const auto table = keeper.read();
  ASSERT_TRUE(table) << table.error();
  ASSERT_EQ(table.value().size(), 2u);
  const int best = std::max(shown[0], shown[1]);
  EXPECT_EQ(table.value()[0].score, best);
  EXPECT_EQ(table.value()[1].score, std::min(shown[0], shown[1]));
  for (const auto& entry : table.value()) {
    // A front end that does not ask for the replays keeps none.
    EXPECT_EQ(entry.replay, "");
    EXPECT_EQ(entry.controls, ControlMode::keyboard);
    EXPECT_GT(entry.survived_s, 0);
    EXPECT_EQ(entry.date.size(), 10u);
  }
  EXPECT_EQ(best_in_second, "BEST " + std::to_string(shown[0]));
  EXPECT_THAT(out.text(), HasSubstr("Best this session " + std::to_string(best)));
  EXPECT_EQ(err.text(), "");
}

// A listener beside the scores: the games it heard end, and how the run ended.
class GamesHeard final : public PlayListener {
 public:
  void game_begun() override { ++begun; }
  void game_ended(int survived_s) override { ended.push_back(survived_s); }
  void run_ending(int status, const std::string&) override { endings.push_back(status); }
  int begun = 0;
  std::vector<int> ended;
  std::vector<int> endings;
};

TEST_F(RunPath, ASecondListenerHearsEveryGameBeginAndEndBesideTheScores) {
  HeadlessMachine machine;
  int overs = 0;
  machine.type_text("N\r", 100ms);
  machine.on_present([&](const platform::ScreenImage& screen) {
    const bool over = platform::headless::row_text(screen, 10, 10, 18) == "YOUR DEAD";
    if (over && machine.keys_waiting() == 0) {
      machine.type_key(platform::KeyEvent{static_cast<std::uint8_t>(++overs < 3 ? 'x' : 'Q')});
    }
  });
  ScoreKeeper keeper(dir_ / "data");
  GamesHeard heard;
  DemoSession demo({});
  ASSERT_TRUE(demo.prepare());
  EXPECT_EQ(run_game(machine.devices(), {}, demo, out.get(), err.get(),
                     {.scores = &keeper, .listeners = {&heard}}),
            0);
  EXPECT_EQ(heard.begun, 3);
  const auto table = keeper.read();
  ASSERT_TRUE(table) << table.error();
  ASSERT_EQ(table.value().size(), 3u);
  // Each game the scores kept is one the listener heard end, for as long as it lasted.
  std::vector<int> kept;
  for (const auto& entry : table.value()) kept.push_back(entry.survived_s);
  std::sort(kept.begin(), kept.end());
  std::sort(heard.ended.begin(), heard.ended.end());
  EXPECT_EQ(heard.ended, kept);
  EXPECT_EQ(heard.endings, std::vector<int>{0});
}

// A front end is told how its run ended and the score the game showed last; a playback of the
// run, whole or cut short in a game, is told the score the run had there.
TEST_F(RunPath, TheEndTellsTheScoreTheGameShowedLast) {
  // Blank until the first tree reaches the bottom.
  const auto shown_score = [](const platform::ScreenImage& screen) {
    const std::string digits = platform::headless::row_text(screen, 2, 31, 36);
    return digits.find_first_of("0123456789") == std::string::npos ? 0 : std::stoi(digits);
  };
  HeadlessMachine machine;
  int overs = 0;
  int frames_in_second = 0;
  std::string cut;
  int cut_score = -1;
  DemoOptions in_memory;
  in_memory.mode = DemoMode::record;
  DemoSession live(in_memory);
  ASSERT_TRUE(live.prepare());
  machine.type_text("N\r", 100ms);
  machine.on_present([&](const platform::ScreenImage& screen) {
    const bool over = platform::headless::row_text(screen, 10, 10, 18) == "YOUR DEAD";
    if (over && machine.keys_waiting() == 0) {
      machine.type_key(platform::KeyEvent{static_cast<std::uint8_t>(++overs < 2 ? 'x' : 'Q')});
    }
    // Well into the second game, the recording so far is taken, as a page saves it.
    if (overs == 1 && !over && ++frames_in_second == 200) {
      cut = live.recording();
      cut_score = shown_score(screen);
    }
  });
  RunEnd told;
  int shown = -1;
  const auto tell = [&](const Services& services, const RunEnd& end) {
    told = end;
    shown = shown_score(services.screen_image());
  };
  ASSERT_EQ(run_game(machine.devices(), {}, live, out.get(), err.get(), {.ended = tell}), 0);
  EXPECT_EQ(told.status, 0);
  EXPECT_EQ(told.score, shown);
  ASSERT_GT(told.score, 0) << "a game that scores nothing tells nothing apart";
  ASSERT_NE(cut_score, -1) << "the second game was over in fewer than 200 frames";
  const int live_score = told.score;

  for (const auto& [text, score] : {std::pair{live.recording(), live_score}, {cut, cut_score}}) {
    auto parsed = parse_demo(text);
    ASSERT_TRUE(parsed) << parsed.error().message;
    DemoOptions options;
    options.mode = DemoMode::play;
    options.path = "the run";
    options.demo = std::move(parsed).value();
    options.cut_short_note = "";
    DemoSession playback(options);
    ASSERT_TRUE(playback.prepare());
    HeadlessMachine played;
    told = {};
    EXPECT_EQ(run_game(played.devices(), {}, playback, out.get(), err.get(), {.ended = tell}), 0);
    EXPECT_EQ(told.score, score);
    EXPECT_EQ(shown, score);
  }
}

TEST_F(RunPath, ARecordedRunKeepsNoScores) {
  HeadlessMachine machine;
  machine.type_text("N\r", 100ms);
  machine.on_present([&machine](const platform::ScreenImage& screen) {
    if (platform::headless::row_text(screen, 10, 10, 18) == "YOUR DEAD") {
      machine.type_key(platform::KeyEvent{'Q'});
    }
  });
  ScoreKeeper keeper(dir_ / "data");
  DemoSession demo(recording());
  ASSERT_TRUE(demo.prepare());
  EXPECT_EQ(run_game(machine.devices(), {}, demo, out.get(), err.get(), {.scores = &keeper}), 0);
  EXPECT_FALSE(fs::exists(dir_ / "data" / "scores"));
  EXPECT_THAT(out.text(), ::testing::StartsWith("Recorded in "));
  EXPECT_THAT(out.text(), ::testing::Not(HasSubstr("Best this session")));
  EXPECT_TRUE(only_the_files_asked_for());
}

TEST_F(RunPath, OnlyThePlayersOwnGamesAreKeptAmongTheBestScores) {
  struct Case {
    const char* what;
    DemoMode mode;
    bool to_file;
    bool keeps;
  };
  // In this order: the playback plays the recording made before it.
  const Case cases[] = {
      {"a recording to a file", DemoMode::record, true, false},
      {"a playback", DemoMode::play, true, false},
      {"the page's recording, in memory only", DemoMode::record, false, true},
  };
  for (const auto& c : cases) {
    HeadlessMachine machine;
    machine.type_text("N\r", 100ms);
    machine.on_present([&machine](const platform::ScreenImage& screen) {
      if (platform::headless::row_text(screen, 10, 10, 18) == "YOUR DEAD") {
        machine.type_key(platform::KeyEvent{'Q'});
      }
    });
    const fs::path data = dir_ / (std::string("data-") + std::to_string(&c - cases));
    ScoreKeeper keeper(data);
    DemoOptions options;
    options.mode = c.mode;
    if (c.to_file) options.path = (dir_ / "run.demo").string();
    DemoSession demo(options);
    ASSERT_TRUE(demo.prepare()) << c.what;
    Captured said;
    EXPECT_EQ(run_game(machine.devices(), {}, demo, said.get(), err.get(), {.scores = &keeper}), 0)
        << c.what;
    EXPECT_EQ(fs::exists(data / "scores"), c.keeps) << c.what;
    EXPECT_EQ(said.text().find("Best this session") != std::string::npos, c.keeps) << c.what;
  }
  EXPECT_EQ(err.text(), "");
}

// A display that cannot be given back: its give_back() fails.
class UnrestorableDisplay final : public platform::Display {
 public:
  explicit UnrestorableDisplay(platform::Display& inner) : inner_(inner) {}
  void present(const platform::ScreenImage& image) override { inner_.present(image); }
  void give_back() override {
    ++restores;
    throw std::runtime_error("the display could not be given back");
  }
  int restores = 0;

 private:
  platform::Display& inner_;
};

// Q at each game over, after `games` games; the first picture of each game over counts.
void quit_after_games(HeadlessMachine& machine, int games = 1) {
  auto over = std::make_shared<int>(0);
  auto was_over = std::make_shared<bool>(false);
  machine.on_present([&machine, games, over, was_over](const platform::ScreenImage& screen) {
    const bool now_over = platform::headless::row_text(screen, 10, 10, 18) == "YOUR DEAD";
    if (now_over && !*was_over && ++*over >= games) machine.type_key(platform::KeyEvent{'Q'});
    if (now_over && !*was_over && *over < games) machine.type_key(platform::KeyEvent{'x'});
    *was_over = now_over;
  });
}

// Each game is kept with how it was steered: the keys, the easy keys, or the stick, whichever
// keys the run allowed.
TEST_F(RunPath, EachGameIsKeptWithHowItWasSteered) {
  struct Case {
    const char* answer;
    bool easy_keys;
    ControlMode kept;
  };
  const Case cases[] = {
      {"N\r", false, ControlMode::keyboard},
      {"N\r", true, ControlMode::keyboard_easy},
      {"Y\r", false, ControlMode::joystick},
      {"Y\r", true, ControlMode::joystick},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answer, 1) + (c.easy_keys ? " with the easy keys" : ""));
    HeadlessMachine machine;
    machine.type_text(c.answer, 100ms);
    quit_after_games(machine);
    ScoreKeeper keeper(dir_ / ("data" + std::to_string(++n)));
    DemoSession demo({});
    ASSERT_TRUE(demo.prepare());
    EXPECT_EQ(run_game(machine.devices(), {.easy_keys = c.easy_keys}, demo, out.get(), err.get(),
                       {.scores = &keeper}),
              0);
    const auto table = keeper.read();
    ASSERT_TRUE(table) << table.error();
    ASSERT_EQ(table.value().size(), 1u);
    EXPECT_EQ(table.value()[0].controls, c.kept);
  }
}

// BEST shows beside the screen from the table already kept, before the first game has ended;
// with no table kept, nothing shows until a game ends.
TEST_F(RunPath, BestShowsFromTheTableKeptBeforeTheFirstGameEnds) {
  for (const bool kept_before : {true, false}) {
    SCOPED_TRACE(kept_before ? "a table kept" : "no table");
    const fs::path data = dir_ / (kept_before ? "kept" : "none");
    if (kept_before) {
      fs::create_directories(data);
      std::ofstream(data / "scores") << "slope-scores 1\n1230 123 2026-12-20 keyboard\n";
    }
    HeadlessMachine machine;
    machine.type_text("N\r", 100ms);
    std::string best_at_question;
    std::string best_in_first_game;
    machine.on_present([&](const platform::ScreenImage& screen) {
      const bool over = platform::headless::row_text(screen, 10, 10, 18) == "YOUR DEAD";
      if (machine.presents() == 1) best_at_question = machine.margin().best;
      if (!over && machine.presents() > 1) best_in_first_game = machine.margin().best;
      if (over) machine.type_key(platform::KeyEvent{'Q'});
    });
    ScoreKeeper keeper(data);
    DemoSession demo({});
    ASSERT_TRUE(demo.prepare());
    ASSERT_EQ(run_game(machine.devices(), {}, demo, out.get(), err.get(), {.scores = &keeper}), 0);
    EXPECT_EQ(best_at_question, kept_before ? "BEST 1230" : "");
    EXPECT_EQ(best_in_first_game, kept_before ? "BEST 1230" : "");
    const auto table = keeper.read();
    ASSERT_TRUE(table);
    EXPECT_EQ(machine.margin().best, "BEST " + std::to_string(table.value().front().score));
  }
}

// The screen dump fails only when the run ends (its folder went during the run): the recording is
// still written, the reason told in one line, and the run's status is 2, whatever it would have
// been; the page's watch is told that status too.
TEST_F(RunPath, ADumpThatFailsAtTheEndOfARecordedOrPlayedRunIsStatus2) {
  const fs::path screens = dir_ / "screens";
  const auto dump_fails = [&](DemoOptions options) {
    fs::create_directories(screens);
    options.dump_screen = (screens / "run.screen").string();
    DemoSession demo(options);
    const auto prepared = demo.prepare();
    EXPECT_TRUE(prepared) << prepared.error();
    HeadlessMachine machine;
    machine.type_text("N\r", 100ms);
    machine.on_present([&](const platform::ScreenImage& screen) {
      if (platform::headless::row_text(screen, 10, 10, 18) != "YOUR DEAD") return;
      fs::remove_all(screens);
      if (options.mode == DemoMode::record) machine.type_key(platform::KeyEvent{'Q'});
    });
    int told = -1;
    const int status =
        run_game(machine.devices(), {}, demo, out.get(), err.get(),
                 {.ended = [&](const Services&, const RunEnd& end) { told = end.status; }});
    EXPECT_EQ(told, status);
    return status;
  };
  DemoOptions record = recording();
  EXPECT_EQ(dump_fails(record), 2);
  const std::string recorded = read("run.demo");
  EXPECT_TRUE(parse_demo(recorded)) << recorded;
  EXPECT_THAT(recorded, HasSubstr("\npoll Q\n"));
  EXPECT_THAT(err.text(), HasSubstr("screens: cannot make a file there"));

  DemoOptions play;
  play.mode = DemoMode::play;
  play.path = (dir_ / "run.demo").string();
  EXPECT_EQ(dump_fails(play), 2);
  EXPECT_EQ(read("run.demo"), recorded);
  const std::string said = err.text();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

// Q at game over quits cleanly, but the display cannot be given back: status 1, and the reason
// once, after the display was given up on.
TEST_F(RunPath, ADisplayThatCannotBeGivenBackAfterAQuitIsStatus1) {
  HeadlessMachine machine;
  machine.type_text("N\r", 100ms);
  quit_after_games(machine);
  UnrestorableDisplay display(machine.devices().display);
  auto devices = machine.devices();
  const platform::Devices unrestorable{display, devices.keyboard, devices.joystick, devices.tones,
                                       devices.clock};
  int started = 0;
  DemoSession demo({});
  ASSERT_TRUE(demo.prepare());
  EXPECT_EQ(run_game(unrestorable, {}, demo, out.get(), err.get(),
                     {.started = [&](const Services&) { ++started; }}),
            1);
  EXPECT_EQ(display.restores, 1);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(err.text(), "slope: the display could not be given back\n");
  EXPECT_EQ(out.text(), "");
}

// After the display is given back, one line says where the recording went and how to play it,
// the name quoted as a shell takes it back; a recording kept in memory only, or one that could
// not be written, says nothing of the kind.
TEST_F(RunPath, ARecordingSaysWhereItWentAndHowToPlayIt) {
  struct Case {
    std::string name;    // in a folder of its own; "" for a recording in memory only
    std::string before;  // how the line shows the folder and the name: before and after them
    std::string after;
    std::string shown_name;
  };
  const Case cases[] = {
      {"run.demo", "", "", "run.demo"},
      {"my run.demo", "'", "'", "my run.demo"},
      {"it's.demo", "'", "'", "it'\\''s.demo"},
      {"", "", "", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessMachine machine;
    machine.type_text("N\r", 100ms);
    quit_after_games(machine);
    DemoOptions options;
    options.mode = DemoMode::record;
    const fs::path folder = dir_ / ("case" + std::to_string(++n));
    fs::create_directory(folder);
    if (!c.name.empty()) options.path = (folder / c.name).string();
    DemoSession demo(options);
    ASSERT_TRUE(demo.prepare());
    Captured said;
    EXPECT_EQ(run_game(machine.devices(), {}, demo, said.get(), err.get()), 0);
    const std::string shown = c.before + folder.string() + "/" + c.shown_name + c.after;
    EXPECT_EQ(said.text(), c.name.empty() ? ""
                                          : "Recorded in " + shown + ": slope --playdemo " + shown +
                                                " plays it back\n");
  }
  HeadlessMachine machine;
  machine.type_text("N\r", 100ms);
  quit_after_games(machine);
  DemoOptions options;
  options.mode = DemoMode::record;
  options.path = (dir_ / "gone" / "run.demo").string();
  DemoSession demo(options);
  Captured said;
  Captured errors;
  EXPECT_EQ(run_game(machine.devices(), {}, demo, said.get(), errors.get()), kDemoFileStatus);
  EXPECT_EQ(said.text(), "");
  EXPECT_THAT(errors.text(), HasSubstr("/gone: cannot make a file there"));
}

// A display that counts how often it was given back, and the games whose first frame it showed:
// the frames whose TIME shows 00:00 after one that did not.
class CountingDisplay final : public platform::Display {
 public:
  explicit CountingDisplay(platform::Display& inner) : inner_(inner) {}
  void present(const platform::ScreenImage& image) override {
    const bool first = platform::headless::row_text(image, 4, 31, 35) == "00:00";
    if (first && !was_first_) ++games_begun;
    was_first_ = first;
    inner_.present(image);
  }
  void give_back() override {
    ++given_back;
    inner_.give_back();
  }
  int given_back = 0;
  int games_begun = 0;

 private:
  platform::Display& inner_;
  bool was_first_ = false;
};

// R in a playback starts it again from its start, on the same display, which is given back once
// at the end; a replay of a later game plays the games before it unseen again. The end is the
// same as without the restart.
TEST_F(RunPath, RStartsAPlaybackAgainOnTheSameDisplay) {
  {
    HeadlessMachine machine;
    machine.set_time_of_day_cs(((14 * 60 + 3) * 60 + 51) * 100);
    machine.type_text("N\r", 100ms);
    quit_after_games(machine, 3);
    DemoSession demo(recording());
    ASSERT_TRUE(demo.prepare());
    ASSERT_EQ(run_game(machine.devices(), {}, demo, out.get(), err.get()), 0);
  }
  const std::string recorded_screen = read("run.screen");
  struct Case {
    int replay_game;
    int games_shown;  // with the restart in the game replayed
  };
  for (const Case c : {Case{0, 4}, Case{2, 3}}) {
    SCOPED_TRACE("replay of game " + std::to_string(c.replay_game));
    HeadlessMachine machine;
    CountingDisplay display(machine.devices().display);
    const auto devices = machine.devices();
    const platform::Devices counted{display, devices.keyboard, devices.joystick, devices.tones,
                                    devices.clock};
    int pictures = 0;
    bool restarted = false;
    machine.on_present([&](const platform::ScreenImage& picture) {
      if (!restarted && ++pictures == 30) {
        machine.type_key(platform::KeyEvent{'R'});
        restarted = true;
      }
      if (platform::headless::screen_text(picture).find(std::string(kPlaybackEndNotice)) !=
          std::string::npos) {
        machine.type_key(platform::KeyEvent{'x'});
      }
    });
    DemoOptions options;
    options.mode = DemoMode::play;
    options.path = (dir_ / "run.demo").string();
    options.dump_screen = (dir_ / "played.screen").string();
    options.force = true;
    DemoSession demo(options);
    ASSERT_TRUE(demo.prepare());
    Captured said;
    EXPECT_EQ(run_game(counted, {.playback_controls = true}, demo, said.get(), err.get(),
                       {.replay_game = c.replay_game}),
              0);
    EXPECT_EQ(display.games_begun, c.games_shown);
    EXPECT_EQ(display.given_back, 1);
    EXPECT_EQ(read("played.screen"), recorded_screen);
    ASSERT_NE(demo.counts(), nullptr);
    EXPECT_EQ(demo.counts()->games, 3) << "the counts are not the last playback's";
    EXPECT_FALSE(machine.sounding());
  }
}

}  // namespace
}  // namespace slope
