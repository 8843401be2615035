// SPDX-License-Identifier: MIT
#include "app/replays.hpp"

#include <utility>

#include "demo_io.hpp"
#include "host/scores_text.hpp"
#include "message_text.hpp"

namespace slope {

namespace {

std::string replay_name(int rank) {
  return "the " + ordinal(rank) + " best game's replay";
}

// The kept replay's text, played unseen: the game it ends with, or why it is not a replay of it.
Result<BestGameReplay> play_kept(const KeptGame& game) {
  // Dereferencing needs a replay to be present: both callers test game.replay before they come
  // here.
  auto parsed = parse_demo(*game.replay);
  if (!parsed) {
    return Failure{"line " + std::to_string(parsed.error().line) + ": " + parsed.error().message};
  }
  BestGameReplay replay{std::move(parsed).value(), replay_name(game.rank)};
  // A replay ends where its game did, at "YOUR DEAD": it is a recording cut short there.
  if (replay.demo.end != DemoEnd::cut_short) return Failure{"it goes on past its game"};
  // The recording is played in full, because the game's place, score and frame count below come
  // from the run and not from what the file claims.
  auto played = play_through(replay.demo, replay.name);
  if (!played) return Failure{played.error()};
  const TimedRun& run = played.value();
  // Its run ends where the game did, without an error or the break.
  if (run.status != 0) {
    return Failure{run.message.empty() ? "its run ends with status " + std::to_string(run.status)
                                       : run.message};
  }
  // The last game must be the finished one, since that is the game the replay stands for.
  if (run.games.empty() || !run.games.back().ended) return Failure{"it ends before its game does"};
  // The kept game is the last one played, so the count is also its place: after three games it is
  // game 3, counted from 1.
  replay.game = static_cast<int>(run.games.size());
  replay.played = run.games.back();
  replay.frames = run.counts.frames;
  // This ties the recording to its table entry: one that plays perfectly but gives another score
  // is refused.
  if (replay.played.score != game.entry.score) {
    return Failure{"its game scores " + std::to_string(replay.played.score) + ", not " +
                   std::to_string(game.entry.score)};
  }
  return replay;
}

}  // namespace

// Gives only the verdict of play_kept() and drops the demo and figures it worked out.
Result<void> check_replay(const KeptGame& game) {
  if (!game.replay) return Failure{"it could not be read"};
  if (auto played = play_kept(game); !played) return Failure{played.error()};
  return {};
}

Result<BestGameReplay> best_game_replay(const std::filesystem::path& data_directory, int rank,
                                        std::FILE* err) {
  ScoreKeeper keeper(data_directory);
  auto games = keeper.read_checked(kMaxDemoBytes, check_replay);
  // Printed before the result is tested, so the warnings come out even when reading failed.
  for (const auto& warning : keeper.take_warnings()) platform::print_message(err, warning);
  if (!games) return Failure{games.error()};
  if (rank > static_cast<int>(games->size())) {
    return Failure{"there is no " + ordinal(rank) + " best game: " + std::to_string(games->size()) +
                   " kept (slope --scores)"};
  }
  // `rank` must be at least 1: rank 1 is element 0, while 0 would wrap to a huge index in the
  // cast.
  const KeptGame& game = games.value()[static_cast<std::size_t>(rank - 1)];
  if (!game.replay) {
    return Failure{"the " + ordinal(rank) + " best game has no replay (slope --scores marks " +
                   "the games that have one)"};
  }
  // The replay is played here to obtain the demo and its figures, which check_replay() does not
  // hand back.
  return play_kept(game);
}

// Seconds are padded to two digits: 123 gives 123 / 60 = 2 and 123 % 60 = 3, shown as 2:03.
std::string replayed_line(int rank, const BestGameReplay& replay) {
  const int seconds = replay.played.seconds;
  return "The " + ordinal(rank) + " best game, replayed: score " +
         std::to_string(replay.played.score) + " in " + std::to_string(seconds / 60) + ":" +
         (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60) + ", the " +
         ordinal(replay.game) + " game of its session";
}

// Uses the same check and size limit as best_game_replay(), so the table's marks and the replays
// that can be played follow one rule.
int print_best_games(const std::filesystem::path& data_directory, std::FILE* out, std::FILE* err) {
  return print_scores(data_directory, out, err, check_replay, kMaxDemoBytes);
}

}  // namespace slope
