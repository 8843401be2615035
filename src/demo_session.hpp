#pragma once
// The demo options of the program: --record FILE (with --force), --playdemo FILE, --timedemo
// FILE, and --dump-screen FILE for the screen the run ended on.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "demo_file.hpp"
#include "demo_io.hpp"
#include "devices.hpp"
#include "services.hpp"

namespace slope {

enum class DemoMode { none, record, play, time };

struct DemoOptions {
  DemoMode mode = DemoMode::none;
  std::string path;
  bool force = false;       // --record may write over an existing file
  std::string dump_screen;  // where the final screen goes, "" for nowhere
};

// For a run on the real machine: what main does before and after it.
class DemoSession final {
 public:
  explicit DemoSession(DemoOptions options);
  ~DemoSession();
  DemoSession(const DemoSession&) = delete;
  DemoSession& operator=(const DemoSession&) = delete;

  // Before the devices are set up, so that a message is seen on the terminal as it was: reads the
  // demo to play, or makes the file to record into. False, with a one-line message, on failure.
  bool prepare(std::string& error);
  // Switches the services to recording or playing back.
  void attach(Services& services);
  // After the run ended with `status` (the display given back): writes the recording and the
  // screen, reports reads a playback left over. The status to exit with; messages go to `err`.
  int finish(const Services& services, int status, std::FILE* err);

 private:
  DemoOptions options_;
  std::vector<DemoRun> runs_;
  std::unique_ptr<DemoSaver> saver_;
};

// A demo played on the headless machine as fast as it goes.
struct TimedRun {
  int status = 0;        // how the game's run ended
  std::string message;   // its message: a run-time error, or why the playback stopped
  std::string unplayed;  // reads the game left over, "" when it played the demo to its end
  RunCounts counts;
  int final_score = 0;  // as the panel shows it
  std::chrono::nanoseconds wall_time{};
  platform::ScreenImage screen;
};
TimedRun time_demo(const std::vector<DemoRun>& runs, const std::string& name);

// "frames 1234, games 2, final score 560, 0.021 s, 58762 frames/s"
std::string timedemo_summary(const TimedRun& run);

// --timedemo FILE: plays it, prints the summary on `out`; the exit status.
int run_timedemo(const DemoOptions& options, std::FILE* out, std::FILE* err);

// The score shown below "SCORE", 0 while none is shown.
int score_on_screen(const platform::ScreenImage& screen);
// The screen's characters and then its attributes, as a fixture or a dump holds them.
std::string screen_dump(const platform::ScreenImage& screen);

}  // namespace slope
