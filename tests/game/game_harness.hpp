// SPDX-License-Identifier: MIT
#pragma once
// Plays the real program on the headless machine: a test scripts keys, stick readings and
// buttons at each picture the game shows, and looks at the screen and the game's state.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../program_exit_of.hpp"
#include "game.hpp"
#include "headless/headless_machine.hpp"
#include "services.hpp"

namespace slope::game::testing {

using platform::KeyEvent;
using platform::ScreenImage;
using platform::headless::HeadlessMachine;
using platform::headless::row_text;
using platform::headless::screen_attributes;
using platform::headless::screen_text;

// Thrown by a script to end the run where it is.
struct StopRun {};

// Device buttons: first stick button 1, second stick button 1, first stick button 2.
inline constexpr int kFirstStickFire = 0;
inline constexpr int kSecondStickFire = 1;
inline constexpr int kFirstStickSecondFire = 2;

inline bool shows_game_over(const ScreenImage& screen) {
  return row_text(screen, 10, 10, 18) == "YOUR DEAD";
}

// A picture the game has just shown.
struct Moment {
  int game = 1;            // 1 for the first game
  bool game_over = false;  // "YOUR DEAD" is on the screen
  bool new_frame = false;  // the first picture of this frame (or of this game-over screen)
  int frame = 0;           // frame_count of the game
  const ScreenImage& screen;
  GameState& state;
};

// Puts a tree where the next frame's move brings it onto the skier, whatever the direction.
inline void hit_next_frame(GameState& s) {
  s.tree_count = 1;
  s.tree_row[1] = 16;
  s.tree_col[1] = s.skier_col;
}

inline KeyEvent key(char c) {
  return KeyEvent{static_cast<std::uint8_t>(c), 0, false};
}

class GameHarness {
 public:
  // `time_of_day_cs` is the time of day at the start, which gives the seed: its seconds times its
  // minutes.
  explicit GameHarness(std::int32_t time_of_day_cs = 0, int frames_per_second = 15) {
    machine.set_time_of_day_cs(time_of_day_cs);
    services = std::make_unique<Services>(machine.devices(), ServicesOptions{frames_per_second});
    game = std::make_unique<Game>(*services);
  }

  // Hundredths of a second since midnight for a seed of seconds x minutes.
  static std::int32_t time_for(int minutes, int seconds) {
    return (12 * 3600 + minutes * 60 + seconds) * 100;
  }

  // Runs the whole program, calling `script` at every picture. The exit status, or nothing when
  // the script stopped the run.
  std::optional<int> run(const std::function<void(Moment&)>& script) {
    int game_number = 1;
    bool was_over = false;
    int last_frame = -1;
    machine.on_present([&](const ScreenImage& screen) {
      const bool over = shows_game_over(screen);
      // A new game clears the screen and counts its frames from 1 again.
      const bool restarted = game->state().frame_count < last_frame && !over;
      if ((was_over && !over) || restarted) ++game_number;
      const int frame = game->state().frame_count;
      const bool fresh = over != was_over || frame != last_frame;
      was_over = over;
      last_frame = frame;
      Moment moment{game_number, over, fresh, frame, screen, game->state()};
      script(moment);
    });
    std::optional<ProgramExit> exit;
    try {
      exit = exit_of([this] { game->run(); });
    } catch (const StopRun&) {
      machine.on_present({});
      return std::nullopt;
    }
    machine.on_present({});
    if (!exit) return std::nullopt;
    return exit->status();
  }

  HeadlessMachine machine;
  std::unique_ptr<Services> services;
  std::unique_ptr<Game> game;
};

// Golden screens: 25 lines of characters, then 25 lines of attributes. SLOPE_UPDATE_FIXTURES=1
// rewrites them from the run instead of comparing, and fails the test all the same: a rewrite run
// has compared nothing, so it must never count as a pass.
inline std::string screen_fixture(const ScreenImage& screen) {
  return screen_text(screen) + screen_attributes(screen);
}

inline void expect_screen(const ScreenImage& screen, const std::string& name) {
  const std::string path = std::string(SLOPE_FIXTURES_DIR) + "/" + name + ".txt";
  const std::string actual = screen_fixture(screen);
  const char* update = std::getenv("SLOPE_UPDATE_FIXTURES");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    ADD_FAILURE() << "fixture rewritten: " << path << "; rerun without SLOPE_UPDATE_FIXTURES";
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing fixture " << path << " (SLOPE_UPDATE_FIXTURES=1 writes it)";
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return;
  std::istringstream want(expected.str());
  std::istringstream got(actual);
  std::string want_line;
  std::string got_line;
  std::ostringstream diff;
  for (int line = 1; line <= 50; ++line) {
    std::getline(want, want_line);
    std::getline(got, got_line);
    if (want_line != got_line) {
      diff << (line <= 25 ? "row " : "attributes of row ") << (line <= 25 ? line : line - 25)
           << "\n  want: " << want_line << "\n  got:  " << got_line << "\n";
    }
  }
  ADD_FAILURE() << "screen differs from " << path << "\n" << diff.str();
}

}  // namespace slope::game::testing

namespace slope::game::testing {

// A game in progress, its steps called one at a time: the screen set up, the question already
// answered (keyboard mode), the panel drawn and the clock at zero.
class GameSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    game().start_up();
    state().asked = 1;
    game().set_up_game();
  }

  Game& game() { return *harness.game; }
  GameState& state() { return harness.game->state(); }
  Services& services() { return *harness.services; }
  HeadlessMachine& machine() { return harness.machine; }
  const ScreenImage& screen() { return services().screen_image(); }

  // Only tree 1 on the slope, at `row` and `col`, and a level that adds no tree.
  void one_tree_at(int row, int col) {
    state().tree_count = 1;
    state().speed_level = 1.0F;
    state().tree_row[1] = row;
    state().tree_col[1] = col;
  }

  GameHarness harness;
};

// The random numbers the services give after seed_random(seed), from a second machine.
inline std::vector<float> random_numbers(int seed, int count) {
  HeadlessMachine machine;
  Services services(machine.devices(), {});
  services.seed_random(seed);
  std::vector<float> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(services.next_random());
  return numbers;
}

// floor(k x r) + c with the product in single precision, as the game draws its numbers.
inline int scaled(float r, int k, int c) {
  return static_cast<int>(std::floor(static_cast<float>(k) * r)) + c;
}

}  // namespace slope::game::testing
