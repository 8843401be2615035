// SPDX-License-Identifier: MIT
#pragma once
// The demo options of the program: --record FILE, --playdemo FILE, --timedemo FILE, and
// --dump-screen FILE for the screen the run ended on (--force lets either write over a file).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demo_file.hpp"
#include "demo_io.hpp"
#include "demo_tap.hpp"
#include "devices.hpp"
#include "result.hpp"
#include "services.hpp"

namespace slope {

namespace game {
class Game;
}  // namespace game
struct Race;

// `none` is the player's own session, which is recorded too, in memory only, so that its best
// games keep their replays.
enum class DemoMode { none, record, play, time };

struct DemoOptions {
  DemoMode mode = DemoMode::none;
  // The file to record to or to play; "" with DemoMode::record: kept in memory, never written, as
  // the player's own session is.
  std::string path;
  bool force = false;       // the recording and the dump may write over existing files
  std::string dump_screen;  // where the final screen goes, "" for nowhere
  bool easy_keys = false;   // the run steers with the easy keys, which a recording writes down
  // A demo to play read already (a link, a kept replay, a file): `path` then only names it in
  // messages, unless `demo_is_file` says it was read from the file there.
  std::optional<ParsedDemo> demo{};
  bool demo_is_file = false;
  // What a playback says where a recording cut short ends; by default that it was cut short.
  std::optional<std::string> cut_short_note{};
  // A live run on a slope of its own, which its recording says: the race it plays (every game on
  // the raced game's slope, its ghost beside the player), or the day ("YYYY-MM-DD") whose slope
  // its first game begins on. A playback finds either in its demo.
  std::shared_ptr<const Race> race{};
  std::optional<std::string> daily{};
};

class RecordingJournal;

// For a run on the real machine: what the run does before and after the game. A recording to a
// file also grows, as the run goes, in a file beside it (GrowingFile), which becomes the
// recording's file only where the whole text cannot be written at the end.
class DemoSession final {
 public:
  explicit DemoSession(DemoOptions options);
  ~DemoSession();
  DemoSession(const DemoSession&) = delete;
  DemoSession& operator=(const DemoSession&) = delete;

  // Before the devices are set up, so that a message is seen on the terminal as it was: reads the
  // demo to play, and makes sure the files to write can be written.
  Result<void> prepare();
  // Sets the tap on the services: a recorder or a player, or none. Until finish(), a process that
  // ends by exit() (a lost display server does that) still writes the recording and the screen.
  // A playback attached again, to the services of a run started again, plays from its start.
  void attach(Services& services);
  // The run ended without the services knowing why (a device failed): a recording of it is cut
  // short there, as one ended by a signal is.
  void cut_short();
  // After the run ended with `status` (the display given back): writes the recording and the
  // screen, reports reads a playback left over. The status to exit with; messages go to `err`.
  // Only the first call does anything.
  int finish(const Services& services, int status, std::FILE* err);

  // Whether the run's games are the player's own, to keep among the best scores: not a demo's
  // played back, nor one recorded to a file; a recording kept in memory only (the page's, which
  // the player may save) is of the player's own games.
  bool keeps_scores() const {
    return options_.mode == DemoMode::none ||
           (options_.mode == DemoMode::record && options_.path.empty());
  }
  // A recording played back on screen.
  bool plays_back() const { return options_.mode == DemoMode::play; }
  // A playback the player stopped before its end (Q, the break key).
  bool stopped_by_player() const;
  // What the run played, when a tap counted it.
  const RunCounts* counts() const;
  // The race the run plays or plays back, once prepared; nullptr for none.
  const Race* race() const { return race_.get(); }
  // The recording so far, as a demo file holds it: cut short while the run goes on, and after
  // it as finish() wrote it; "" when the run is not recorded.
  std::string recording() const;
  // Once finish() has written the recording to its file, the line that says where it went and
  // how to play it: "Recorded in run.demo: slope --playdemo run.demo plays it back". Else "".
  std::string recorded_line() const;

 private:
  static void finish_at_exit();

  DemoOptions options_;
  ParsedDemo demo_;  // the demo to play
  std::shared_ptr<const Race> race_;
  std::unique_ptr<DemoRecorder> recorder_;
  std::unique_ptr<RecordingJournal> journal_;
  std::unique_ptr<DemoPlayer> player_;
  const Services* attached_ = nullptr;  // until finish()
  bool finished_ = false;
  bool written_ = false;  // the recording is in its file
};

// One game of a demo, as playing it gives it.
struct PlayedGame {
  int score = 0;
  std::int64_t frames = 0;
  int seconds = 0;     // its clock when it ended, or when the recording did: what TIME showed
  bool ended = false;  // it came to "YOUR DEAD"; else the recording ended in it
};

// A demo played on the headless machine as fast as it goes.
struct TimedRun {
  int status = 0;        // how the game's run ended
  std::string message;   // its message: a run-time error, or why the playback stopped
  std::string unplayed;  // reads the game left over, "" when it played the demo to its end
  PastLimit past = PastLimit::none;  // the limit it was stopped at (the message says so too)
  RunCounts counts;
  int final_score = 0;  // the game's score when the run ended
  std::vector<PlayedGame> games;
  std::chrono::nanoseconds wall_time{};
  platform::ScreenImage screen;
};

// The slope a run's games begin on when the host chose it: for a race, every game on the raced
// game's; for a daily run, the first game on the day's.
struct RunSlope {
  std::uint32_t random_state = 0;
  bool every_game = false;
};

// What an unseen playback may be asked besides its runs: the slope its games begin on, the limits
// past which it stops, and a watch told of the services and the game before the run (to add a
// listener that outlives it).
struct UnseenPlay {
  std::optional<RunSlope> slope{};
  PlaybackLimits limits{};
  std::function<void(Services&, const game::Game&)> watch{};
};

TimedRun time_demo(const std::vector<DemoRun>& runs, const std::string& name,
                   DemoEnd end = DemoEnd::whole, const PlaybackLimits& limits = {});
TimedRun time_demo(const std::vector<DemoRun>& runs, const std::string& name, DemoEnd end,
                   const UnseenPlay& how);
// A demo as it was recorded: on its own slope (a race's found by replaying its raced run first,
// within the same limits), whatever slope `how` names.
TimedRun time_demo(const ParsedDemo& demo, const std::string& name, UnseenPlay how = {});

// A demo played unseen to see that it plays to its end, as a link or a kept replay promises: the
// run, or one line saying why not (it is of other rules, or the game parted ways with it).
Result<TimedRun> play_through(const ParsedDemo& demo, const std::string& name);

// "frames 1234, games 2, final score 560, 0.021 s, 58762 frames/s"
std::string timedemo_summary(const TimedRun& run);

// --timedemo FILE: plays it, prints the summary on `out`; the exit status. A summary that cannot
// be written is a run-time error (status 1).
int run_timedemo(const DemoOptions& options, std::FILE* out, std::FILE* err);

// "game 2: score 110, 30 frames, 0:02" (", cut short" for a game the recording ended in).
std::string played_game_line(int number, const PlayedGame& game);

// --verify FILE: plays it unseen and prints each game it holds and whether it played to its end,
// on `out`; the exit status: 0 when it did (a recording cut short plays to where it was cut), 3
// when the game parts ways with it, 2 when it cannot be read.
int run_verify(const DemoOptions& options, std::FILE* out, std::FILE* err);

// The screen's characters and then its attributes, as a fixture or a dump holds them.
std::string screen_dump(const platform::ScreenImage& screen);

}  // namespace slope
