// SPDX-License-Identifier: MIT
// The game's speed: the regression demo of ten-tree games, 10,000 frames and more, played back on
// the headless machine as fast as it goes, as --timedemo plays it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "demo_io.hpp"
#include "demo_session.hpp"

namespace {

void BM_TimedemoTenTrees(benchmark::State& state) {
  const std::string path = SLOPE_DEMOS_DIR "/ten_trees_10000_frames.demo";
  const auto loaded = slope::load_demo(path);
  if (!loaded) {
    state.SkipWithError(loaded.error().c_str());
    return;
  }
  std::int64_t frames = 0;
  for (auto _ : state) {
    const auto run = slope::time_demo(loaded->runs, path);
    if (!run.unplayed.empty() || run.status != 0) {
      state.SkipWithError("the demo no longer plays to its end");
      return;
    }
    frames += run.counts.frames;
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TimedemoTenTrees)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
