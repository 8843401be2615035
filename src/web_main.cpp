// SPDX-License-Identifier: MIT
// The game in a web page: the page passes its query (?fps=N, ?keys=easy, ?demo=FILE, ?replay=N)
// and a link it was opened at (#run=...) as options, the game runs on the browser's devices, and
// the page is told how the run ended. Every run is recorded, so the page can offer it as a demo
// file or a link. The best scores and their replays are kept as on the desktop, in a folder the
// page keeps in the browser's storage (storage.js): a store the browser refuses fails as a full
// disk does.

#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/replays.hpp"
#include "app/run_path.hpp"
#include "app/run_plan.hpp"
#include "demo_io.hpp"
#include "demo_link.hpp"
#include "demo_session.hpp"
#include "host/options.hpp"
#include "host/scores.hpp"
#include "host/scores_text.hpp"
#include "services.hpp"
#include "vga/text_area.hpp"
#include "web/web_machine.hpp"
#include "web/web_page.hpp"

namespace {

// The best scores' folder, which the page keeps in the browser's storage as it is written.
constexpr const char* kStorageFolder = "/localStorage/slope";
// The Caps Lock hint's advice on the page, whose easy keys are a box to tick.
constexpr std::string_view kPageEasyKeysAdvice = "tick Easy keys below";

// What each kept replay's check gave, by its file: a replay is played unseen once a visit, however
// often the table is shown. A file is checked again when its text or its game's score changed.
struct CheckedReplay {
  std::string text;
  int score = 0;
  slope::Result<void> result;
};

// What the page's calls read, while the game sleeps and once the run is over: its test hooks, its
// "Save recording" link, its links and its table of scores. Each text is kept here until the next
// call, for the page to read it where the call left it.
struct PageState {
  const slope::Services* services = nullptr;  // while the run goes on
  const slope::DemoSession* demo = nullptr;   // while the run goes on
  std::string demo_text;                      // the recording, as it was at the run's end
  std::string played_text;                    // the demo a playback plays, as it was given
  std::string screen_dump;
  std::string scores_text;
  std::string replay_ranks;
  std::string share_text;
  std::string link;
  std::string fault;  // why the last call that gave "" gave nothing
  std::vector<char> input;
  std::map<std::string, CheckedReplay> checked;
};
PageState g_page;

// clang-format off
EM_JS(void, js_program_ended, (int status, const char* message, int replayed), {
  Module['slope'].program_ended(status, UTF8ToString(message), replayed >= 0 ? replayed : null);
});
// clang-format on

void report_end(int status, const std::string& message, int replayed = -1) {
  js_program_ended(status, message.c_str(), replayed);
}

slope::Result<void> check_once(const slope::KeptGame& game) {
  if (!game.replay) return slope::check_replay(game);
  const auto seen = g_page.checked.find(game.entry.replay);
  if (seen != g_page.checked.end() && seen->second.text == *game.replay &&
      seen->second.score == game.entry.score) {
    return seen->second.result;
  }
  auto result = slope::check_replay(game);
  g_page.checked[game.entry.replay] = {*game.replay, game.entry.score, result};
  return result;
}

// The ten best games kept in this browser, as --scores shows them with the games whose replays
// play back marked, or why they cannot be shown; and those games' places, for the page's buttons.
void read_table() {
  slope::ScoreKeeper keeper(kStorageFolder);
  const auto games = keeper.read_checked(slope::kMaxDemoBytes, check_once);
  std::string text;
  for (const auto& warning : keeper.take_warnings()) text += warning + "\n";
  g_page.replay_ranks.clear();
  if (!games) {
    g_page.scores_text = text + games.error();
    return;
  }
  if (games->empty()) {
    g_page.scores_text = text + "No games kept yet.";
    return;
  }
  slope::ScoreTable table;
  std::vector<int> with_replay;
  std::map<std::string, CheckedReplay> still_kept;
  for (const auto& game : games.value()) {
    table.push_back(game.entry);
    if (!game.replay) continue;
    with_replay.push_back(game.rank);
    g_page.replay_ranks += (g_page.replay_ranks.empty() ? "" : " ") + std::to_string(game.rank);
    if (const auto seen = g_page.checked.find(game.entry.replay); seen != g_page.checked.end()) {
      still_kept.insert(*seen);
    }
  }
  g_page.checked = std::move(still_kept);
  g_page.scores_text = text + slope::scores_table_text(table, with_replay);
}

int play(const slope::PlayPlan& plan, slope::DemoSession& demo) {
  using namespace slope::platform;
  web::WebToneOutput tones;
  web::WebJoystick stick;
  web::WebScreen screen(tones, stick);
  const Devices devices{screen, screen, stick, tones, screen};
  slope::ScoreKeeper scores(kStorageFolder);
  g_page.demo = &demo;
  if (plan.playback()) web::offer_playback_pace();
  const slope::RunExtras watch{
      .scores = &scores,
      .keep_replays = true,
      .started = [](const slope::Services& services) { g_page.services = &services; },
      .ended =
          [&](const slope::Services& services, const slope::RunEnd& end) {
            // The last screen and the recording stay readable once the run is over.
            g_page.demo_text = demo.recording();
            g_page.screen_dump = slope::screen_dump(services.screen_image());
            g_page.services = nullptr;
            g_page.demo = nullptr;
            report_end(end.status, end.message, end.played_out ? end.score : -1);
          }};
  slope::PlayPlan page_plan = plan;
  page_plan.services.easy_keys_advice = kPageEasyKeysAdvice;
  return slope::play_planned(devices, page_plan, demo, stdout, stderr, watch);
}

// The demo a link holds: the rules of the link kept here, the bytes inflated by the browser.
slope::Result<slope::ParsedDemo> read_link(const std::string& link) {
  const auto bytes = slope::deflated_run_of(link);
  if (!bytes) return slope::Failure{bytes.error()};
  using slope::platform::web::InflateFailure;
  auto text = slope::platform::web::inflate_raw(bytes.value(), slope::kMaxRunTextBytes);
  if (!text) {
    switch (text.error()) {
      case InflateFailure::cut_short:
        return slope::Failure{slope::inflate_fault_message(slope::InflateFault::cut_short)};
      case InflateFailure::damaged:
        return slope::Failure{slope::inflate_fault_message(slope::InflateFault::damaged)};
      case InflateFailure::too_big:
        return slope::Failure{slope::inflate_fault_message(slope::InflateFault::too_big)};
      case InflateFailure::unsupported:
        break;
    }
    return slope::Failure{"this browser cannot read a link: it has no DecompressionStream"};
  }
  auto demo = slope::parse_run_demo(text.value());
  if (demo) g_page.played_text = std::move(text).value();
  return demo;
}

// A demo, or why it cannot be put in a link: one that parts ways with the game is not shared.
bool plays_to_its_end(const std::string& text, const std::string& name) {
  const auto parsed = slope::parse_demo(text);
  if (!parsed) {
    g_page.fault = name + ":" + std::to_string(parsed.error().line) + ": " + parsed.error().message;
    return false;
  }
  if (const auto run = slope::play_through(parsed.value(), name); !run) {
    g_page.fault = run.error();
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

// The recording of the session so far, as a demo file; the demo a playback plays.
EMSCRIPTEN_KEEPALIVE const char* slope_web_demo_text() {
  if (g_page.demo != nullptr) g_page.demo_text = g_page.demo->recording();
  return g_page.demo_text.empty() ? g_page.played_text.c_str() : g_page.demo_text.c_str();
}

// The screen the game shows now: its characters and then its attributes, as a dump holds them.
EMSCRIPTEN_KEEPALIVE const char* slope_web_screen_dump() {
  if (g_page.services != nullptr)
    g_page.screen_dump = slope::screen_dump(g_page.services->screen_image());
  return g_page.screen_dump.c_str();
}

// The ten best games kept in this browser, as rows of text, or why they cannot be shown.
EMSCRIPTEN_KEEPALIVE const char* slope_web_scores_text() {
  read_table();
  return g_page.scores_text.c_str();
}

// The places of the games the table last read found with a replay that plays back: "1 3 4".
EMSCRIPTEN_KEEPALIVE const char* slope_web_replay_ranks() {
  return g_page.replay_ranks.c_str();
}

// The demo "Share this run" puts in a link: with `rank` 0 the session so far (or the demo played
// back), else the replay of that best game; "" when it cannot be shared, slope_web_fault() says
// why.
EMSCRIPTEN_KEEPALIVE const char* slope_web_run_to_share(int rank) {
  g_page.share_text.clear();
  std::string name = "the run";
  std::string text;
  if (rank == 0) {
    text = slope_web_demo_text();
  } else {
    auto replay = slope::best_game_replay(kStorageFolder, rank, stderr);
    if (!replay) {
      g_page.fault = replay.error();
      return g_page.share_text.c_str();
    }
    name = replay->name;
    text = slope::format_demo(replay->demo);
  }
  if (text.empty()) {
    g_page.fault = "nothing has been played yet";
  } else if (plays_to_its_end(text, name)) {
    g_page.share_text = std::move(text);
  }
  return g_page.share_text.c_str();
}

// Room for `size` bytes of input to the next call: its text and its bytes, one after the other.
EMSCRIPTEN_KEEPALIVE char* slope_web_input(int size) {
  g_page.input.assign(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  return g_page.input.data();
}

// The link of the page at the address of the input's first `base_size` bytes to the run whose
// deflated bytes follow it; "" when it is too long for one, slope_web_fault() says why.
EMSCRIPTEN_KEEPALIVE const char* slope_web_run_link(int base_size) {
  const std::string_view input(g_page.input.data(), g_page.input.size());
  const auto base_bytes =
      std::min(static_cast<std::size_t>(base_size > 0 ? base_size : 0), input.size());
  const auto link = slope::run_link(input.substr(0, base_bytes),
                                    slope::run_text_of_deflated(input.substr(base_bytes)));
  g_page.link = link ? link.value() : std::string{};
  if (!link) g_page.fault = "the run: " + link.error();
  return g_page.link.c_str();
}

// Why the last call that gave "" gave nothing.
EMSCRIPTEN_KEEPALIVE const char* slope_web_fault() {
  return g_page.fault.c_str();
}

// Where the text area goes in a page area of `width` x `height` pixels: the largest 4:3 area that
// fits, centred, as the window's full screen places it. x, y, width and height.
EMSCRIPTEN_KEEPALIVE const int* slope_web_text_area(int width, int height) {
  static std::array<int, 4> area{};
  const auto rect =
      slope::platform::vga::text_area_in_window(width, height, slope::platform::vga::AreaFit::fill);
  area = {rect.x, rect.y, rect.width, rect.height};
  return area.data();
}

}  // extern "C"

int main(int argc, char** argv) {
  // The page's C library starts with a umask that masks every permission, which would leave the
  // replays the best scores keep (their mode taken from it) unreadable: a system's usual one.
  ::umask(022);
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  auto parsed = slope::parse_options(arguments);
  if (!parsed) {
    report_end(2, parsed.error());
    return 2;
  }
  const auto plan = slope::plan_run(
      parsed.value(), {.page = true, .data_directory = kStorageFolder, .read_link = read_link});
  if (!plan) {
    report_end(plan.error().status, plan.error().message);
    return plan.error().status;
  }
  // The page plays games only: its query asks for no other mode.
  const auto* game = std::get_if<slope::PlayPlan>(&plan.value());
  if (game == nullptr) {
    report_end(2, "the page only plays the game");
    return 2;
  }
  // Every session in the page is recorded, in memory, so that the page can offer it as a file;
  // the demo a playback plays is offered as it was given.
  if (game->playback() && g_page.played_text.empty())
    g_page.played_text = slope::format_demo(*game->demo.demo);
  slope::DemoSession demo(game->demo);
  if (const auto prepared = demo.prepare(); !prepared) {
    report_end(slope::kDemoFileStatus, prepared.error());
    return slope::kDemoFileStatus;
  }
  try {
    return play(*game, demo);
  } catch (const std::exception& e) {
    // Setting up the devices failed; the run path handles everything after that.
    report_end(1, e.what());
    return 1;
  }
}
