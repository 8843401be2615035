// SPDX-License-Identifier: MIT
#include "app/sound_and_stick.hpp"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace slope {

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

SoundAndStick::SoundAndStick([[maybe_unused]] SoundChoice choice, [[maybe_unused]] bool mute)
    : joystick_([this] { maybe_look_for_sticks(); }) {
#if SLOPE_HAVE_SDL
  const bool sound = !mute && choice != SoundChoice::silent;
  if (sound && choice == SoundChoice::sdl) {
    // Asked for by name: the search is waited for, and no sound card is an error.
    auto loaded = SdlModule::load();
    if (!loaded) {
      warning_ = "SLOPE_SOUND=sdl: " + loaded.error() + "; playing without sound";
    } else {
      module_ = std::move(loaded).value();
      auto opened = module_->backends().open_sound();
      if (!opened) throw std::runtime_error("SLOPE_SOUND=sdl: " + opened.error());
      sdl_tones_ = std::move(opened).value();
      tones_ = sdl_tones_.get();
    }
  }
  look_for_sound_ = sound && choice == SoundChoice::automatic;
  if (look_for_sound_) tones_ = &late_tones_;
#endif
}

void SoundAndStick::begin_looking() {
#if SLOPE_HAVE_SDL
  if (watch_) return;
  watch_.emplace();
  start_looking(look_for_sound_, platform::system::sticks_may_be_plugged_in());
#endif
}

SoundAndStick::SoundAndStick(SoundChoice choice, bool mute, std::shared_ptr<SdlModule> module)
    : module_(std::move(module)) {
  if (!mute && choice == SoundChoice::sdl) {
    auto opened = module_->backends().open_sound();
    if (!opened) throw std::runtime_error("SLOPE_SOUND=sdl: " + opened.error());
    sdl_tones_ = std::move(opened).value();
    tones_ = sdl_tones_.get();
  } else if (!mute && choice == SoundChoice::automatic) {
    tones_ = &late_tones_;
    start_looking(true, false);
  }
  // Without SDL's joysticks the game plays on with no stick plugged in.
  if (auto sticks = module_->backends().open_sticks()) joystick_.found(std::move(sticks).value());
}

SoundAndStick::~SoundAndStick() {
  if (looker_.joinable()) looker_.join();
}

void SoundAndStick::start_looking(bool sound, bool sticks) {
  if (!sound && !sticks) return;
  if (looker_.joinable()) looker_.join();
  looking_ = true;
  // The looker, and the sound card's thread it starts, inherit this mask: neither takes the
  // signals meant for the game thread.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  looker_ = std::thread([this, sound, sticks] { look(sound, sticks); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void SoundAndStick::look(bool sound, bool sticks) {
#if SLOPE_HAVE_SDL
  if (!module_) {
    if (auto loaded = SdlModule::load()) module_ = std::move(loaded).value();
  }
#endif
  if (module_) {
    // The sticks first: SDL finds them at once, a sound card may take a while.
    if (sticks) {
      if (auto opened = module_->backends().open_sticks()) {
        joystick_.found(std::move(opened).value());
      }
    }
    if (sound) {
      if (auto opened = module_->backends().open_sound()) {
        late_tones_.found(std::move(opened).value());
        sound = false;
      }
    }
    module_->backends().thread_ends();
  }
  // Without a sound card the music still takes its time.
  if (sound) late_tones_.found(std::make_unique<SilentToneOutput>());
  looking_ = false;
}

void SoundAndStick::maybe_look_for_sticks() {
  if (looking_ || !watch_ || !watch_->changed()) return;
  if (platform::system::sticks_may_be_plugged_in()) start_looking(false, true);
}

}  // namespace slope
