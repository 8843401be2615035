// SPDX-License-Identifier: MIT
#pragma once
// The run plan: what the program does, worked out from the options and the settings in one place
// for every front end. A front end makes the plan, then carries it out: for a game, it makes its
// devices and hands them to play_planned(), which plays the run to its end as every front end
// plays it.
//
// A new mode is one more alternative of RunPlan, made by plan_run(), and one more case where a
// front end carries the plan out (std::visit makes a front end that forgets it fail to build).

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "app/replays.hpp"
#include "app/run_path.hpp"
#include "demo_file.hpp"
#include "demo_session.hpp"
#include "devices.hpp"
#include "host/options.hpp"
#include "result.hpp"
#include "services.hpp"

namespace slope {

// What shows the game and takes its keys.
enum class FrontEnd { terminal, window, page };

// A game to play on a front end's devices: the player's own, one recorded to a file, a recording
// played back, or a best game replayed.
struct PlayPlan {
  FrontEnd front_end = FrontEnd::terminal;
  // The session: the player's own (recorded in memory for the best games' replays), recorded to a
  // file, or a recording played back, read already.
  DemoOptions demo;
  // The frame rate a recording was played at, unless the command line gives one.
  ServicesOptions services;
  bool mute = false;
  // --replay: the best game played, the games of its session before it played through unseen.
  std::optional<BestGameReplay> replay;
  int replay_rank = 0;

  // Whether a recording is played back (a demo, a link, a replay).
  bool playback() const { return demo.mode == DemoMode::play; }
};

namespace step {
struct Usage {};    // the help text on standard output
struct Version {};  // "slope VERSION"
struct Scores {};   // the table of best games
// A demo played unseen, and what it holds told.
struct Verify {
  std::string source;  // a file, a link, a run's text or best:N
  DemoOptions demo;    // the screen to dump
};
// The link that plays a demo.
struct Share {
  std::string source;
  std::string page;  // the page the link opens
};
// A run sent to a board, which replays and ranks it.
struct Submit {
  std::string source;  // a file, a link, a run's text or best:N
  std::string board;   // the board's address
  std::string name;    // the name it goes under
};
// A demo played unseen as fast as it goes, and its speed told.
struct TimeDemo {
  DemoOptions demo;  // the demo, read already, and the screen to dump
};
}  // namespace step

using RunPlan = std::variant<PlayPlan, step::Usage, step::Version, step::Scores, step::Verify,
                             step::Share, step::Submit, step::TimeDemo>;

// Why there is no plan: one line, and the status to exit with.
struct PlanFault {
  int status = 2;
  std::string message;
};

// What a plan is made with besides the options.
struct PlanPlace {
  // The page's program: every game plays in the page; else the terminal, or the window.
  bool page = false;
  // What was wrong with the settings file, "" when nothing was: only what reads nothing of them
  // (--help, --version, --scores) goes on without them.
  std::string settings_fault;
  // The best scores and their replays; "" for none.
  std::filesystem::path data_directory;
  // A link, or a run's text, read whole: the desktop inflates it with zlib, the page with its
  // browser. Messages name it "the link".
  std::function<Result<ParsedDemo>(const std::string&)> read_link;
  // Where the warnings about the best games' replays go.
  std::FILE* err = stderr;
};

// The plan for `options`. A demo to play (a file, a link, a kept replay) is read here, whole, so
// that its frame rate is known and a demo that cannot be played is refused before a display is
// taken: status 2 when it cannot be read, 3 when it was recorded under other rules.
Result<RunPlan, PlanFault> plan_run(const Options& options, const PlanPlace& place);

// Plays `plan` on `devices` to its end, by run_game(): a replay plays the games of its session
// before its own through unseen, and when it has played out, one line on `out` says what
// replaying it gave. `demo` is the session made of plan.demo, prepared. The exit status.
int play_planned(const platform::Devices& devices, const PlayPlan& plan, DemoSession& demo,
                 std::FILE* out, std::FILE* err, const RunExtras& extras = {});

// The text of --version.
std::string version_text();

}  // namespace slope
