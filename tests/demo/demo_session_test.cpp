// SPDX-License-Identifier: MIT
// The demo session of a run: what it refuses before play, and what it writes however the process
// ends.

#include "demo_session.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "../failing_file_call.hpp"
#include "../program_exit_of.hpp"
#include "../temp_folder.hpp"
#include "game.hpp"
#include "headless/headless_machine.hpp"

namespace slope {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class Session : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempFolder temp_{"slope-session"};
  fs::path dir_ = temp_.path();
};

TEST_F(Session, AProcessThatEndsByExitStillWritesTheRecordingAndTheScreen) {
  const DemoOptions options{DemoMode::record, at("run.demo"), false, at("run.screen")};
  // As a lost display server ends a window: exit() in the middle of the run.
  EXPECT_EXIT(
      {
        DemoSession demo(options);
        if (!demo.prepare()) std::_Exit(10);
        platform::headless::HeadlessMachine machine;
        Services services(machine.devices(), {});
        demo.attach(services);
        services.set_up_text_screen();
        services.write_text("LAST WORDS", true);
        services.read_clock();
        std::exit(7);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_THAT(read("run.demo"), HasSubstr("\nclock "));
  EXPECT_TRUE(parse_demo(read("run.demo")));
  EXPECT_THAT(read("run.screen"), HasSubstr("LAST WORDS"));
}

TEST_F(Session, RefusesBeforePlayWhatItCouldNotWriteOrRead) {
  std::ofstream(at("exists")) << "x";
  const struct {
    DemoOptions options;
    const char* message;
  } cases[] = {
      {{DemoMode::record, at("exists"), false, ""}, "the file exists"},
      {{DemoMode::record, at("new.demo"), false, at("exists")}, "the file exists"},
      {{DemoMode::record, at("none/new.demo"), true, ""}, "none: no such folder"},
      {{DemoMode::play, at("missing.demo"), false, ""}, "No such file"},
      {{DemoMode::play, at("exists"), false, ""}, ":1: not a demo"},
      {{DemoMode::none, "", false, at("none/screen")}, "none: no such folder"},
  };
  for (const auto& c : cases) {
    DemoSession demo(c.options);
    const auto prepared = demo.prepare();
    ASSERT_FALSE(prepared) << c.message;
    EXPECT_THAT(prepared.error(), HasSubstr(c.message));
  }
  EXPECT_EQ(read("exists"), "x");
}

// What a stream in memory was given.
std::string text_of(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c = 0; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

// The page's recording is kept in memory: no file to check or write, and it says which keys
// steered.
TEST_F(Session, ARecordingInMemoryNeedsNoFileAndSaysWhichKeysSteered) {
  DemoOptions options{DemoMode::record, "", false, ""};
  options.easy_keys = true;
  DemoSession demo(options);
  const auto prepared = demo.prepare();
  ASSERT_TRUE(prepared) << prepared.error();
  platform::headless::HeadlessMachine machine;
  Services services(machine.devices(), {});
  demo.attach(services);
  services.read_clock();
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(demo.finish(services, 0, err), 0);
  EXPECT_EQ(text_of(err), "");
  std::fclose(err);
  EXPECT_THAT(demo.recording(), ::testing::StartsWith("slope-demo 2\nkeys easy\nclock "));
  EXPECT_TRUE(fs::is_empty(dir_));
}

// At the end of the run: a recording that can no longer be written is status 2, a playback the
// game did not play to its end status 3, each with its one line; only the first finish counts.
TEST_F(Session, WhatCannotBeSavedOrPlayedOutAtTheEndIsInTheStatus) {
  fs::create_directory(dir_ / "gone");
  std::ofstream(at("long.demo")) << "slope-demo 1\nclock 12:00:00\npoll 3 empty\nend 4\n";
  struct Case {
    DemoOptions options;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{DemoMode::record, at("gone/run.demo"), false, ""},
       2,
       "slope: " + at("gone") + ": cannot make a file there: No such file or directory\n"},
      {{DemoMode::play, at("long.demo"), false, ""},
       3,
       "slope: " + at("long.demo") + ":3: the game ended with 3 recorded reads not played\n"},
      {{DemoMode::record, at("run.demo"), false, ""}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.path);
    DemoSession demo(c.options);
    ASSERT_TRUE(demo.prepare());
    platform::headless::HeadlessMachine machine;
    Services services(machine.devices(), {});
    demo.attach(services);
    services.read_clock();
    fs::remove_all(dir_ / "gone");
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(demo.finish(services, 0, err), c.status);
    EXPECT_EQ(text_of(err), c.message);
    fs::remove(at("run.demo"));
    EXPECT_EQ(demo.finish(services, 0, err), 0) << "finished twice";
    EXPECT_EQ(text_of(err), c.message);
    EXPECT_FALSE(fs::exists(at("run.demo")));
    std::fclose(err);
  }
}

// A short game recorded on the headless machine: N, then Q at the first game over.
std::string a_recorded_game() {
  platform::headless::HeadlessMachine machine;
  machine.type_text("N\r");
  machine.on_present([&machine](const platform::ScreenImage& screen) {
    if (platform::headless::row_text(screen, 10, 10, 18) == "YOUR DEAD") {
      machine.type_key(platform::KeyEvent{'Q'});
    }
  });
  Services services(machine.devices(), {});
  DemoRecorder recorder;
  services.set_input_tap(&recorder);
  game::Game game(services);
  exit_of([&] { game.run(); });
  machine.on_present({});
  return recorder.writer().text();
}

// Four short games on the headless machine in a session of its own: N, a key at each game over,
// then Q at the fourth. `at_present` runs at every present. What finish() gave and said.
struct Finished {
  int status = -1;
  std::string said;
};
Finished play_in(DemoSession& demo, const std::function<void()>& at_present = {}) {
  platform::headless::HeadlessMachine machine;
  machine.type_text("N\r");
  int ended = 0;
  bool over = false;
  machine.on_present([&](const platform::ScreenImage& screen) {
    const bool dead = platform::headless::row_text(screen, 10, 10, 18) == "YOUR DEAD";
    if (dead && !over) machine.type_key(platform::KeyEvent{std::uint8_t(++ended == 4 ? 'Q' : ' ')});
    over = dead;
    if (at_present) at_present();
  });
  Services services(machine.devices(), {});
  demo.attach(services);
  game::Game game(services);
  int status = -1;
  try {
    game.run();
  } catch (const ProgramExit& e) {
    status = e.status();
  }
  machine.on_present({});
  std::FILE* err = std::tmpfile();
  Finished finished{demo.finish(services, status, err), text_of(err)};
  std::fclose(err);
  return finished;
}

// The file a recording grows in beside its own, "" when there is none.
std::string growing_file(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".part") return entry.path().string();
  }
  return {};
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// How a recording's file plays: the frames it played, or -1 where it does not play to its end.
std::int64_t frames_it_plays(const std::string& text, bool whole) {
  const auto demo = parse_demo(text);
  if (!demo) {
    ADD_FAILURE() << demo.error().line << ": " << demo.error().message;
    return -1;
  }
  EXPECT_EQ(demo->end, whole ? DemoEnd::whole : DemoEnd::cut_short);
  const auto run = time_demo(demo->runs, "part", demo->end);
  if (run.status != 0 || !run.unplayed.empty()) {
    ADD_FAILURE() << "status " << run.status << ": " << run.message << run.unplayed;
    return -1;
  }
  if (!whole) {
    EXPECT_THAT(run.message, HasSubstr("the recording was cut short here"));
  }
  return run.counts.frames;
}

// As the run goes, its recording is in a file beside the one it becomes, which plays at any
// moment to within a few frames of the last one shown; at the end the recording is written as
// a whole and the growing file goes.
TEST_F(Session, ARecordingGrowsBesideItsFileAndPlaysToItsLastFrameAtAnyMoment) {
  {
    // A run whose devices would not start leaves nothing behind.
    DemoSession never({DemoMode::record, at("run.demo"), false, ""});
    ASSERT_TRUE(never.prepare());
    EXPECT_NE(growing_file(dir_), "");
  }
  EXPECT_TRUE(fs::is_empty(dir_));
  DemoSession demo({DemoMode::record, at("run.demo"), false, ""});
  ASSERT_TRUE(demo.prepare());
  int looks = 0;
  const auto finished = play_in(demo, [&] {
    const auto frames = demo.counts()->frames;
    if (frames == 0 || frames % 29 != 0) return;
    ++looks;
    const std::string part = growing_file(dir_);
    ASSERT_THAT(fs::path(part).filename().string(), ::testing::MatchesRegex("run\\.demo\\......."
                                                                            "\\.part"));
    EXPECT_FALSE(fs::exists(at("run.demo")));
    const auto played = frames_it_plays(read_file(part), false);
    EXPECT_GT(played, frames - 4) << "at frame " << frames;
    EXPECT_LE(played, frames) << "at frame " << frames;
  });
  EXPECT_GE(looks, 4);
  EXPECT_EQ(finished.status, 0);
  EXPECT_EQ(finished.said, "");
  EXPECT_EQ(growing_file(dir_), "");
  EXPECT_EQ(read("run.demo"), demo.recording());
  EXPECT_THAT(read("run.demo"), ::testing::StartsWith("slope-demo 1\n"));
  EXPECT_EQ(frames_it_plays(read("run.demo"), true), demo.counts()->frames);
}

// Killed in play, as by SIGKILL or the OOM killer, a run leaves its growing file, which plays to
// within a few frames of the last one shown.
TEST_F(Session, AKilledRunLeavesARecordingThatPlaysToItsLastFrame) {
  constexpr std::int64_t kKilledAt = 90;
  EXPECT_EXIT(
      {
        DemoSession demo({DemoMode::record, at("run.demo"), false, ""});
        if (!demo.prepare()) std::_Exit(10);
        play_in(demo, [&demo] {
          if (demo.counts()->frames == kKilledAt) raise(SIGKILL);
        });
        std::_Exit(11);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_FALSE(fs::exists(at("run.demo")));
  const std::string part = growing_file(dir_);
  ASSERT_NE(part, "");
  const auto played = frames_it_plays(read_file(part), false);
  EXPECT_GT(played, kKilledAt - 4);
  EXPECT_LE(played, kKilledAt);
}

// A disk that fills during the run, or a recording that cannot be put in place at its end, loses
// no recording: the growing file becomes it, whole where it could be written whole, else cut short
// where the disk filled, and one line says where it is.
TEST_F(Session, ADiskThatFillsLeavesTheRecordingInItsGrowingFile) {
  {
    // A disk with no room at all is told before play.
    const FullDisk full(0);
    DemoSession demo({DemoMode::record, at("run.demo"), false, ""});
    const auto prepared = demo.prepare();
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), at("run.demo") + ": cannot write it: No space left on device");
    EXPECT_TRUE(fs::is_empty(dir_));
  }
  platform::system::FileCalls no_link;
  no_link.link = [](const char*, const char*) {
    errno = EIO;
    return -1;
  };
  struct Case {
    const char* what;
    std::optional<std::size_t> room;  // else the link that puts it in place fails
    const char* said;
    bool whole;
  };
  const Case cases[] = {
      {"the disk fills in play", 400,
       ": cannot write it: No space left on device; the recording, cut short where it could not be "
       "written further, is in ",
       false},
      {"it cannot be put in place", std::nullopt,
       ": cannot put it in place: Input/output error; the recording is in ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoSession demo({DemoMode::record, at("run.demo"), false, ""});
    ASSERT_TRUE(demo.prepare());
    std::optional<FullDisk> full;
    std::optional<ReplacedFileCalls> failing;
    if (c.room) {
      full.emplace(*c.room);
    } else {
      failing.emplace(no_link);
    }
    const auto finished = play_in(demo);
    full.reset();
    failing.reset();
    const std::string part = growing_file(dir_);
    ASSERT_NE(part, "");
    EXPECT_EQ(finished.status, 2);
    EXPECT_EQ(finished.said, "slope: " + at("run.demo") + c.said + part + "\n");
    EXPECT_FALSE(fs::exists(at("run.demo")));
    const auto played = frames_it_plays(read_file(part), c.whole);
    if (c.whole) {
      EXPECT_EQ(played, demo.counts()->frames);
    } else {
      EXPECT_GT(played, 0);
      EXPECT_LT(played, demo.counts()->frames);
    }
    for (const auto& entry : fs::directory_iterator(dir_)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".slope-")) << entry.path();
    }
    fs::remove(part);
  }
}

// A playback the player stops says so, one played to its end does not, and a recording is none.
TEST_F(Session, APlaybackTellsWhetherThePlayerStoppedIt) {
  std::ofstream(at("game.demo")) << a_recorded_game();
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "played out");
    DemoSession demo({DemoMode::play, at("game.demo"), false, ""});
    ASSERT_TRUE(demo.prepare());
    platform::headless::HeadlessMachine machine;
    if (stop) machine.type_text("xQ", std::chrono::seconds(2));
    Services services(machine.devices(), {});
    demo.attach(services);
    game::Game game(services);
    const int status = exit_status_of([&] { game.run(); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(demo.stopped_by_player(), stop);
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(demo.finish(services, status, err), 0);
    EXPECT_EQ(text_of(err), "");
    std::fclose(err);
  }
  DemoSession recording({DemoMode::record, "", false, ""});
  EXPECT_FALSE(recording.stopped_by_player());
}

// --timedemo's status: 0 for a demo played to its end, 3 when reads are left over, 2 when the
// screen cannot be dumped, 1 when the summary cannot be written; each said in one line.
TEST_F(Session, TheTimedemoStatusTellsWhatWentWrong) {
  const std::string game = a_recorded_game();
  ASSERT_TRUE(parse_demo(game));
  std::ofstream(at("game.demo")) << game;
  const auto end = game.rfind("end ");
  const auto reads = std::stoull(game.substr(end + 4));
  std::ofstream(at("long.demo")) << game.substr(0, end) + "poll 5 G\nend " +
                                        std::to_string(reads + 5) + "\n";
  struct Case {
    const char* what;
    const char* demo;
    bool dump_fails;
    bool full_output;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"played out", "game.demo", false, false, 0, ""},
      {"reads left over", "long.demo", false, false, 3, "recorded reads not played"},
      {"the dump fails", "game.demo", true, false, 2, "cannot write it: Input/output error"},
      {"the summary fails", "game.demo", false, true, 1, "cannot write the summary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoOptions options{DemoMode::time, at(c.demo), true, at("time.screen")};
    std::FILE* out = c.full_output ? std::fopen("/dev/full", "w") : std::tmpfile();
    ASSERT_NE(out, nullptr);
    std::FILE* err = std::tmpfile();
    std::optional<FailingFileCall> failing;
    if (c.dump_fails) failing.emplace(FileCall::fsync);
    EXPECT_EQ(run_timedemo(options, out, err), c.status);
    failing.reset();
    const std::string said = text_of(err);
    if (*c.said == '\0') {
      EXPECT_EQ(said, "");
      EXPECT_THAT(text_of(out), ::testing::StartsWith("frames "));
      EXPECT_THAT(read("time.screen"), HasSubstr("YOUR DEAD"));
    } else {
      EXPECT_THAT(said, HasSubstr(c.said));
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    std::fclose(out);
    std::fclose(err);
  }
}

// --verify's status and words: 0 and "plays to its end" for a demo played out (where it was cut
// short, too), 3 with the reads left over where the game quits before them (a Q, then more
// recorded), 2 for what cannot be read, 1 where standard output fails.
TEST_F(Session, VerifySaysWhetherTheRunPlaysToItsEnd) {
  const std::string game = a_recorded_game();
  std::ofstream(at("game.demo")) << game;
  const auto end = game.rfind("end ");
  const auto reads = std::stoull(game.substr(end + 4));
  std::ofstream(at("after_q.demo"))
      << game.substr(0, end) + "poll 5 G\nend " + std::to_string(reads + 5) + "\n";
  std::ofstream(at("cut.demo")) << game.substr(0, end);
  std::ofstream(at("text.demo")) << "hello\n";
  struct Case {
    const char* demo;
    bool full_output;
    int status;
    const char* printed;  // the last line on standard output, or what it holds
    const char* said;
  };
  const Case cases[] = {
      {"game.demo", false, 0, "game.demo: plays to its end: 1 game, ", ""},
      {"cut.demo", false, 0, "cut.demo: plays to its end, where the recording was cut short: ", ""},
      {"after_q.demo", false, 3, "", "after_q.demo:"},
      {"text.demo", false, 2, "", "text.demo:1: not a demo"},
      {"game.demo", true, 1, "", "slope: cannot write on standard output\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.demo + std::string(c.full_output ? " to a full output" : ""));
    DemoOptions options{DemoMode::time, at(c.demo), false, ""};
    std::FILE* out = c.full_output ? std::fopen("/dev/full", "w") : std::tmpfile();
    ASSERT_NE(out, nullptr);
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(run_verify(options, out, err), c.status);
    const std::string printed = c.full_output ? std::string() : text_of(out);
    const std::string said = text_of(err);
    if (*c.printed != '\0') {
      EXPECT_NE(printed.find("game 1: score "), std::string::npos) << printed;
      EXPECT_NE(printed.find(at(c.printed)), std::string::npos) << printed;
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(printed.find("plays to its end"), std::string::npos) << printed;
      EXPECT_THAT(said, HasSubstr(c.said));
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    if (c.status == 3) {
      EXPECT_THAT(said, HasSubstr("the game ended with 5 recorded reads not played"));
    }
    std::fclose(out);
    std::fclose(err);
  }
}

// What anyone may send is bounded: the frames, the reads one by one (an answer typed a billion
// times plays for minutes and has no frames) and the time.
TEST(TimeDemo, StopsARunAtTheLimitsItIsGiven) {
  const auto loaded = load_demo(std::string(SLOPE_DEMOS_DIR) + "/keyboard_three_games.demo");
  ASSERT_TRUE(loaded) << loaded.error();
  std::string forever = "slope-demo 1\nclock 2 12:00:00\n";
  for (int i = 0; i < 3; ++i) forever += "line 999999999 A\n";
  const auto endless = parse_demo(forever);
  ASSERT_TRUE(endless) << endless.error().message;

  const auto whole = time_demo(loaded->runs, "d", loaded->end, {100'000, 100'000});
  EXPECT_EQ(whole.past, PastLimit::none) << whole.message;
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.games.size(), 3u);

  struct Case {
    const char* what;
    const ParsedDemo& demo;
    PlaybackLimits limits;
    PastLimit past;
    const char* said;
  };
  const Case cases[] = {
      {"frames",
       loaded.value(),
       {100, 0, {}},
       PastLimit::frames,
       "d: the run goes on past 100 frames"},
      {"reads",
       endless.value(),
       {0, 1'000'000, {}},
       PastLimit::reads,
       "d: the run goes on past 1000000 reads"},
      {"time",
       endless.value(),
       {0, 0, std::chrono::steady_clock::now()},
       PastLimit::time,
       "d: the run takes too long to play"},
      // Every playback, given no limits, stops a run that reads on without a frame.
      {"no frame",
       endless.value(),
       {},
       PastLimit::reads,
       "d: the run reads 10000000 times without a frame, as no game does"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = time_demo(c.demo.runs, "d", c.demo.end, c.limits);
    EXPECT_EQ(run.past, c.past);
    EXPECT_EQ(run.status, kDemoMismatchStatus);
    EXPECT_EQ(run.message, c.said);
    EXPECT_EQ(run.unplayed, "");
    EXPECT_LE(run.counts.frames, 101);
  }
}

}  // namespace
}  // namespace slope
