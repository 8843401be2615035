// SPDX-License-Identifier: MIT
#pragma once
// Every SDL subsystem this program starts, started and stopped in one place: SDL is told once,
// before anything of it runs, to leave the program's signals alone, and starts and stops are
// serialised, because the sound device is looked for on a thread of its own while the game
// thread starts the window or the sticks.

#include <cstdint>
#include <string>

namespace slope::platform::sdl {

class Subsystem final {
 public:
  // Starts the SDL subsystems `flags` (SDL_INIT_*); check started() before using them.
  explicit Subsystem(std::uint32_t flags);
  ~Subsystem();
  Subsystem(const Subsystem&) = delete;
  Subsystem& operator=(const Subsystem&) = delete;

  bool started() const { return started_; }
  // SDL's reason when it did not start.
  const std::string& error() const { return error_; }

 private:
  std::uint32_t flags_;
  bool started_ = false;
  std::string error_;
};

// While one of these lives, standard error goes nowhere: the libraries under SDL print their
// complaints there, and it is the player's terminal (ALSA does so on a machine without a sound
// card, Wayland's client library without a session).
class QuietStandardError final {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// Sets an SDL hint, serialised with the starts and stops above (SDL reads hints as it starts).
void set_hint(const char* name, const char* value);

}  // namespace slope::platform::sdl
