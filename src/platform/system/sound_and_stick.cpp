// SPDX-License-Identifier: MIT
#include "system/sound_and_stick.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#if SLOPE_HAVE_SDL
#include "sdl/audio.hpp"
#include "sdl/joystick.hpp"
#endif

namespace slope::platform::system {

Result<SoundChoice> sound_choice_from_environment() {
  const char* value = std::getenv("SLOPE_SOUND");
  if (value == nullptr || *value == '\0') return SoundChoice::automatic;
  const std::string_view text = value;
  if (text == "silent") return SoundChoice::silent;
  if (text == "sdl") {
#if SLOPE_HAVE_SDL
    return SoundChoice::sdl;
#else
    return Failure{"SLOPE_SOUND=sdl: this program was built without SDL2"};
#endif
  }
  return Failure{"SLOPE_SOUND='" + std::string(text) + "' is not 'silent' or 'sdl'"};
}

SoundAndStick::SoundAndStick([[maybe_unused]] SoundChoice choice, [[maybe_unused]] bool mute) {
#if SLOPE_HAVE_SDL
  if (!mute && choice == SoundChoice::sdl) {
    // Asked for by name: no sound card is an error, so the search is waited for.
    auto opened = sdl::SdlToneOutput::open();
    if (!opened) throw std::runtime_error("SLOPE_SOUND=sdl: " + opened.error());
    sdl_tones_ = std::move(opened).value();
  } else if (!mute && choice == SoundChoice::automatic) {
    // Looked for off the game thread: the first frame never waits for the sound card.
    sdl_tones_ = std::make_unique<sdl::BackgroundToneOutput>();
  }
  // Without SDL's joysticks the game plays on with no stick plugged in.
  if (auto stick = sdl::SdlJoystick::open()) sdl_stick_ = std::move(stick).value();
#endif
}

SoundAndStick::~SoundAndStick() = default;

}  // namespace slope::platform::system
