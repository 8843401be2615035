#pragma once
// The one way a run goes on the real machine, whatever shows it (the terminal, a window, a
// browser): the services over the front end's devices, the demo session attached, the game run to
// its end, the display given back, the recording and the screen saved, and the exit status.

#include <cstdio>

#include "demo_session.hpp"
#include "devices.hpp"
#include "scores.hpp"
#include "services.hpp"

namespace slope {

// Runs the game on `devices` until it ends, by the player, an error or a request to end from the
// keyboard. Never throws a std::exception: every way out gives the display back, has the demo
// session write its files, and is told on `out` (the last words of the screen) and `err`.
int run_game(const platform::Devices& devices, ServicesOptions options, DemoSession& demo,
             std::FILE* out, std::FILE* err);
// The same, keeping the best scores in `scores` when it is given and the run is not a demo's
// (recorded or played back): each game is added as it ends, BEST is shown beside the screen, and
// once the display is given back a line on `out` says how the session went.
int run_game(const platform::Devices& devices, ServicesOptions options, DemoSession& demo,
             ScoreKeeper* scores, std::FILE* out, std::FILE* err);

}  // namespace slope
