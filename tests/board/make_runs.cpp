// SPDX-License-Identifier: MIT
// board_make_runs [--daily DAY] COUNT MIN_FRAMES MAX_FRAMES [FIRST_SEED]: real runs for the
// board's end-to-end tests, one run's text a line; with --daily, runs of that day's slope.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "demo_file.hpp"
#include "runs_maker.hpp"

int main(int argc, char** argv) {
  std::optional<std::string> day;
  if (argc > 2 && std::string(argv[1]) == "--daily") {
    day = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc < 4 || argc > 5 || (day && !slope::is_day_text(*day))) {
    std::fprintf(stderr,
                 "usage: board_make_runs [--daily YYYY-MM-DD] COUNT MIN_FRAMES MAX_FRAMES "
                 "[FIRST_SEED]\n");
    return 2;
  }
  const int count = std::atoi(argv[1]);
  const long long min_frames = std::atoll(argv[2]);
  const long long max_frames = std::atoll(argv[3]);
  const auto first = static_cast<std::uint32_t>(argc == 5 ? std::atoll(argv[4]) : 1);
  if (count < 0 || min_frames < 1 || max_frames < min_frames) {
    std::fprintf(stderr, "board_make_runs: bad counts\n");
    return 2;
  }
  const int threads =
      std::max(1, std::min(6, static_cast<int>(std::thread::hardware_concurrency())));
  for (const auto& run :
       slope::board::testing::make_runs(count, min_frames, max_frames, first, threads, day)) {
    std::printf("%s\n", run.c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
