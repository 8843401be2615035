// SPDX-License-Identifier: MIT
#include "sdl/sdl_subsystem.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace slope::platform::sdl {

namespace {
std::mutex& sdl_lock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

Subsystem::Subsystem(std::uint32_t flags) : flags_(flags) {
  const std::scoped_lock hold(sdl_lock());
  // The program handles its own signals (SIGTERM must still end it, Ctrl-C in the terminal stays
  // the break key); SDL would turn them into quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  started_ = SDL_InitSubSystem(flags_) == 0;
  if (!started_) error_ = SDL_GetError();
}

Subsystem::~Subsystem() {
  if (!started_) return;
  const std::scoped_lock hold(sdl_lock());
  SDL_QuitSubSystem(flags_);
}

QuietStandardError::QuietStandardError() : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
  if (null >= 0) ::close(null);
}

QuietStandardError::~QuietStandardError() {
  if (saved_ < 0) return;
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
}

void set_hint(const char* name, const char* value) {
  const std::scoped_lock hold(sdl_lock());
  SDL_SetHint(name, value);
}

}  // namespace slope::platform::sdl
