// SPDX-License-Identifier: MIT
// The one run path, on the headless machine: however the run ends, the display is given back once,
// the recording and the screen are written, and the status and the last words come out.

#include "run_path.hpp"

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
  // Keeps a reference to the inner display, which must outlive this one.
  FailingDisplay(platform::Display& inner, int good_presents)
      : inner_(inner), left_(good_presents) {}
  void present(const platform::ScreenImage& image) override {
    // The test comes before the decrement: with 40, calls 1 to 40 pass and the 41st throws. The
    // counter is then -1, so a later call would pass through again.
    if (left_-- == 0) throw std::runtime_error("the display failed");
    inner_.present(image);
  }
  void restore() override {
    // Counted before the call is handed on, so it is counted even if the inner display throws.
    ++restores;
    inner_.restore();
  }
  int restores = 0;

 private:
  platform::Display& inner_;
  int left_;
};

// A stream in memory for what the run path says.
class Captured final {
 public:
  Captured() : file_(std::tmpfile()) {}
  ~Captured() { std::fclose(file_); }
  // A copy would close the same stream a second time.
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;
  std::FILE* get() { return file_; }
  std::string text() {
    // A stream open for both needs a flush or a reposition between writing and reading. Reading
    // then runs to the end of the file, so a second call returns the whole text again.
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    char buffer[512];
    while (const auto n = std::fread(buffer, 1, sizeof buffer, file_)) out.append(buffer, n);
    return out;
  }

 private:
  std::FILE* file_;
};

// GoogleTest builds a new fixture for each test, so the directory and both captured streams start
// out empty.
class RunPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the name must be a writable string that ends in
    // them.
    std::string name = (fs::temp_directory_path() / "slope-run-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  DemoOptions recording() const {
    DemoOptions options;
    options.mode = DemoMode::record;
    options.path = (dir_ / "run.demo").string();
    options.dump_screen = (dir_ / "run.screen").string();
    return options;
  }
  // A file that does not exist reads as an empty string, so its absence shows up in the check on
  // the contents.
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Finds strays, such as a leftover temporary file or a scores directory. It is also true of an
  // empty directory, so the tests read the files themselves to prove they were written.
  bool only_the_files_asked_for() const {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const auto name = entry.path().filename().string();
      if (name != "run.demo" && name != "run.screen") return false;
    }
    return true;
  }
  // The session must be prepared before run_game gets it. The check is an EXPECT because an ASSERT
  // cannot be used in a function that returns a value.
  int run(HeadlessMachine& machine, const platform::Devices& devices) {
    DemoSession demo(recording());
    const auto prepared = demo.prepare();
    EXPECT_TRUE(prepared) << prepared.error();
    const int status = run_game(devices, {}, demo, out.get(), err.get());
    restored = machine.restored();
    return status;
  }

  fs::path dir_;
  Captured out;
  Captured err;
  bool restored = false;
};

TEST_F(RunPath, AnEndAskedForSavesTheRecordingAsQDoes) {
  HeadlessMachine machine;
  machine.type_text("N\r", 100ms);
  // The status given here must come back from run_game unchanged.
  machine.request_end(143, 3s);
  EXPECT_EQ(run(machine, machine.devices()), 143);
  EXPECT_TRUE(restored);
  const auto demo = read("run.demo");
  EXPECT_TRUE(parse_demo(demo)) << demo;
  // The line breaks on both sides make this match a whole line of the recording, not the start of
  // a longer one.
  EXPECT_THAT(demo, HasSubstr("\nline N\n"));
  EXPECT_THAT(read("run.screen"), HasSubstr("SCORE"));
  EXPECT_TRUE(only_the_files_asked_for());
  EXPECT_EQ(out.text(), "");
}

TEST_F(RunPath, AnErrorTheServicesDidNotSeeStillGivesEverythingBack) {
  HeadlessMachine machine;
  machine.type_text("N\r", 100ms);
  FailingDisplay display(machine.devices().display, 40);
  auto devices = machine.devices();
  // Only the display is replaced; the other devices are still the machine's, so play goes on
  // normally until the 41st picture.
  const platform::Devices failing{display, devices.keyboard, devices.joystick, devices.tones,
                                  devices.clock};
  EXPECT_EQ(run(machine, failing), 1);
  EXPECT_EQ(display.restores, 1);
  // Compares everything written to the stream, so a second report of the same error would fail
  // here.
  EXPECT_EQ(err.text(), "slope: the display failed\n");
  EXPECT_TRUE(parse_demo(read("run.demo")));
  EXPECT_TRUE(only_the_files_asked_for());
}

TEST_F(RunPath, TheBreakKeyIsRepeatedAfterTheDisplayIsGivenBack) {
  HeadlessMachine machine;
  machine.press_break(100ms);
  EXPECT_EQ(run(machine, machine.devices()), 130);
  EXPECT_TRUE(restored);
  EXPECT_EQ(out.text(), "*Break*\n");
  EXPECT_THAT(read("run.demo"), HasSubstr("\nline break\n"));
}

TEST_F(RunPath, EachGameOverAddsTheGameToTheBestScoresAndTheSessionIsToldAfterward) {
  HeadlessMachine machine;
  std::vector<int> shown;
  std::string best_in_second;
  machine.type_text("N\r", 100ms);
  // Steps through two games. The first game over finds both variables empty, notes the score and
  // types 'x'. Further pictures of it are ignored, since one score is noted but best_in_second is
  // still empty. A picture of the second game fills that in, which lets the next game over through
  // to note its score and type 'Q'.
  machine.on_present([&](const platform::ScreenImage& screen) {
    const bool over = platform::headless::row_text(screen, 10, 10, 18) == "YOUR DEAD";
    if (over && shown.size() == (best_in_second.empty() ? 0u : 1u)) {
      shown.push_back(std::stoi(platform::headless::row_text(screen, 2, 31, 36)));
      machine.type_key(
          platform::KeyEvent{static_cast<std::uint8_t>(shown.size() == 1 ? 'x' : 'Q')});
    }
    if (!over && shown.size() == 1) best_in_second = machine.margin().best;
  });
  ScoreKeeper keeper(dir_ / "data");
  DemoSession demo({});
  ASSERT_TRUE(demo.prepare());
  EXPECT_EQ(run_game(machine.devices(), {}, demo, out.get(), err.get(), {.scores = &keeper}), 0);
  ASSERT_EQ(shown.size(), 2u);
  const auto table = keeper.read();
  ASSERT_TRUE(table) << table.error();
  ASSERT_EQ(table.value().size(), 2u);
  // The table is expected best first, whichever of the two games scored more.
  const int best = std::max(shown[0], shown[1]);
  EXPECT_EQ(table.value()[0].score, best);
  EXPECT_EQ(table.value()[1].score, std::min(shown[0], shown[1]));
  for (const auto& entry : table.value()) {
    EXPECT_EQ(entry.controls, ControlMode::keyboard);
    EXPECT_GT(entry.survived_s, 0);
    EXPECT_EQ(entry.date.size(), 10u);
  }
  // Only the first game had ended when the margin was read, so its score is the best even if the
  // second game beat it.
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
    // The game over picture may be presented again before the key is read; an unread key means
    // this one is already answered.
    if (over && machine.keys_waiting() == 0) {
      // Game overs 1 and 2 give 'x' and the third gives 'Q', which makes three games.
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
  // The table is ordered by score and the listener's list by time, so both are sorted before they
  // are compared.
  std::sort(kept.begin(), kept.end());
  std::sort(heard.ended.begin(), heard.ended.end());
  EXPECT_EQ(heard.ended, kept);
  EXPECT_EQ(heard.endings, std::vector<int>{0});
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
  EXPECT_EQ(out.text(), "");
  // Stricter than the check on the scores file: even an empty data directory would fail it.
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
    // c refers into the array, so the subtraction gives its index: data-0, data-1, data-2. With a
    // directory per case, one case's scores cannot be taken for another's.
    const fs::path data = dir_ / (std::string("data-") + std::to_string(&c - cases));
    ScoreKeeper keeper(data);
    DemoOptions options;
    options.mode = c.mode;
    // Both cases with a file use the same path, which is how the playback finds the recording.
    if (c.to_file) options.path = (dir_ / "run.demo").string();
    DemoSession demo(options);
    ASSERT_TRUE(demo.prepare()) << c.what;
    // A new stream for each case, because text() returns all that was ever written and would carry
    // an earlier case's words along.
    Captured said;
    EXPECT_EQ(run_game(machine.devices(), {}, demo, said.get(), err.get(), {.scores = &keeper}), 0)
        << c.what;
    EXPECT_EQ(fs::exists(data / "scores"), c.keeps) << c.what;
    EXPECT_EQ(said.text().find("Best this session") != std::string::npos, c.keeps) << c.what;
  }
  // This stream is shared by the three cases, so one check at the end covers them all.
  EXPECT_EQ(err.text(), "");
}

}  // namespace
}  // namespace slope
