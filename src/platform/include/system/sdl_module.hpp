// SPDX-License-Identifier: MIT
#pragma once
// SDL's sound card, joysticks and window, in a module of their own that is loaded only when one
// of them is used: the terminal shows its first screen without SDL's libraries in memory, and
// where SDL is not installed the game plays on without sound and sticks.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "devices.hpp"
#include "result.hpp"

namespace slope::platform::system {

// A window of its own: the screen shown in it and the keys typed into it.
class WindowDevices : public Display, public Keyboard {
 public:
  // The video driver, when it is one that draws nowhere (SDL_VIDEODRIVER=dummy or offscreen).
  virtual std::optional<std::string> unseen_driver() const = 0;
};

// What the module makes. Each may be asked for on any thread, one at a time.
class SdlBackends {
 public:
  virtual ~SdlBackends() = default;
  // The computer's sound card, open now (SDL_AUDIODRIVER picks the driver), or SDL's reason.
  virtual Result<std::unique_ptr<ToneOutput>> open_sound() = 0;
  // SDL's joysticks, or SDL's reason; having none plugged in is not a failure.
  virtual Result<std::unique_ptr<Joystick>> open_sticks() = 0;
  // A window sized to suit the desktop, whose keyboard tells the time by `clock`; or why none
  // can be opened (no desktop).
  virtual Result<std::unique_ptr<WindowDevices>> open_window(Clock& clock) = 0;
  // SDL keeps data for each thread that calls it; a thread SDL did not start gives it back here
  // before it ends.
  virtual void thread_ends() = 0;
};

// The loaded module. What it made must go before it does.
class SdlModule final {
 public:
  // The module installed beside this program, or one line saying why it cannot be loaded (SDL
  // is not installed, the module is missing or from another build).
  static Result<std::shared_ptr<SdlModule>> load();
  ~SdlModule();
  SdlModule(const SdlModule&) = delete;
  SdlModule& operator=(const SdlModule&) = delete;

  SdlBackends& backends() { return *backends_; }

 private:
  SdlModule(void* handle, SdlBackends* backends) : handle_(handle), backends_(backends) {}
  void* handle_;
  SdlBackends* backends_;
};

// The module's one entry point: its backends, when `interface` is the one the program was built
// with; else nothing.
inline constexpr std::string_view kSdlModuleEntry = "slope_sdl_backends";
using SdlModuleEntry = SdlBackends* (*)(const char* interface);

}  // namespace slope::platform::system
