// SPDX-License-Identifier: MIT
// The game in a web page: the page passes its query (?fps=N, ?keys=easy, ?demo=FILE) as options,
// the game runs on the browser's devices, and the page is told how the run ended. Every run is
// recorded, so the page can offer it as a demo file. The best scores are kept as on the desktop,
// in a folder the page fills from the browser's storage and copies back to it.

#include <emscripten.h>

#include <array>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <filesystem>
#include <optional>

#include "demo_session.hpp"
#include "options.hpp"
#include "run_path.hpp"
#include "scores.hpp"
#include "services.hpp"
#include "vga/text_area.hpp"
#include "web/web_machine.hpp"

namespace {

// Where the page puts the files it keeps in the browser's storage before the program starts.
constexpr const char* kStorageFolder = "/localStorage/slope";
// The Caps Lock hint's advice on the page, whose easy keys are a box to tick.
constexpr std::string_view kPageEasyKeysAdvice = "tick Easy keys below";

// What the page's test hooks, its "Save recording" link and its table of scores read, while the
// game sleeps.
const slope::Services* g_services = nullptr;
const slope::DemoSession* g_demo = nullptr;
const slope::ScoreKeeper* g_scores = nullptr;
std::string g_demo_text;
std::string g_screen_dump;
std::string g_scores_text;

// clang-format off
EM_JS(void, js_program_ended, (int status, const char* message), {
  Module['slope'].ended = {status: status, message: UTF8ToString(message)};
  if (Module['onProgramEnd']) Module['onProgramEnd'](status, UTF8ToString(message));
});

// A file of the scores' folder, copied to the browser's storage under "slope/" and its name, or
// taken out of it once the file is gone. A browser that keeps nothing (private browsing, a full
// store) keeps the scores for the session only.
EM_JS(void, js_keep_in_storage, (const char* path), {
  const name = UTF8ToString(path);
  const key = 'slope/' + name.split('/').pop();
  try {
    if (FS.analyzePath(name).exists) {
      localStorage.setItem(key, FS.readFile(name, {encoding: 'utf8'}));
    } else {
      localStorage.removeItem(key);
    }
  } catch (e) {
    console.warn('slope: the browser does not keep ' + key + ': ' + e);
  }
});
// clang-format on

// The table of best scores as the page shows it, or why there is none.
std::string scores_text(const slope::ScoreKeeper& keeper) {
  const auto table = keeper.read();
  if (!table) return table.error();
  if (table.value().empty()) return "No games kept yet.";
  return slope::scores_table_text(table.value());
}

void report_end(int status, const std::string& message) {
  js_program_ended(status, message.c_str());
}

int play(const slope::Options& options, slope::DemoSession& demo) {
  using namespace slope::platform;
  web::WebToneOutput tones;
  web::WebJoystick stick;
  web::WebScreen screen(tones, stick);
  const Devices devices{screen, screen, stick, tones, screen};
  slope::ScoreKeeper scores(kStorageFolder, {.changed = [](const std::filesystem::path& path) {
                              js_keep_in_storage(path.c_str());
                            }});
  g_scores = &scores;
  g_demo = &demo;
  const slope::RunExtras watch{
      .scores = &scores,
      .started = [](const slope::Services& services) { g_services = &services; },
      .ended =
          [&demo](const slope::Services& services, const slope::RunEnd& end) {
            // The last screen and the recording stay readable once the run is over.
            g_demo_text = demo.recording();
            g_screen_dump = slope::screen_dump(services.screen_image());
            g_services = nullptr;
            g_demo = nullptr;
            report_end(end.status, end.message);
          }};
  const int status = slope::run_game(devices,
                                     {.frames_per_second = options.frames_per_second,
                                      .easy_keys = options.keys == slope::KeyMode::easy,
                                      .easy_keys_advice = kPageEasyKeysAdvice},
                                     demo, stdout, stderr, watch);
  g_scores_text = scores_text(scores);
  g_scores = nullptr;
  return status;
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

// The ten best games kept in this browser, as rows of text, or why they cannot be shown.
EMSCRIPTEN_KEEPALIVE const char* slope_web_scores_text() {
  if (g_scores != nullptr) g_scores_text = scores_text(*g_scores);
  return g_scores_text.c_str();
}

// Where the text area goes in a page area of `width` x `height` pixels, as the window places it
// (`fill`: in full screen, as large as it goes): x, y, width and height.
EMSCRIPTEN_KEEPALIVE const int* slope_web_text_area(int width, int height, int fill) {
  static std::array<int, 4> area{};
  using slope::platform::vga::AreaFit;
  const auto rect = slope::platform::vga::text_area_in_window(
      width, height, fill != 0 ? AreaFit::fill : AreaFit::whole_multiples);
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
  slope::DemoOptions demo_options{.mode = slope::DemoMode::record,
                                  .easy_keys = parsed->keys == slope::KeyMode::easy};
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
