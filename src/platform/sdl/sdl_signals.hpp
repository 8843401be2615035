#pragma once
// Every SDL subsystem the program opens leaves the signals to the program.

#include <SDL_hints.h>

namespace slope::platform::sdl {

// SDL would turn SIGINT and SIGTERM into quit events; the program handles its own signals, so
// that Ctrl-C in the terminal and SIGTERM still end it. Called before each SDL_InitSubSystem.
inline void leave_signals_to_the_program() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

}  // namespace slope::platform::sdl
