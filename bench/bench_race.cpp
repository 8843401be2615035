// SPDX-License-Identifier: MIT
// What a race costs before its first frame: finding where the raced game began and its skier's
// track, by replaying the run unseen up to and past it. The longest recording in the tests, its
// last game (of 31) raced, and its first for comparison.

#include <benchmark/benchmark.h>

#include <string>

#include "demo_io.hpp"
#include "race.hpp"

namespace {

void BM_FindRacedGame(benchmark::State& state) {
  const std::string path = SLOPE_DEMOS_DIR "/ten_trees_10000_frames.demo";
  const auto loaded = slope::load_demo(path);
  if (!loaded) {
    state.SkipWithError(loaded.error().c_str());
    return;
  }
  const int game = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const auto raced = slope::find_raced_game(loaded.value(), path, game);
    if (!raced) {
      state.SkipWithError(raced.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(raced->random_state);
  }
}
BENCHMARK(BM_FindRacedGame)->Arg(1)->Arg(31)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
