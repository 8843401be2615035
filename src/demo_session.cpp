/*
 * Runs the game with its outside reads recorded to a file or played back from one, and turns the
 * outcome into an exit status. On the real machine prepare() comes first, then attach(), the game,
 * and finish(), which carry the loaded runs or the open saver from one step to the next. The timed
 * path needs no session: it loads the demo, plays it on a headless machine and prints a summary.
 * Both paths share the screen dump and the check for reads left unplayed.
 */
#include "demo_session.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include "game.hpp"
#include "headless/headless_machine.hpp"

namespace slope {

namespace {

bool write_file(const std::string& path, const std::string& text, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose() stands first so that the file is closed even after a short write. Its result counts
  // too, since buffered bytes may reach the disk only then.
  if (std::fclose(f) != 0 || !written) {
    error = path + ": cannot write the screen";
    return false;
  }
  return true;
}

// A dump of the final screen when asked for; false (with the message written) when it failed.
bool dump_screen(const std::string& path, const platform::ScreenImage& screen, std::FILE* err) {
  if (path.empty()) return true;
  std::string error;
  if (write_file(path, screen_dump(screen), error)) return true;
  std::fprintf(err, "slope: %s\n", error.c_str());
  return false;
}

}  // namespace

DemoSession::DemoSession(DemoOptions options) : options_(std::move(options)) {}
DemoSession::~DemoSession() = default;

bool DemoSession::prepare(std::string& error) {
  switch (options_.mode) {
    case DemoMode::record:
      // Opened before the game starts, so a file that cannot be recorded to stops the run here and
      // not after the play.
      saver_ = DemoSaver::open(options_.path, options_.force, error);
      return saver_ != nullptr;
    case DemoMode::play:
    case DemoMode::time: {
      auto loaded = load_demo(options_.path);
      if (!loaded.error.empty()) {
        error = std::move(loaded.error);
        return false;
      }
      runs_ = std::move(loaded.runs);
      return true;
    }
    case DemoMode::none:
      return true;
  }
  return true;
}

void DemoSession::attach(Services& services) {
  if (options_.mode == DemoMode::record) services.record_demo();
  if (options_.mode == DemoMode::play || options_.mode == DemoMode::time) {
    // The runs are moved out, so attach() is good for one call after each prepare().
    services.play_demo(std::move(runs_), options_.path);
  }
}

int DemoSession::finish(const Services& services, int status, std::FILE* err) {
  // A failed dump only changes the status: the recording below must still be saved.
  if (!dump_screen(options_.dump_screen, services.screen_image(), err)) status = kDemoFileStatus;
  if (saver_) {
    const auto error = saver_->commit(services.demo_text());
    if (!error.empty()) {
      std::fprintf(err, "slope: %s\n", error.c_str());
      return kDemoFileStatus;
    }
  }
  // Checked whatever the status is, so a playback with reads left over ends as a mismatch even
  // when the game itself ended well.
  const auto unplayed = services.unplayed_demo();
  if (!unplayed.empty()) {
    std::fprintf(err, "slope: %s\n", unplayed.c_str());
    return kDemoMismatchStatus;
  }
  return status;
}

TimedRun time_demo(const std::vector<DemoRun>& runs, const std::string& name) {
  TimedRun result;
  platform::headless::HeadlessMachine machine;
  Services services(machine.devices(), {});
  services.play_demo(runs, name);
  const auto start = std::chrono::steady_clock::now();
  try {
    game::run(services);
  } catch (const ProgramExit& e) {
    result.status = e.status();
    result.message = e.message();
  }
  result.wall_time = std::chrono::steady_clock::now() - start;
  result.unplayed = services.unplayed_demo();
  result.counts = services.run_counts();
  result.screen = services.screen_image();
  result.final_score = score_on_screen(result.screen);
  return result;
}

std::string timedemo_summary(const TimedRun& run) {
  const double seconds = std::chrono::duration<double>(run.wall_time).count();
  // A run too short for the clock to measure gives 0 frames/s instead of a division by zero; 300
  // frames in 0.5 s give 600.
  const double fps = seconds > 0 ? static_cast<double>(run.counts.frames) / seconds : 0.0;
  char line[160];
  std::snprintf(line, sizeof line, "frames %lld, games %d, final score %d, %.3f s, %.0f frames/s",
                static_cast<long long>(run.counts.frames), run.counts.games, run.final_score,
                seconds, fps);
  return line;
}

int run_timedemo(const DemoOptions& options, std::FILE* out, std::FILE* err) {
  auto loaded = load_demo(options.path);
  if (!loaded.error.empty()) {
    std::fprintf(err, "slope: %s\n", loaded.error.c_str());
    return kDemoFileStatus;
  }
  const auto run = time_demo(loaded.runs, options.path);
  int status = run.status;
  if (!run.message.empty()) std::fprintf(err, "slope: %s\n", run.message.c_str());
  if (!run.unplayed.empty()) {
    std::fprintf(err, "slope: %s\n", run.unplayed.c_str());
    // Leftover reads override the game's own status, and a failed dump below overrides both.
    status = kDemoMismatchStatus;
  }
  std::fprintf(out, "%s\n", timedemo_summary(run).c_str());
  if (!dump_screen(options.dump_screen, run.screen, err)) status = kDemoFileStatus;
  return status;
}

int score_on_screen(const platform::ScreenImage& screen) {
  // The score is written from row 2, column 32: a blank, the digits, a blank.
  int column = 32;
  while (column <= platform::kColumns && screen.at(2, column).character == ' ') ++column;
  bool negative = false;
  if (column <= platform::kColumns && screen.at(2, column).character == '-') {
    negative = true;
    ++column;
  }
  int score = 0;
  while (column <= platform::kColumns) {
    const auto c = screen.at(2, column).character;
    if (c < '0' || c > '9') break;
    // Digits shift in from the left: "560" goes 5, 56, 560. With no digit at all the score stays
    // 0.
    score = score * 10 + (c - '0');
    ++column;
  }
  return negative ? -score : score;
}

std::string screen_dump(const platform::ScreenImage& screen) {
  return platform::headless::screen_text(screen) + platform::headless::screen_attributes(screen);
}

}  // namespace slope
