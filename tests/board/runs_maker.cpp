// SPDX-License-Identifier: MIT
#include "runs_maker.hpp"

#include <atomic>
#include <stdexcept>
#include <thread>

#include "../demos/autopilot.hpp"
#include "daily.hpp"
#include "demo_link.hpp"
#include "demo_tap.hpp"
#include "game.hpp"
#include "headless/headless_machine.hpp"
#include "services.hpp"

namespace slope::board::testing {

namespace {

constexpr std::int32_t kDayCs = 24 * 60 * 60 * 100;

}  // namespace

std::string make_run(std::uint32_t seed, std::int64_t frames,
                     const std::optional<std::string>& day) {
  platform::headless::HeadlessMachine machine;
  // A second of its own for each seed, so that even the first line of two runs differs.
  machine.set_time_of_day_cs(static_cast<std::int32_t>((seed * 100u + seed % 97u) % kDayCs));
  machine.type_text("Y\r", {});
  Services services(machine.devices(), {});
  DemoRecorder recorder;
  attach_tap(services, recorder);
  // As a --daily run is recorded: its day written down, its first game on the day's slope.
  if (day) {
    recorder.set_daily(*day);
    services.begin_games_at(daily_random_state(*day), false);
  }
  game::Game game(services);
  bool answered = false;
  // Each game stops dodging at a frame of its own, so that the games of a run differ in length.
  std::int64_t reckless_at = 300 + seed % 700;
  machine.on_present([&](const platform::ScreenImage& screen) {
    const auto& s = game.state();
    if (s.asked == 0) return;
    if (demos::shows_game_over(screen)) {
      if (answered) return;
      answered = true;
      const bool enough = recorder.counts().frames >= frames;
      machine.type_text(enough ? "Q" : "G", machine.now() + 6 * platform::kClockTick);
      reckless_at = 300 + (reckless_at * 7919) % 1500;
      return;
    }
    answered = false;
    const bool done = recorder.counts().frames >= frames;
    const bool reckless = done || s.frame_count >= reckless_at;
    const int d = reckless ? demos::charge(s) : demos::dodge(s, 15);
    machine.set_axis(0, static_cast<std::uint8_t>(d < 0 ? 30 : d > 0 ? 220 : 120));
  });
  try {
    game.run();
  } catch (const ProgramExit& e) {
    if (e.status() != 0) throw std::runtime_error("the scripted run ended with " + e.message());
  }
  const auto run = run_text_of_demo(recorder.writer().text());
  if (!run) throw std::runtime_error(run.error());
  return run.value();
}

std::vector<std::string> make_runs(int count, std::int64_t min_frames, std::int64_t max_frames,
                                   std::uint32_t first, int threads,
                                   const std::optional<std::string>& day) {
  std::vector<std::string> runs(static_cast<std::size_t>(count));
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = next++; i < count; i = next++) {
        const auto seed = first + static_cast<std::uint32_t>(i);
        const std::int64_t span = max_frames - min_frames + 1;
        const std::int64_t frames =
            min_frames +
            static_cast<std::int64_t>(seed * 2654435761u % static_cast<std::uint64_t>(span));
        runs[static_cast<std::size_t>(i)] = make_run(seed, frames, day);
      }
    });
  }
  for (auto& w : workers) w.join();
  return runs;
}

}  // namespace slope::board::testing
