// SPDX-License-Identifier: MIT
// The whole game on SDL's sound and joystick, against the same game on the headless machine.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../program_exit_of.hpp"
#include "devices.hpp"
#include "game.hpp"
#include "headless/headless_machine.hpp"
#include "sdl/audio.hpp"
#include "sdl/joystick.hpp"
#include "services.hpp"

namespace slope::platform::sdl {
namespace {

struct StopRun {};

struct Recording {
  std::vector<ScreenImage> screens;  // every picture the game showed
  std::optional<int> status;         // the exit status
  std::size_t tones_recorded = 0;    // tones the headless machine's generator played
};

// A scripted run: the answer to the question; in keyboard mode F and G steer the skier under the
// first flag; q quits at the first game-over screen. `sound` and `stick` replace the headless
// machine's own devices.
Recording play(const char* answer, ToneOutput* sound, Joystick* stick) {
  headless::HeadlessMachine machine;
  machine.set_time_of_day_cs((12 * 3600 + 21 * 60 + 43) * 100);
  const Devices own = machine.devices();
  const Devices devices{own.display, own.keyboard, stick != nullptr ? *stick : own.joystick,
                        sound != nullptr ? *sound : own.tones, own.clock};
  Recording recording;
  machine.type_text(answer);
  machine.on_present([&](const ScreenImage& screen) {
    recording.screens.push_back(screen);
    const auto n = recording.screens.size();
    if (n == 4) machine.type_key({'F'});
    if (n == 8) machine.type_key({'G'});
    if (headless::row_text(screen, 10, 10, 18) == "YOUR DEAD") machine.type_key({'q'});
    if (n > 20000) throw StopRun{};
  });
  {
    Services services(devices, {});
    try {
      if (const auto exit = exit_of([&] { game::run(services); }))
        recording.status = exit->status();
    } catch (const StopRun&) {
    }
  }
  recording.tones_recorded = machine.played_tones().size();
  return recording;
}

class GameOnSdlThreads : public ::testing::TestWithParam<const char*> {};

// With SDL's dummy audio driver (it takes samples in real time and plays them nowhere) and no
// joystick plugged in, the game runs picture for picture as on the headless machine: in keyboard
// mode with the jingle, and in joystick mode with the skier sliding to the left edge.
TEST_P(GameOnSdlThreads, ScriptedGameMatchesTheHeadlessMachine) {
  const bool keyboard = GetParam()[0] == 'N';
  const Recording headless_run = play(GetParam(), nullptr, nullptr);
  ASSERT_EQ(headless_run.status, 0);
  if (keyboard) {
    ASSERT_GT(headless_run.tones_recorded, 0u) << "the script should catch a flag";
  }

  // The stick first: SDL's audio thread reads SDL's hints as it starts, unlocked, and the
  // joystick's start adds hints, which ThreadSanitizer sees as a race inside SDL.
  auto stick = SdlJoystick::open();
  ASSERT_TRUE(stick) << stick.error();
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto sound = SdlToneOutput::open();
  ::unsetenv("SDL_AUDIODRIVER");
  ASSERT_TRUE(sound) << sound.error();
  const Recording sdl_run = play(GetParam(), sound.value().get(), stick.value().get());

  EXPECT_EQ(sdl_run.status, headless_run.status);
  EXPECT_EQ(sdl_run.tones_recorded, 0u) << "the sound went to SDL";
  ASSERT_EQ(sdl_run.screens.size(), headless_run.screens.size());
  for (std::size_t i = 0; i < sdl_run.screens.size(); ++i) {
    ASSERT_EQ(sdl_run.screens[i], headless_run.screens[i])
        << "picture " << i << ":\n"
        << headless::screen_text(sdl_run.screens[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, GameOnSdlThreads, ::testing::Values("N\r", "Y\r"),
                         [](const auto& mode) {
                           return std::string(mode.param[0] == 'N' ? "Keyboard" : "Joystick");
                         });

}  // namespace
}  // namespace slope::platform::sdl
