#pragma once
// The one way a run goes on the real machine, whatever shows it (the terminal, a window, a
// browser): the services over the front end's devices, the demo session attached, the game run to
// its end, the display given back, the recording and the screen saved, and the exit status.

#include <cstdio>
#include <functional>
#include <string>

#include "demo_session.hpp"
#include "devices.hpp"
#include "services.hpp"

namespace slope {

// What a front end may want to see of a run besides its status: the services while the game runs
// (a page reads the screen through them), and how the run ended, before the services go.
struct RunWatch {
  std::function<void(const Services&)> started;
  std::function<void(const Services&, int status, const std::string& message)> ended;
};

// Runs the game on `devices` until it ends, by the player, an error or a request to end from the
// keyboard. Never throws a std::exception: every way out gives the display back, has the demo
// session write its files, and is told on `out` (the last words of the screen) and `err`.
int run_game(const platform::Devices& devices, ServicesOptions options, DemoSession& demo,
             std::FILE* out, std::FILE* err, const RunWatch& watch = {});

}  // namespace slope
