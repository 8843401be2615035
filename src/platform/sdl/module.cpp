// SPDX-License-Identifier: MIT
// The module's entry point: SDL's backends behind the interface the program loads them by.

#include <SDL.h>

#include <cstring>
#include <memory>
#include <utility>

#include "sdl/audio.hpp"
#include "sdl/joystick.hpp"
#include "sdl/window.hpp"
#include "system/sdl_module.hpp"

namespace slope::platform::sdl {

namespace {

class Backends final : public system::SdlBackends {
 public:
  Result<std::unique_ptr<ToneOutput>> open_sound() override {
    auto opened = SdlToneOutput::open();
    if (!opened) return Failure{opened.error()};
    return std::unique_ptr<ToneOutput>(std::move(opened).value());
  }
  Result<std::unique_ptr<Joystick>> open_sticks() override {
    auto opened = SdlJoystick::open();
    if (!opened) return Failure{opened.error()};
    return std::unique_ptr<Joystick>(std::move(opened).value());
  }
  Result<std::unique_ptr<system::WindowDevices>> open_window(Clock& clock) override {
    // SdlWindow's constructor reports failure by throwing WindowError, which is turned into a
    // Failure here; an exception of another type still passes through to the caller.
    try {
      return std::unique_ptr<system::WindowDevices>(std::make_unique<SdlWindow>(clock));
    } catch (const WindowError& e) {
      return Failure{std::string(e.what())};
    }
  }
  // SDL frees the thread-local data of the calling thread alone, so this has to run on the thread
  // that is about to end.
  void thread_ends() override { SDL_TLSCleanup(); }
};

}  // namespace

}  // namespace slope::platform::sdl

extern "C" __attribute__((visibility("default"))) slope::platform::system::SdlBackends*
slope_sdl_backends(const char* interface) {
  static slope::platform::sdl::Backends backends;
  // Null tells the caller that its interface string differs from this module's. The object is a
  // function-local static, so the module owns it and the caller must not delete it.
  return std::strcmp(interface, SLOPE_SDL_MODULE_INTERFACE) == 0 ? &backends : nullptr;
}
