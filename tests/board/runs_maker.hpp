// SPDX-License-Identifier: MIT
#pragma once
// Real runs to send a board: the game played on the headless machine by the scripted player, each
// from its own time of day (so its own trees), for about as many frames as asked, then quit at
// YOUR DEAD. Every seed gives a run of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace slope::board::testing {

// A run of at least `frames` frames at 15 a second, as a link's run text ("slope-run:...");
// with `day`, a daily run of that day ("YYYY-MM-DD"), its first game on the day's slope.
std::string make_run(std::uint32_t seed, std::int64_t frames,
                     const std::optional<std::string>& day = std::nullopt);

// `count` runs from seeds `first` on, of `min_frames` to `max_frames` frames, made on `threads`;
// with `day`, daily runs of that day.
std::vector<std::string> make_runs(int count, std::int64_t min_frames, std::int64_t max_frames,
                                   std::uint32_t first, int threads,
                                   const std::optional<std::string>& day = std::nullopt);

}  // namespace slope::board::testing
