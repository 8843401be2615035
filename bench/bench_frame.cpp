// SPDX-License-Identifier: MIT
// The cost of one frame of play with ten trees on the slope, on the headless machine: the steps
// of the frame alone, and with the picture handed to the display and the frame's pacing.

#include <benchmark/benchmark.h>

#include "game.hpp"
#include "headless/headless_machine.hpp"
#include "services.hpp"

namespace {

using slope::Services;
using slope::game::Game;
using slope::platform::headless::HeadlessMachine;

// Ten trees spread down the slope, clear of a skier standing at the right edge, and a level
// that keeps them all.
void place_ten_trees(slope::game::GameState& s) {
  s.skier_col = 27;
  s.tree_count = 10;
  s.speed_level = 12.0F;
  for (std::size_t i = 1; i <= 10; ++i) {
    s.tree_row[i] = static_cast<int>(2 * i - 1);
    s.tree_col[i] = static_cast<int>(2 + (i * 7) % 21);
  }
}

template <bool kWithFinish>
void frame_with_ten_trees(benchmark::State& bench) {
  HeadlessMachine machine;
  Services services(machine.devices(), {});
  Game game(services);
  game.start_up();
  game.state().asked = 1;
  game.set_up_game();
  place_ten_trees(game.state());
  std::int64_t hits = 0;
  for (auto _ : bench) {
    if (!game.play_frame()) {
      // A tree reached the skier: put the slope back and play on.
      bench.PauseTiming();
      ++hits;
      place_ten_trees(game.state());
      bench.ResumeTiming();
    }
    if constexpr (kWithFinish) services.finish_frame();
  }
  bench.counters["hits_per_frame"] =
      static_cast<double>(hits) / static_cast<double>(bench.iterations());
}

void BM_FrameStepsTenTrees(benchmark::State& bench) {
  frame_with_ten_trees<false>(bench);
}
void BM_WholeFrameTenTrees(benchmark::State& bench) {
  frame_with_ten_trees<true>(bench);
}

BENCHMARK(BM_FrameStepsTenTrees);
BENCHMARK(BM_WholeFrameTenTrees);

}  // namespace

BENCHMARK_MAIN();
