// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "app/replays.hpp"
#include "app/run_links.hpp"
#include "app/run_path.hpp"
#include "app/run_plan.hpp"
#include "app/sound_and_stick.hpp"
#include "demo_link.hpp"
#include "demo_session.hpp"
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

// A game's plan and what the desktop adds to it: its demo session, the best scores to keep.
struct Run {
  const slope::PlayPlan& plan;
  slope::DemoSession& demo;
  slope::RunExtras extras;
};

// Plays in the terminal the program was started from, until the player quits.
int play_in_terminal([[maybe_unused]] SoundChoice sound, [[maybe_unused]] const Run& run) {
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
  using namespace slope::platform;
  system::SystemClock clock;
  slope::SoundAndStick sound_and_stick(sound, run.plan.mute);
  if (const auto& warning = sound_and_stick.warning()) {
    std::fprintf(stderr, "slope: %s\n", warning->c_str());
  }
  terminal::TerminalScreen screen;
  screen.when_first_frame_shown([&sound_and_stick] { sound_and_stick.begin_looking(); });
  const Devices devices{screen, screen, sound_and_stick.joystick(), sound_and_stick.tones(), clock};
  return slope::play_planned(devices, run.plan, run.demo, stdout, stderr, run.extras);
#else
  std::fputs("slope: built without the terminal display; try --window\n", stderr);
  return 2;
#endif
}

// Plays in a window of its own until the player quits or closes the window. SDL's module is
// loaded at once.
int play_in_window([[maybe_unused]] SoundChoice sound, [[maybe_unused]] const Run& run) {
#if SLOPE_HAVE_SDL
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
  slope::SoundAndStick sound_and_stick(sound, run.plan.mute, module.value());
  system::WindowDevices& devices_of_window = *window.value();
  const Devices devices{devices_of_window, devices_of_window, sound_and_stick.joystick(),
                        sound_and_stick.tones(), clock};
  const int status = slope::play_planned(devices, run.plan, run.demo, stdout, stderr, run.extras);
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
#else
  std::fputs("slope: built without the window (SDL2)\n", stderr);
  return 2;
#endif
}

// A game: its devices made for its front end, the run played on them.
int play(const slope::PlayPlan& plan, const std::filesystem::path& data_directory) {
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
  // A file that must not be written over is told before the display is taken over.
  slope::DemoSession demo(plan.demo);
  if (const auto prepared = demo.prepare(); !prepared) {
    slope::platform::print_message(stderr, prepared.error());
    return slope::kDemoFileStatus;
  }
  // The player's own games are kept; the run path keeps none of a demo's. What keeping a game
  // needs is taken before the devices take theirs.
  std::optional<slope::ScoreKeeper> scores;
  if (!data_directory.empty()) scores.emplace(data_directory);
  if (scores && demo.keeps_scores()) {
    if (const auto prepared = scores->prepare(); !prepared) {
      slope::platform::print_message(stderr, prepared.error());
      return 1;
    }
  }
  const Run run{plan, demo, {.scores = scores ? &*scores : nullptr, .keep_replays = true}};
  try {
    switch (plan.front_end) {
      case slope::FrontEnd::window:
        return play_in_window(sound.value(), run);
      case slope::FrontEnd::terminal:
      case slope::FrontEnd::page:
        break;
    }
    return play_in_terminal(sound.value(), run);
  } catch (const std::exception& e) {
    // Setting up the devices failed; the run path handles everything after that.
    slope::platform::print_message(stderr, e.what());
    return 1;
  }
}

template <class... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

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
  const auto data_directory = slope::scores_directory(std::getenv("XDG_DATA_HOME"), home);
  const auto plan = slope::plan_run(parsed.value(),
                                    {.settings_fault = settings ? std::string{} : settings.error(),
                                     .data_directory = data_directory,
                                     .read_link = slope::load_demo_argument});
  if (!plan) {
    slope::platform::print_message(stderr, plan.error().message);
    return plan.error().status;
  }
  return std::visit(
      Overloaded{
          [](const slope::step::Usage&) { return print(slope::usage_text()); },
          [](const slope::step::Version&) { return print(slope::version_text()); },
          [&](const slope::step::Scores&) {
            return slope::print_best_games(data_directory, stdout, stderr);
          },
          [&](const slope::step::Verify& verify) {
            return slope::verify_run(verify.source, verify.demo, data_directory, stdout, stderr);
          },
          [&](const slope::step::Share& share) {
            return slope::share_run(share.source, share.page, data_directory, stdout, stderr);
          },
          [&](const slope::step::Submit& submit) {
            return slope::submit_run(submit.source, submit.board, submit.name, data_directory,
                                     stdout, stderr);
          },
          [](const slope::step::TimeDemo& timed) {
            return slope::run_timedemo(timed.demo, stdout, stderr);
          },
          [&](const slope::PlayPlan& game) { return play(game, data_directory); },
      },
      plan.value());
}
