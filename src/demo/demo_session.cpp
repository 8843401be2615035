// SPDX-License-Identifier: MIT
#include "demo_session.hpp"

#include <cstdlib>
#include <utility>

#include "game.hpp"
#include "headless/headless_machine.hpp"
#include "message_text.hpp"

namespace slope {

namespace {

// The session a process ending by exit() still has to finish; there is one run a process.
DemoSession* g_unfinished = nullptr;

// A dump of the final screen when asked for; false (with the message written) when it failed.
bool dump_screen(const DemoOptions& options, const platform::ScreenImage& screen, std::FILE* err) {
  if (options.dump_screen.empty()) return true;
  const auto written = write_output_file(options.dump_screen, screen_dump(screen), options.force);
  if (written) return true;
  platform::print_message(err, written.error());
  return false;
}

// The screen's dump may be written, and not over the demo: one file named twice would lose one.
Result<void> check_dump_file(const DemoOptions& options) {
  if (options.dump_screen.empty()) return {};
  if (!options.path.empty() && same_file(options.path, options.dump_screen)) {
    return Failure{options.dump_screen + ": named for the demo and for --dump-screen; give " +
                   "each a file of its own"};
  }
  return check_output_file(options.dump_screen, options.force);
}

}  // namespace

DemoSession::DemoSession(DemoOptions options) : options_(std::move(options)) {}

DemoSession::~DemoSession() {
  if (g_unfinished == this) g_unfinished = nullptr;
}

Result<void> DemoSession::prepare() {
  switch (options_.mode) {
    case DemoMode::record:
      if (options_.path.empty()) break;  // kept in memory only
      if (auto checked = check_output_file(options_.path, options_.force); !checked) {
        return checked;
      }
      break;
    case DemoMode::play:
    case DemoMode::time: {
      auto loaded = load_demo(options_.path);
      if (!loaded) return Failure{loaded.error()};
      demo_ = std::move(loaded).value();
      break;
    }
    case DemoMode::none:
      break;
  }
  return check_dump_file(options_);
}

void DemoSession::attach(Services& services) {
  if (options_.mode == DemoMode::record) {
    recorder_ = std::make_unique<DemoRecorder>();
    recorder_->set_easy_keys(options_.easy_keys);
    attach_tap(services, *recorder_);
  } else if (options_.mode == DemoMode::play || options_.mode == DemoMode::time) {
    player_ = std::make_unique<DemoPlayer>(std::move(demo_.runs), options_.path, demo_.end);
    attach_tap(services, *player_);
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
  }
}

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
      platform::print_message(err, written.error());
      return kDemoFileStatus;
    }
  }
  if (player_) {
    if (const auto played = player_->played_out(); !played) {
      platform::print_message(err, played.error());
      return kDemoMismatchStatus;
    }
  }
  return status;
}

std::string DemoSession::recording() const {
  if (!recorder_) return {};
  return recorder_->writer().text(finished_ ? recorder_->end() : DemoEnd::cut_short);
}

TimedRun time_demo(const std::vector<DemoRun>& runs, const std::string& name, DemoEnd end) {
  TimedRun result;
  platform::headless::HeadlessMachine machine;
  Services services(machine.devices(), {});
  DemoPlayer player(runs, name, end);
  attach_tap(services, player);
  game::Game game(services);
  const auto start = std::chrono::steady_clock::now();
  try {
    game.run();
  } catch (const ProgramExit& e) {
    result.status = e.status();
    result.message = e.message();
  }
  result.wall_time = std::chrono::steady_clock::now() - start;
  if (const auto played = player.played_out(); !played) result.unplayed = played.error();
  result.counts = player.counts();
  result.screen = services.screen_image();
  result.final_score = game.state().score;
  return result;
}

std::string timedemo_summary(const TimedRun& run) {
  const double seconds = std::chrono::duration<double>(run.wall_time).count();
  const double fps = seconds > 0 ? static_cast<double>(run.counts.frames) / seconds : 0.0;
  char line[160];
  std::snprintf(line, sizeof line, "frames %lld, games %d, final score %d, %.3f s, %.0f frames/s",
                static_cast<long long>(run.counts.frames), run.counts.games, run.final_score,
                seconds, fps);
  return line;
}

int run_timedemo(const DemoOptions& options, std::FILE* out, std::FILE* err) {
  auto loaded = load_demo(options.path);
  if (!loaded) {
    platform::print_message(err, loaded.error());
    return kDemoFileStatus;
  }
  if (const auto checked = check_dump_file(options); !checked) {
    platform::print_message(err, checked.error());
    return kDemoFileStatus;
  }
  const auto run = time_demo(loaded->runs, options.path, loaded->end);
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

std::string screen_dump(const platform::ScreenImage& screen) {
  return platform::headless::screen_text(screen) + platform::headless::screen_attributes(screen);
}

}  // namespace slope
