// SPDX-License-Identifier: MIT
#pragma once
// The speaker and the game port for a run on the real machine, chosen in this one place: SDL's
// sound card and joysticks when SDL is built in and finds them, else a silent speaker (the music
// still takes its time) and no stick, without a word. SLOPE_SOUND=silent or SLOPE_SOUND=sdl in
// the environment chooses the speaker instead; sdl then fails rather than fall silent.

#include <memory>

#include "devices.hpp"
#include "result.hpp"
#include "system/no_joystick.hpp"
#include "system/silent_tones.hpp"

namespace slope::platform::system {

enum class SoundChoice { automatic, silent, sdl };

// What SLOPE_SOUND asks for (automatic when unset or empty), or one line saying why its value is
// not one this program knows.
Result<SoundChoice> sound_choice_from_environment();

class SoundAndStick final {
 public:
  // `mute` plays no sound whatever the choice. Throws std::runtime_error when SDL's sound was
  // asked for by name and cannot be had.
  SoundAndStick(SoundChoice choice, bool mute);
  ~SoundAndStick();
  SoundAndStick(const SoundAndStick&) = delete;
  SoundAndStick& operator=(const SoundAndStick&) = delete;

  ToneOutput& tones() { return sdl_tones_ ? *sdl_tones_ : silent_tones_; }
  Joystick& joystick() { return sdl_stick_ ? *sdl_stick_ : no_stick_; }

 private:
  SilentToneOutput silent_tones_;
  NoJoystick no_stick_;
  std::unique_ptr<ToneOutput> sdl_tones_;
  std::unique_ptr<Joystick> sdl_stick_;
};

}  // namespace slope::platform::system
