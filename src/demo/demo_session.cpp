// SPDX-License-Identifier: MIT
#include "demo_session.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "daily.hpp"
#include "game.hpp"
#include "headless/headless_machine.hpp"
#include "message_text.hpp"
#include "race.hpp"

namespace slope {

// A recording written to its file as the run goes: every few frames, at each game's end and at
// the run's, the lines recorded since are appended, so that a process that ends without a word
// leaves a recording that plays to its last frame.
class RecordingJournal final : public PlayListener {
 public:
  RecordingJournal(GrowingFile file, bool easy_keys) : file_(std::move(file)) {
    lines_.set_easy_keys(easy_keys);
  }

  // Its first lines, before play: a disk with no room for them is told before the run.
  Result<void> start(const std::string& path) {
    if (file_.append(lines_.take_lines())) return {};
    const std::string why = std::strerror(errno);
    file_.remove();
    return Failure{path + ": cannot write it: " + why};
  }
  DemoWriter& lines() { return lines_; }
  void frame_shown() override {
    if (++frames_ % kFramesAWrite == 0) write();
  }
  void game_ended(int /*survived_s*/) override { write(); }
  void run_ending(int /*status*/, const std::string& /*message*/) override { write(); }

  void remove() { file_.remove(); }
  // Where the whole text could not be written: the file is the recording, ended as the run was
  // and on the disk; what the message adds to say so, "" when it is gone too.
  std::string keep(DemoEnd end) {
    if (!file_.named()) return {};
    std::string last = lines_.take_lines();
    if (end == DemoEnd::whole) last += lines_.end_line();
    const bool complete = file_.append(last) && file_.sync();
    return complete ? "; the recording is in " + file_.name()
                    : "; the recording, cut short where it could not be written further, is in " +
                          file_.name();
  }

 private:
  static constexpr int kFramesAWrite = 4;

  void write() { file_.append(lines_.take_lines()); }

  GrowingFile file_;
  DemoWriter lines_;
  std::int64_t frames_ = 0;
};

namespace {

// What a recording says before its runs, the same in memory and in the file that grows as the
// run goes: the keys it was played with, the day, the race.
template <class Recording>
void label_recording(Recording& recording, const DemoOptions& options, const Race* race) {
  recording.set_easy_keys(options.easy_keys);
  recording.set_daily(options.daily);
  if (race != nullptr) recording.set_race(race->raced.game, format_demo(*race->run));
}

// The session a process ending by exit() still has to finish; there is one run a process.
DemoSession* g_unfinished = nullptr;

// A dump of the final screen when asked for; false (with the message written) when it failed.
bool dump_screen(const DemoOptions& options, const platform::ScreenImage& screen, std::FILE* err) {
  if (options.dump_screen.empty()) return true;
  const auto written = write_output_file(options.dump_screen, screen_dump(screen), options.force);
  if (written) return true;
  platform::print_message(err, written.error().message);
  return false;
}

// The screen's dump may be written, and not over the demo: one file named twice would lose one.
Result<void> check_dump_file(const DemoOptions& options) {
  if (options.dump_screen.empty()) return {};
  const bool path_is_file = !options.demo || options.demo_is_file;
  if (!options.path.empty() && path_is_file && same_file(options.path, options.dump_screen)) {
    return Failure{options.dump_screen + ": named for the demo and for --dump-screen; give " +
                   "each a file of its own"};
  }
  return check_output_file(options.dump_screen, options.force);
}

// The demo a playback plays: the one given, or the file's.
Result<ParsedDemo> demo_to_play(const DemoOptions& options) {
  // The options are const, so the given demo is copied and stays usable for another playback.
  if (options.demo) return *options.demo;
  return load_demo(options.path);
}

// Each game of a playback as it ends: its score, its frames and its clock.
class GameTally final : public PlayListener {
 public:
  GameTally(const game::Game& game, const DemoPlayer& player) : game_(game), player_(player) {}

  // The survived time is ignored; the clock text last replayed gives the seconds instead.
  void game_ended(int /*survived_s*/) override { add(true); }
  // After the run: the game the recording ended in, if it ended in one.
  void run_ended() {
    // One more game counted than tallied means the last one never reported its end.
    if (player_.counts().games > static_cast<int>(games_.size())) add(false);
  }
  std::vector<PlayedGame> take() { return std::move(games_); }

 private:
  void add(bool ended) {
    // The player counts frames over the whole run, so a game's own are the difference: with 300 at
    // the first end and 750 at the second, the second game has 450.
    const std::int64_t frames = player_.counts().frames;
    games_.push_back({game_.state().score, frames - frames_before_, clock_seconds(), ended});
    frames_before_ = frames;
  }
  // TIME as the game showed it last: the clock reading it was given.
  int clock_seconds() const {
    const std::string& t = player_.last_clock();
    // The reading is taken as two-digit fields at positions 0, 3 and 6: "01:02:05" gives 3600 +
    // 120 + 5 = 3725. Any other length, such as no reading yet, counts as 0.
    if (t.size() != 8) return 0;
    const auto two = [&t](std::size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
    return two(0) * 3600 + two(3) * 60 + two(6);
  }

  const game::Game& game_;
  const DemoPlayer& player_;
  std::vector<PlayedGame> games_;
  std::int64_t frames_before_ = 0;
};

}  // namespace

DemoSession::DemoSession(DemoOptions options)
    : options_(std::move(options)), race_(options_.race) {}

DemoSession::~DemoSession() {
  if (g_unfinished == this) g_unfinished = nullptr;
  // A run that never began (its devices would not start) has recorded nothing.
  if (journal_ && attached_ == nullptr && !finished_) journal_->remove();
}

Result<void> DemoSession::prepare() {
  switch (options_.mode) {
    case DemoMode::record:
      if (options_.path.empty()) break;  // kept in memory only
      if (auto checked = check_output_file(options_.path, options_.force); !checked) {
        return checked;
      }
      if (auto file = GrowingFile::make(options_.path); !file) {
        return Failure{file.error()};
      } else {
        journal_ = std::make_unique<RecordingJournal>(std::move(file).value(), options_.easy_keys);
        label_recording(journal_->lines(), options_, race_.get());
      }
      if (auto started = journal_->start(options_.path); !started) {
        journal_.reset();
        return started;
      }
      break;
    case DemoMode::play:
    case DemoMode::time: {
      auto loaded = demo_to_play(options_);
      if (!loaded) return Failure{loaded.error()};
      demo_ = std::move(loaded).value();
      if (demo_.race) {
        // A race plays back beside the ghost it was played against, found as the race found it.
        auto raced = find_raced_game(*demo_.race->run, options_.path, demo_.race->game);
        if (!raced) return Failure{raced.error().message};
        race_ = std::make_shared<const Race>(Race{std::move(raced).value(), demo_.race->run});
      }
      break;
    }
    case DemoMode::none:
      break;
  }
  return check_dump_file(options_);
}

void DemoSession::attach(Services& services) {
  if (options_.mode == DemoMode::record || options_.mode == DemoMode::none) {
    recorder_ = std::make_unique<DemoRecorder>();
    label_recording(*recorder_, options_, race_.get());
    attach_tap(services, *recorder_);
    if (journal_) {
      recorder_->also_record_to(&journal_->lines());
      services.add_play_listener(*journal_);
    }
  } else if (options_.mode == DemoMode::play || options_.mode == DemoMode::time) {
    // The demo is kept whole: a playback started again is attached again, from its start.
    player_ = std::make_unique<DemoPlayer>(demo_.runs, options_.path, demo_.end);
    if (options_.cut_short_note) player_->set_cut_short_note(*options_.cut_short_note);
    attach_tap(services, *player_);
  }
  const auto& day = player_ ? demo_.daily : options_.daily;
  if (race_) {
    services.begin_games_at(race_->raced.random_state, true);
  } else if (day) {
    services.begin_games_at(daily_random_state(*day), false);
  }
  attached_ = &services;
  static const bool registered = std::atexit(finish_at_exit) == 0;
  if (registered) g_unfinished = this;
}

void DemoSession::finish_at_exit() {
  DemoSession* session = std::exchange(g_unfinished, nullptr);
  if (session != nullptr && session->attached_ != nullptr) {
    session->cut_short();
    session->finish(*session->attached_, 0, stderr);
    if (const std::string line = session->recorded_line(); !line.empty()) {
      std::printf("%s\n", line.c_str());
    }
  }
}

// Has to come before finish, which writes the recorder's end into the file. A playback is not
// affected.
void DemoSession::cut_short() {
  if (recorder_) recorder_->cut_short();
}

int DemoSession::finish(const Services& services, int status, std::FILE* err) {
  if (finished_) return status;
  finished_ = true;
  attached_ = nullptr;
  if (g_unfinished == this) g_unfinished = nullptr;
  if (!dump_screen(options_, services.screen_image(), err)) status = kDemoFileStatus;
  if (recorder_ && !options_.path.empty()) {
    const auto written = write_output_file(
        options_.path, recorder_->writer().text(recorder_->end()), options_.force);
    if (!written) {
      std::string message = written.error().message;
      if (journal_ && !written.error().text_kept) {
        message += journal_->keep(recorder_->end());
      } else if (journal_) {
        journal_->remove();
      }
      platform::print_message(err, message);
      return kDemoFileStatus;
    }
    if (journal_) journal_->remove();
    written_ = true;
  }
  if (player_) {
    if (const auto played = player_->played_out(); !played) {
      platform::print_message(err, played.error());
      return kDemoMismatchStatus;
    }
  }
  return status;
}

// Until finish has run, the text is marked as cut short, because the run may still go on;
// afterwards it carries the recorder's own end.
std::string DemoSession::recording() const {
  if (!recorder_) return {};
  return recorder_->writer().text(finished_ ? recorder_->end() : DemoEnd::cut_short);
}

std::string DemoSession::recorded_line() const {
  if (!written_) return {};
  // The name as a shell takes it back: quoted unless it is made of plain characters alone.
  const std::string& path = options_.path;
  std::string name = path;
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./+,:@%=";
  if (path.empty() || path.find_first_not_of(kPlain) != std::string::npos || path[0] == '-') {
    name = "'";
    for (const char c : path) name += c == '\'' ? std::string("'\\''") : std::string(1, c);
    name += "'";
    if (path[0] == '-') name = "./" + name;
  }
  name = platform::printable(name);
  return "Recorded in " + name + ": slope --playdemo " + name + " plays it back";
}

bool DemoSession::stopped_by_player() const {
  return player_ && player_->was_stopped_by_player();
}

// Null before attach. The pointer leads into the recorder or player, so it must not be used after
// the session is gone.
const RunCounts* DemoSession::counts() const {
  if (recorder_) return &recorder_->counts();
  if (player_) return &player_->counts();
  return nullptr;
}

TimedRun time_demo(const std::vector<DemoRun>& runs, const std::string& name, DemoEnd end,
                   const UnseenPlay& how) {
  TimedRun result;
  platform::headless::HeadlessMachine machine;
  Services services(machine.devices(), {});
  DemoPlayer player(runs, name, end);
  player.set_limits(how.limits);
  attach_tap(services, player);
  if (how.slope) services.begin_games_at(how.slope->random_state, how.slope->every_game);
  game::Game game(services);
  GameTally tally(game, player);
  services.add_play_listener(tally);
  if (how.watch) how.watch(services, game);
  const auto start = std::chrono::steady_clock::now();
  try {
    game.run();
  } catch (const ProgramExit& e) {
    result.status = e.status();
    result.message = e.message();
  }
  result.wall_time = std::chrono::steady_clock::now() - start;
  services.remove_play_listener(tally);
  tally.run_ended();
  result.games = tally.take();
  result.past = player.past();
  if (const auto played = player.played_out(); !played && result.past == PastLimit::none) {
    result.unplayed = played.error();
  }
  result.counts = player.counts();
  result.screen = services.screen_image();
  result.final_score = game.state().score;
  return result;
}

TimedRun time_demo(const std::vector<DemoRun>& runs, const std::string& name, DemoEnd end,
                   const PlaybackLimits& limits) {
  UnseenPlay how;
  how.limits = limits;
  return time_demo(runs, name, end, how);
}

TimedRun time_demo(const ParsedDemo& demo, const std::string& name, UnseenPlay how) {
  auto slope = recorded_slope(demo, name, how.limits);
  if (!slope) {
    TimedRun failed;
    failed.status = slope.error().status;
    failed.message = slope.error().message;
    failed.past = slope.error().past;
    return failed;
  }
  how.slope = slope.value();
  return time_demo(demo.runs, name, demo.end, how);
}

Result<TimedRun> play_through(const ParsedDemo& demo, const std::string& name) {
  if (auto fits = rules_fit(demo); !fits) return Failure{name + ": " + fits.error()};
  TimedRun run = time_demo(demo, name);
  if (!run.unplayed.empty()) return Failure{run.unplayed};
  if (run.status == kDemoMismatchStatus) return Failure{run.message};
  return run;
}

std::string timedemo_summary(const TimedRun& run) {
  const double seconds = std::chrono::duration<double>(run.wall_time).count();
  // A run too short to measure gives 0 instead of a division by zero; 7000 frames in 3.5 s give
  // 2000.
  const double fps = seconds > 0 ? static_cast<double>(run.counts.frames) / seconds : 0.0;
  char line[160];
  std::snprintf(line, sizeof line, "frames %lld, games %d, final score %d, %.3f s, %.0f frames/s",
                static_cast<long long>(run.counts.frames), run.counts.games, run.final_score,
                seconds, fps);
  return line;
}

int run_timedemo(const DemoOptions& options, std::FILE* out, std::FILE* err) {
  auto loaded = demo_to_play(options);
  if (!loaded) {
    platform::print_message(err, loaded.error());
    return kDemoFileStatus;
  }
  if (const auto checked = check_dump_file(options); !checked) {
    platform::print_message(err, checked.error());
    return kDemoFileStatus;
  }
  if (const auto fits = rules_fit(loaded.value()); !fits) {
    platform::print_message(err, options.path + ": " + fits.error());
    return kDemoMismatchStatus;
  }
  const auto run = time_demo(loaded.value(), options.path);
  int status = run.status;
  if (!run.message.empty()) platform::print_message(err, run.message);
  if (!run.unplayed.empty()) {
    platform::print_message(err, run.unplayed);
    status = kDemoMismatchStatus;
  }
  std::fprintf(out, "%s\n", timedemo_summary(run).c_str());
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    platform::print_message(err, "cannot write the summary on standard output");
    status = 1;
  }
  if (!dump_screen(options, run.screen, err)) status = kDemoFileStatus;
  return status;
}

// Minutes are not split into hours: 75 seconds print as 1:15, and 3725 as 62:05.
std::string played_game_line(int number, const PlayedGame& game) {
  char line[120];
  std::snprintf(line, sizeof line, "game %d: score %d, %lld frames, %d:%02d%s", number, game.score,
                static_cast<long long>(game.frames), game.seconds / 60, game.seconds % 60,
                game.ended ? "" : ", cut short");
  return line;
}

int run_verify(const DemoOptions& options, std::FILE* out, std::FILE* err) {
  auto loaded = demo_to_play(options);
  if (!loaded) {
    platform::print_message(err, loaded.error());
    return kDemoFileStatus;
  }
  if (const auto fits = rules_fit(loaded.value()); !fits) {
    platform::print_message(err, options.path + ": " + fits.error());
    return kDemoMismatchStatus;
  }
  const std::string name = platform::printable(options.path);
  // A race is checked twice over: its raced run must play to its end and hold the raced game.
  std::optional<RacedGame> raced;
  if (loaded->race) {
    auto found = find_raced_game(*loaded->race->run, options.path, loaded->race->game);
    if (!found) {
      platform::print_message(err, found.error().message);
      return found.error().status;
    }
    raced = std::move(found).value();
    std::fprintf(out, "raced %s\n", played_game_line(raced->game, raced->played).c_str());
  }
  const auto run = time_demo(loaded.value(), options.path);
  for (std::size_t i = 0; i < run.games.size(); ++i) {
    std::fprintf(out, "%s\n", played_game_line(static_cast<int>(i) + 1, run.games[i]).c_str());
  }
  const double seconds = std::chrono::duration<double>(run.wall_time).count();
  int status = run.status;
  if (!run.unplayed.empty()) {
    // The game ended with reads left: it went another way than the recording.
    platform::print_message(err, run.unplayed);
    status = kDemoMismatchStatus;
  } else if (status == kDemoMismatchStatus || (status != 0 && !run.message.empty())) {
    platform::print_message(err, run.message);
  } else {
    const bool cut = loaded->end == DemoEnd::cut_short;
    std::fprintf(out, "%s: plays to its end%s: %zu game%s, %lld frames, in %.3f s%s\n",
                 name.c_str(), cut ? ", where the recording was cut short" : "", run.games.size(),
                 run.games.size() == 1 ? "" : "s", static_cast<long long>(run.counts.frames),
                 seconds, raced ? "; so does the run it races" : "");
  }
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    platform::print_message(err, "cannot write on standard output");
    return 1;
  }
  return status;
}

std::string screen_dump(const platform::ScreenImage& screen) {
  return platform::headless::screen_text(screen) + platform::headless::screen_attributes(screen);
}

}  // namespace slope
