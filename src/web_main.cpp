// The game in a web page: the page passes its query (?fps=N, ?demo=FILE) as options, the game
// runs on the browser's devices, and the page is told how the run ended. Every run is recorded,
// so the page can offer it as a demo file.

#include <emscripten.h>

#include <array>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "demo_session.hpp"
#include "game.hpp"
#include "options.hpp"
#include "sdl/window_render.hpp"
#include "services.hpp"
#include "web/web_machine.hpp"

namespace {

// What the page's test hooks and its "Save recording" link read, while the game sleeps.
slope::Services* g_services = nullptr;
std::string g_demo_text;
std::string g_screen_dump;

// clang-format off
EM_JS(void, js_program_ended, (int status, const char* message), {
  Module['slope'].ended = {status: status, message: UTF8ToString(message)};
  if (Module['onProgramEnd']) Module['onProgramEnd'](status, UTF8ToString(message));
});
// clang-format on

void report_end(int status, const std::string& message) {
  js_program_ended(status, message.c_str());
}

int play(const slope::Options& options, slope::DemoSession& demo, bool record) {
  using namespace slope::platform;
  web::WebToneOutput tones;
  web::WebJoystick stick;
  web::WebScreen screen(tones, stick);
  const Devices devices{screen, screen, stick, tones, screen};
  slope::Services services(devices, {.frames_per_second = options.frames_per_second});
  demo.attach(services);
  if (record) services.record_demo();
  g_services = &services;
  int status = 1;
  std::string message;
  try {
    slope::game::run(services);
  } catch (const slope::ProgramExit& e) {
    status = e.status();
    message = e.message();
  } catch (const std::exception& e) {
    message = e.what();
  }
  status = demo.finish(services, status, stderr);
  // The last screen and the recording stay readable once the run is over.
  g_demo_text = services.demo_text();
  g_screen_dump = slope::screen_dump(services.screen_image());
  g_services = nullptr;
  report_end(status, message);
  return status;
}

}  // namespace

extern "C" {

// The recording of the session so far, as a demo file.
EMSCRIPTEN_KEEPALIVE const char* slope_web_demo_text() {
  if (g_services != nullptr) g_demo_text = g_services->demo_text();
  return g_demo_text.c_str();
}

// The screen the game shows now: its characters and then its attributes, as a dump holds them.
EMSCRIPTEN_KEEPALIVE const char* slope_web_screen_dump() {
  if (g_services != nullptr) g_screen_dump = slope::screen_dump(g_services->screen_image());
  return g_screen_dump.c_str();
}

// Where the text area goes in a page area of `width` x `height` pixels, as the window places it:
// x, y, width and height.
EMSCRIPTEN_KEEPALIVE const int* slope_web_text_area(int width, int height) {
  static std::array<int, 4> area{};
  const auto rect = slope::platform::sdl::text_area_in_window(width, height);
  area = {rect.x, rect.y, rect.width, rect.height};
  return area.data();
}

}  // extern "C"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const slope::ParsedOptions parsed = slope::parse_options(arguments);
  if (!parsed.error.empty()) {
    report_end(2, parsed.error);
    return 2;
  }
  slope::DemoOptions demo_options;
  if (!parsed.options.playdemo_path.empty()) {
    demo_options.mode = slope::DemoMode::play;
    demo_options.path = parsed.options.playdemo_path;
  }
  slope::DemoSession demo(demo_options);
  if (std::string error; !demo.prepare(error)) {
    report_end(slope::kDemoFileStatus, error);
    return slope::kDemoFileStatus;
  }
  try {
    return play(parsed.options, demo, demo_options.mode == slope::DemoMode::none);
  } catch (const std::exception& e) {
    report_end(1, e.what());
    return 1;
  }
}
