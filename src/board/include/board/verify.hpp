// SPDX-License-Identifier: MIT
#pragma once
// A run sent to the board, replayed by the game's own engine on the headless machine: the score
// an entry shows is the score its run gives. What anyone sends is bounded before and while it
// plays: the link caps every reader keeps, and a limit on the frames, the reads and the time.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo_session.hpp"
#include "result.hpp"

namespace slope::board {

struct VerifyLimits {
  // Some 18 hours of play at 15 frames a second, replayed in well under a second.
  std::int64_t frames = 1'000'000;
  // Reads played one by one: a real run reads about twice a frame.
  std::uint64_t reads = 4'000'000;
  std::chrono::milliseconds time{2000};
};

struct VerifiedRun {
  std::string run;     // the run's text, "slope-run:...", without any page address before it
  std::string digest;  // of the demo it holds, as the writer writes it: one run, however deflated
  // Its best game: the highest score, the earliest of a tie. `game` counts from 1.
  int score = 0;
  std::int64_t frames = 0;
  int seconds = 0;
  int game = 1;
  int games = 0;
  std::int64_t all_frames = 0;     // of the whole run
  std::optional<std::string> day;  // the day's slope it was played on, "YYYY-MM-DD"
};

// Why a run is not taken, in one line. Most refusals are the run's own and the same on every
// board; a run whose replay ran out of time is refused because the board is busy, and may be
// whole: it is to be sent again, not given up.
struct Refusal {
  std::string message;
  bool busy = false;
};

// The run a link (or a run's text) holds, replayed to its end; or why it is refused: a link any
// reader refuses, a demo that does not fit the game, one that goes past a limit, or a run with no
// game in it.
Result<VerifiedRun, Refusal> verify_run(std::string_view link, const VerifyLimits& limits);

// Which of a run's games ranks it: the highest score, the earliest of a tie. Games not empty.
std::size_t best_game(const std::vector<PlayedGame>& games);

// The hexadecimal SHA-256 of `bytes`.
std::string sha256_hex(std::string_view bytes);

}  // namespace slope::board
