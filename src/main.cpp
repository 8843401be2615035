#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "demo_session.hpp"
#include "game.hpp"
#include "options.hpp"
#include "scores.hpp"
#include "services.hpp"
#include "settings.hpp"
#include "system/no_joystick.hpp"
#include "system/silent_tones.hpp"
#include "system/system_clock.hpp"
#include "terminal_screen.hpp"
#if SLOPE_HAVE_SDL
#include "sdl/audio.hpp"
#include "sdl/joystick.hpp"
#include "sdl/window.hpp"
#endif

namespace {

// The speaker and the game port: SDL's sound card and joysticks when SDL is built in and finds
// them, else a silent speaker (the music still takes its time) and no stick, without a word.
class SoundAndStick final {
 public:
  explicit SoundAndStick([[maybe_unused]] bool mute) {
#if SLOPE_HAVE_SDL
    if (!mute) sdl_tones_ = slope::platform::sdl::SdlToneOutput::open();
    sdl_stick_ = slope::platform::sdl::SdlJoystick::open();
#endif
  }
  slope::platform::ToneOutput& tones() {
    return sdl_tones_ ? *sdl_tones_ : silent_tones_;
  }
  slope::platform::Joystick& joystick() {
    return sdl_stick_ ? *sdl_stick_ : no_stick_;
  }

 private:
  slope::platform::system::SilentToneOutput silent_tones_;
  slope::platform::system::NoJoystick no_stick_;
  std::unique_ptr<slope::platform::ToneOutput> sdl_tones_;
  std::unique_ptr<slope::platform::Joystick> sdl_stick_;
};

// Plays in the terminal the program was started from, until the player quits.
int play_in_terminal(const slope::Options& options, slope::DemoSession& demo) {
  using namespace slope::platform;
  system::SystemClock clock;
  SoundAndStick sound_and_stick(options.mute);
  terminal::TerminalScreen screen;
  const Devices devices{screen, screen, sound_and_stick.joystick(), sound_and_stick.tones(), clock};
  slope::Services services(devices, {.frames_per_second = options.frames_per_second});
  demo.attach(services);
  try {
    slope::game::run(services);
  } catch (const slope::ProgramExit& e) {
    screen.restore();
    // The game's own screen goes with the alternate screen; what it said last is repeated here.
    if (e.status() == 130) std::puts("*Break*");
    if (!e.message().empty()) std::fprintf(stderr, "slope: %s\n", e.message().c_str());
    return demo.finish(services, e.status(), stderr);
  } catch (const std::exception& e) {
    screen.restore();
    std::fprintf(stderr, "slope: %s\n", e.what());
    return demo.finish(services, 1, stderr);
  }
  screen.restore();
  return 0;
}

#if SLOPE_HAVE_SDL
// Plays in a window of its own until the player quits or closes the window.
int play_in_window(const slope::Options& options, slope::DemoSession& demo) {
  using namespace slope::platform;
  system::SystemClock clock;
  std::unique_ptr<sdl::SdlWindow> window;
  try {
    window = std::make_unique<sdl::SdlWindow>(clock);
  } catch (const sdl::WindowError& e) {
    std::fprintf(stderr, "slope: %s\n", e.what());
    return 2;
  }
  SoundAndStick sound_and_stick(options.mute);
  const Devices devices{*window, *window, sound_and_stick.joystick(), sound_and_stick.tones(),
                        clock};
  slope::Services services(devices, {.frames_per_second = options.frames_per_second});
  demo.attach(services);
  try {
    slope::game::run(services);
  } catch (const slope::ProgramExit& e) {
    if (!e.message().empty()) std::fprintf(stderr, "slope: %s\n", e.message().c_str());
    return demo.finish(services, e.status(), stderr);
  }
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  // The settings file gives the defaults; the command line wins over it.
  const char* const home = std::getenv("HOME");
  const auto settings =
      slope::load_settings(slope::settings_file_path(std::getenv("XDG_CONFIG_HOME"), home));
  const slope::ParsedOptions parsed =
      slope::parse_options(arguments, settings ? settings.value() : slope::Options{});
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "slope: %s\n", parsed.error.c_str());
    return 2;
  }
  const slope::Options& options = parsed.options;
  if (options.show_help) {
    std::fputs(slope::usage_text().c_str(), stdout);
    return 0;
  }
  if (options.show_version) {
    std::printf("slope %s\n", SLOPE_VERSION);
    return 0;
  }
  if (options.show_scores) {
    return slope::print_scores(slope::scores_directory(std::getenv("XDG_DATA_HOME"), home), stdout,
                               stderr);
  }
  if (!settings) {
    std::fprintf(stderr, "slope: %s\n", settings.error().c_str());
    return 2;
  }
  slope::DemoOptions demo_options;
  demo_options.dump_screen = options.dump_screen_path;
  if (!options.timedemo_path.empty()) {
    demo_options.mode = slope::DemoMode::time;
    demo_options.path = options.timedemo_path;
    return slope::run_timedemo(demo_options, stdout, stderr);
  }
  if (!options.record_path.empty()) {
    demo_options.mode = slope::DemoMode::record;
    demo_options.path = options.record_path;
    demo_options.force = options.force;
  } else if (!options.playdemo_path.empty()) {
    demo_options.mode = slope::DemoMode::play;
    demo_options.path = options.playdemo_path;
  }
  // A demo that cannot be read, or a file that must not be written over, is told before the
  // terminal is taken over.
  slope::DemoSession demo(demo_options);
  if (std::string error; !demo.prepare(error)) {
    std::fprintf(stderr, "slope: %s\n", error.c_str());
    return slope::kDemoFileStatus;
  }
  if (options.window) {
#if SLOPE_HAVE_SDL
    try {
      return play_in_window(options, demo);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "slope: %s\n", e.what());
      return 1;
    }
#else
    std::fputs("slope: built without the window (SDL2)\n", stderr);
    return 2;
#endif
  }
  if (const bool in = isatty(STDIN_FILENO) != 0, out = isatty(STDOUT_FILENO) != 0; !in || !out) {
    // Each short enough for one line of an 80-column terminal.
    std::fputs(!in && !out ? "slope: standard input and output are not terminals\n"
               : !in
                   ? "slope: standard input is not a terminal (it needs one of at least 80x25)\n"
                   : "slope: standard output is not a terminal (it needs one of at least 80x25)\n",
               stderr);
    return 2;
  }
  try {
    return play_in_terminal(options, demo);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "slope: %s\n", e.what());
    return 1;
  }
}
