// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/replays.hpp"
#include "app/run_links.hpp"
#include "app/run_path.hpp"
#include "app/sound_and_stick.hpp"
#include "demo_link.hpp"
#include "demo_session.hpp"
#include "fast_forward.hpp"
#include "host/options.hpp"
#include "host/scores.hpp"
#include "host/settings.hpp"
#include "message_text.hpp"
#include "system/character_set.hpp"
#include "system/ending_signals.hpp"
#include "system/files.hpp"
#include "system/leak_check.hpp"
#include "system/sdl_module.hpp"
#include "system/system_clock.hpp"
#if SLOPE_HAVE_TERMINAL
#include "terminal/terminal_screen.hpp"
#endif

namespace {

using slope::SoundChoice;

// What main prints itself: a write that fails (a full disk, a closed pipe) is an error, status 1.
int print(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) {
    return 0;
  }
  std::fputs("slope: cannot write on standard output\n", stderr);
  return 1;
}

slope::ServicesOptions services_options(const slope::Options& options) {
  return {.frames_per_second = options.frames_per_second,
          .easy_keys = options.keys == slope::KeyMode::easy};
}

// What a run is handed besides its devices: its demo session, the best scores to keep, or the
// replay of a best game to play.
struct Run {
  slope::DemoSession& demo;
  slope::ScoreKeeper* scores = nullptr;
  const slope::BestGameReplay* replay = nullptr;
  int replay_rank = 0;
};

// The run on `devices`. A replay plays the games of its session before its own through unseen,
// and when it reaches its game's end, one line says what replaying it gave.
int run_on(const slope::platform::Devices& devices, const slope::Options& options, const Run& run) {
  if (run.replay == nullptr) {
    return slope::run_game(devices, services_options(options), run.demo, stdout, stderr,
                           {.scores = run.scores, .keep_replays = true});
  }
  slope::FastForward fast_forward(devices, [&run] {
    const auto* counts = run.demo.counts();
    return counts != nullptr && counts->games >= run.replay->game;
  });
  const int status =
      slope::run_game(fast_forward.devices(), services_options(options), run.demo, stdout, stderr);
  const auto* counts = run.demo.counts();
  if (status == 0 && counts != nullptr && counts->frames == run.replay->frames) {
    std::printf("%s\n", slope::replayed_line(run.replay_rank, *run.replay).c_str());
  }
  return status;
}

#if SLOPE_HAVE_TERMINAL
// Plays in the terminal the program was started from, until the player quits.
int play_in_terminal(const slope::Options& options, SoundChoice sound, const Run& run) {
  using namespace slope::platform;
  system::SystemClock clock;
  slope::SoundAndStick sound_and_stick(sound, options.mute);
  if (const auto& warning = sound_and_stick.warning()) {
    std::fprintf(stderr, "slope: %s\n", warning->c_str());
  }
  terminal::TerminalScreen screen;
  screen.when_first_frame_shown([&sound_and_stick] { sound_and_stick.begin_looking(); });
  const Devices devices{screen, screen, sound_and_stick.joystick(), sound_and_stick.tones(), clock};
  return run_on(devices, options, run);
}
#endif

#if SLOPE_HAVE_SDL
// Plays in a window of its own until the player quits or closes the window. SDL's module is
// loaded at once.
int play_in_window(const slope::Options& options, SoundChoice sound, const Run& run) {
  using namespace slope::platform;
  system::SystemClock clock;
  auto module = system::SdlModule::load();
  if (!module) {
    slope::platform::print_message(stderr, "--window: " + module.error());
    return 2;
  }
  auto window = module.value()->backends().open_window(clock);
  if (!window) {
    slope::platform::print_message(stderr, window.error());
    return 2;
  }
  if (const auto driver = window.value()->unseen_driver()) {
    slope::platform::print_message(stderr, "SDL_VIDEODRIVER=" + *driver +
                                               " shows no window: the game plays unseen until "
                                               "it is ended (Ctrl-C)");
  }
  slope::SoundAndStick sound_and_stick(sound, options.mute, module.value());
  system::WindowDevices& devices_of_window = *window.value();
  const Devices devices{devices_of_window, devices_of_window, sound_and_stick.joystick(),
                        sound_and_stick.tones(), clock};
  const int status = run_on(devices, options, run);
#if !SLOPE_LEAK_CHECK
  // The window is gone and the run's files and last words are out: closing the sound card (a
  // sound server drains what it was given), the sticks and the display's connection one by one
  // would keep the process for a second more, while the system closes them all at once. The
  // sanitizers' build goes the long way, for its leak check.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
#endif
  return status;
}
#endif

int play(const slope::Options& options, SoundChoice sound, const Run& run) {
  if (options.window) {
#if SLOPE_HAVE_SDL
    return play_in_window(options, sound, run);
#else
    std::fputs("slope: built without the window (SDL2)\n", stderr);
    return 2;
#endif
  }
#if SLOPE_HAVE_TERMINAL
  if (const bool in = isatty(STDIN_FILENO) != 0, out = isatty(STDOUT_FILENO) != 0; !in || !out) {
    // Each short enough for one line of an 80-column terminal.
    std::fputs(!in && !out ? "slope: standard input and output are not terminals\n"
               : !in
                   ? "slope: standard input is not a terminal (it needs one of at least 80x24)\n"
                   : "slope: standard output is not a terminal (it needs one of at least 80x24)\n",
               stderr);
    return 2;
  }
  return play_in_terminal(options, sound, run);
#else
  std::fputs("slope: built without the terminal display; try --window\n", stderr);
  return 2;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  slope::platform::system::open_standard_streams();
  // Only the character set comes from the locale: it tells how the terminal takes the art. The
  // game's own text is English, its numbers are written one way everywhere, and the other
  // categories would cost the start-up a dozen files.
  slope::platform::system::take_character_set();
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  // The settings file gives the defaults; the command line wins over it.
  const char* const home = std::getenv("HOME");
  const auto settings =
      slope::load_settings(slope::settings_file_path(std::getenv("XDG_CONFIG_HOME"), home));
  const auto parsed =
      slope::parse_options(arguments, settings ? settings.value() : slope::Options{});
  if (!parsed) {
    slope::platform::print_message(stderr, parsed.error());
    return 2;
  }
  slope::Options options = parsed.value();
  if (options.show_help) return print(slope::usage_text());
  if (options.show_version) return print(std::string("slope ") + SLOPE_VERSION + "\n");
  const auto data_directory = slope::scores_directory(std::getenv("XDG_DATA_HOME"), home);
  if (options.show_scores) return slope::print_best_games(data_directory, stdout, stderr);
  if (!settings) {
    slope::platform::print_message(stderr, settings.error());
    return 2;
  }

  slope::DemoOptions demo_options;
  demo_options.dump_screen = options.dump_screen_path;
  demo_options.force = options.force;
  demo_options.easy_keys = options.keys == slope::KeyMode::easy;
  if (!options.verify_path.empty()) {
    return slope::verify_run(options.verify_path, demo_options, data_directory, stdout, stderr);
  }
  if (!options.share_source.empty()) {
    return slope::share_run(options.share_source, options.share_url, data_directory, stdout,
                            stderr);
  }
  // A link, or a run's text, is read whole here; a file is read by the demo session.
  for (const std::string* given : {&options.timedemo_path, &options.playdemo_path}) {
    if (!slope::is_run_link(*given)) continue;
    auto demo = slope::load_demo_argument(*given);
    if (!demo) {
      slope::platform::print_message(stderr, demo.error());
      return slope::kDemoFileStatus;
    }
    demo_options.demo = std::move(demo).value();
  }
  if (!options.timedemo_path.empty()) {
    demo_options.mode = slope::DemoMode::time;
    demo_options.path = slope::demo_argument_name(options.timedemo_path);
    return slope::run_timedemo(demo_options, stdout, stderr);
  }
  std::optional<slope::BestGameReplay> replay;
  if (!options.record_path.empty()) {
    demo_options.mode = slope::DemoMode::record;
    demo_options.path = options.record_path;
  } else if (!options.playdemo_path.empty()) {
    demo_options.mode = slope::DemoMode::play;
    demo_options.path = slope::demo_argument_name(options.playdemo_path);
  } else if (options.replay_rank != 0) {
    auto best = slope::best_game_replay(data_directory, options.replay_rank, stderr);
    if (!best) {
      slope::platform::print_message(stderr, best.error());
      return slope::kDemoFileStatus;
    }
    replay = std::move(best).value();
    // At the pace the game was played at, unless the command line asks for another.
    if (!options.frames_per_second_given) {
      if (const auto rate = slope::recorded_frame_rate(
              replay->demo.runs, slope::kMinFramesPerSecond, slope::kMaxFramesPerSecond)) {
        options.frames_per_second = *rate;
      }
    }
    demo_options.mode = slope::DemoMode::play;
    demo_options.path = replay->name;
    demo_options.demo = replay->demo;
    // Its end is the game's "YOUR DEAD": the line after the run says what was replayed.
    demo_options.cut_short_note = "";
  }
  const auto sound = slope::sound_choice_from_environment();
  if (!sound) {
    slope::platform::print_message(stderr, sound.error());
    return 2;
  }
  // From here to the end of the run an ending signal asks the run to end, once a display takes
  // it; until then, and while the files are written, it waits. Those that come after the run
  // has ended it have nothing more to end.
  const slope::platform::system::HeldEndingSignals held(
      slope::platform::system::HeldEndingSignals::Afterwards::drop);
  // A demo that cannot be read, or a file that must not be written over, is told before the
  // display is taken over.
  slope::DemoSession demo(demo_options);
  if (const auto prepared = demo.prepare(); !prepared) {
    slope::platform::print_message(stderr, prepared.error());
    return slope::kDemoFileStatus;
  }
  // The player's own games are kept; the run path keeps none of a demo's.
  std::optional<slope::ScoreKeeper> scores;
  if (!data_directory.empty()) scores.emplace(data_directory);
  const Run run{demo, scores ? &*scores : nullptr, replay ? &*replay : nullptr,
                options.replay_rank};
  try {
    return play(options, sound.value(), run);
  } catch (const std::exception& e) {
    // Setting up the devices failed; the run path handles everything after that.
    slope::platform::print_message(stderr, e.what());
    return 1;
  }
}
