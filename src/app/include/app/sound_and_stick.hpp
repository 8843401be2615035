// SPDX-License-Identifier: MIT
#pragma once
// The speaker and the game port for a run on the real machine, chosen in this one place, beside
// the choice of the front end: SDL's sound card and joysticks when SDL is built in and finds them,
// else a silent speaker (the music still takes its time) and no stick, without a word.
// SLOPE_SOUND=silent or SLOPE_SOUND=sdl in the environment chooses the speaker instead; sdl then
// fails rather than fall silent, unless SDL is not installed at all, which it tells in one line.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "devices.hpp"
#include "result.hpp"
#include "system/late_devices.hpp"
#include "system/sdl_module.hpp"
#include "system/silent_tones.hpp"
#include "system/stick_watch.hpp"

namespace slope {

using platform::Joystick;
using platform::ToneOutput;
using platform::system::InputDeviceWatch;
using platform::system::LateJoystick;
using platform::system::LateToneOutput;
using platform::system::SdlModule;
using platform::system::SilentToneOutput;

enum class SoundChoice { automatic, silent, sdl };

// What SLOPE_SOUND asks for (automatic when unset or empty), or one line saying why its value is
// not one this program knows.
Result<SoundChoice> sound_choice_from_environment();

class SoundAndStick final {
 public:
  // For the terminal: from begin_looking(), called once the first screen is up, SDL's module is
  // loaded and the sound card and the sticks are looked for on a thread of their own, so that the
  // first screen never waits for them. SDL is loaded for the sticks only when one may be plugged
  // in, then or later. `mute` plays no sound whatever the choice. SLOPE_SOUND=sdl waits for the
  // card here: throws std::runtime_error without one.
  SoundAndStick(SoundChoice choice, bool mute);
  // For the window, which has loaded the module: the sticks are opened now, the sound card is
  // looked for on a thread of its own.
  SoundAndStick(SoundChoice choice, bool mute, std::shared_ptr<SdlModule> module);
  ~SoundAndStick();
  SoundAndStick(const SoundAndStick&) = delete;
  SoundAndStick& operator=(const SoundAndStick&) = delete;

  void begin_looking();

  ToneOutput& tones() { return *tones_; }
  Joystick& joystick() { return joystick_; }
  // One line for the player, when SLOPE_SOUND=sdl asked for SDL and it is not there.
  const std::optional<std::string>& warning() const { return warning_; }

 private:
  // On the looker thread: loads the module if it is not yet, then opens what is asked for.
  void look(bool sound, bool sticks);
  void start_looking(bool sound, bool sticks);
  // Before a use of the sticks while none is found: a look when a device may have come.
  void maybe_look_for_sticks();

  std::shared_ptr<SdlModule> module_;  // first, so that it goes after what it made
  SilentToneOutput silent_tones_;
  LateToneOutput late_tones_;
  std::unique_ptr<ToneOutput> sdl_tones_;  // asked for by name, opened at start
  ToneOutput* tones_ = &silent_tones_;
  std::optional<InputDeviceWatch> watch_;  // in the terminal
  LateJoystick joystick_;
  std::optional<std::string> warning_;
  std::atomic<bool> looking_{false};
  [[maybe_unused]] bool look_for_sound_ = false;  // the card is looked for by begin_looking()
  std::thread looker_;                            // last: started once everything above is in place
};

}  // namespace slope
