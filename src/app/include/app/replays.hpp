// SPDX-License-Identifier: MIT
#pragma once
// The best games' replays: what one must be, --scores' marks and the replay --replay plays, on the
// desktop as in the page. Every score it shows is the one replaying gives.

#include <cstdio>
#include <filesystem>
#include <string>

#include "demo_file.hpp"
#include "demo_session.hpp"
#include "host/scores.hpp"
#include "result.hpp"

namespace slope {

// What a kept replay must be: a recording cut short where its last game ended, whose playback
// reaches that end and gives the score the table has for the game.
Result<void> check_replay(const KeptGame& game);

// A kept replay, checked and ready to play.
struct BestGameReplay {
  ParsedDemo demo;
  std::string name;         // how messages call it: "the 1st best game's replay"
  int game = 0;             // the best game's place in its session, from 1
  PlayedGame played{};      // that game, as replaying it gives it
  std::int64_t frames = 0;  // every frame of the replay, the games before it's too
};

// The replay of the `rank`th best game, checked; one that does not pass is set aside, and the
// warnings said on `err`. Fails with one line when there is none to play.
Result<BestGameReplay> best_game_replay(const std::filesystem::path& data_directory, int rank,
                                        std::FILE* err);

// "The 1st best game, replayed: score 1230 in 2:03, the 4th game of its session"
std::string replayed_line(int rank, const BestGameReplay& replay);

// `slope --scores`: the table, the games whose replays play back marked.
int print_best_games(const std::filesystem::path& data_directory, std::FILE* out, std::FILE* err);

}  // namespace slope
