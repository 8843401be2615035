// SPDX-License-Identifier: MIT
#pragma once
// The one way a run goes on the real machine, whatever shows it (the terminal, a window, a
// browser): the services over the front end's devices, the demo session attached, the game run to
// its end, the display given back, the recording and the screen saved, and the exit status.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "demo_session.hpp"
#include "devices.hpp"
#include "host/scores.hpp"
#include "services.hpp"

namespace slope {

// How a run ended, as a front end is told once the display is given back.
struct RunEnd {
  int status = 0;
  std::string message;  // the error, or why a playback stopped
  int score = 0;        // what SCORE showed last: in a playback, what replaying the run gave
  // A playback that came to the end of its recording, the player not stopping it: the one rule
  // for a run played out, whatever shows it.
  bool played_out = false;
};

// What a front end may add to a run besides its devices: the best scores to keep, and what it
// wants to see of the run (a page reads the screen through the services while the game runs, and
// learns how the run ended before the services go).
struct RunExtras {
  // Each game is added as it ends, BEST is shown beside the screen, and once the display is given
  // back a line on `out` says how the session went; never in a demo's run, recorded or played.
  ScoreKeeper* scores = nullptr;
  // With the scores: each game that enters the ten best keeps the recording of its session up to
  // its end, as its replay, beside the table.
  bool keep_replays = false;
  // The replay of one game of a session: the games before game `replay_game` (counted from 1)
  // are played through unseen and unheard, at once (FastForward); 0 for none.
  int replay_game = 0;
  // More listeners to the play, told after the scores and the demo's tap; they outlive the run.
  std::vector<PlayListener*> listeners = {};
  std::function<void(const Services&)> started = {};
  std::function<void(const Services&, const RunEnd&)> ended = {};
};

// Runs the game on `devices` until it ends, by the player, an error or a request to end from the
// keyboard. Never throws a std::exception: every way out gives the display back, has the demo
// session write its files, and is told on `out` (the last words of the screen) and `err`. A
// playback the player starts again (the playback controls) is played again from its start, on
// services and a game of its own, on the same display and speaker.
int run_game(const platform::Devices& devices, ServicesOptions options, DemoSession& demo,
             std::FILE* out, std::FILE* err, const RunExtras& extras = {});

}  // namespace slope
