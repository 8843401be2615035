// SPDX-License-Identifier: MIT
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
#include "options.hpp"
#include "run_path.hpp"
#include "services.hpp"
#include "vga/text_area.hpp"
#include "web/web_machine.hpp"

namespace {

// What the page's test hooks and its "Save recording" link read, while the game sleeps.
const slope::Services* g_services = nullptr;
const slope::DemoSession* g_demo = nullptr;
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

int play(const slope::Options& options, slope::DemoSession& demo) {
  using namespace slope::platform;
  web::WebToneOutput tones;
  web::WebJoystick stick;
  web::WebScreen screen(tones, stick);
  const Devices devices{screen, screen, stick, tones, screen};
  g_demo = &demo;
  const slope::RunExtras watch{
      .started = [](const slope::Services& services) { g_services = &services; },
      .ended =
          [&demo](const slope::Services& services, int status, const std::string& message) {
            // The last screen and the recording stay readable once the run is over.
            g_demo_text = demo.recording();
            g_screen_dump = slope::screen_dump(services.screen_image());
            g_services = nullptr;
            g_demo = nullptr;
            report_end(status, message);
          }};
  return slope::run_game(devices, {.frames_per_second = options.frames_per_second}, demo, stdout,
                         stderr, watch);
}

}  // namespace

extern "C" {

// The recording of the session so far, as a demo file.
EMSCRIPTEN_KEEPALIVE const char* slope_web_demo_text() {
  if (g_demo != nullptr) g_demo_text = g_demo->recording();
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
  const auto rect = slope::platform::vga::text_area_in_window(width, height);
  area = {rect.x, rect.y, rect.width, rect.height};
  return area.data();
}

}  // extern "C"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto parsed = slope::parse_options(arguments);
  if (!parsed) {
    report_end(2, parsed.error());
    return 2;
  }
  // Every session in the page is recorded, in memory, so that the page can offer it as a file.
  slope::DemoOptions demo_options{.mode = slope::DemoMode::record};
  if (!parsed->playdemo_path.empty()) {
    demo_options.mode = slope::DemoMode::play;
    demo_options.path = parsed->playdemo_path;
  }
  slope::DemoSession demo(demo_options);
  if (const auto prepared = demo.prepare(); !prepared) {
    report_end(slope::kDemoFileStatus, prepared.error());
    return slope::kDemoFileStatus;
  }
  try {
    return play(parsed.value(), demo);
  } catch (const std::exception& e) {
    // Setting up the devices failed; the run path handles everything after that.
    report_end(1, e.what());
    return 1;
  }
}
