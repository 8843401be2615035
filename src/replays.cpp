// SPDX-License-Identifier: MIT
#include "replays.hpp"

#include <utility>

#include "demo_io.hpp"
#include "demo_link.hpp"
#include "message_text.hpp"
#include "options.hpp"

namespace slope {

namespace {

// Rank 2 gives "the 2nd best game's replay".
std::string replay_name(int rank) {
  return "the " + ordinal(rank) + " best game's replay";
}

// The kept replay's text, played unseen: the game it ends with, or why it is not a replay of it.
Result<BestGameReplay> play_kept(const KeptGame& game) {
  // The caller must have checked that game.replay is set, as check_replay() and best_game_replay()
  // both do.
  auto parsed = parse_demo(*game.replay);
  if (!parsed) {
    return Failure{"line " + std::to_string(parsed.error().line) + ": " + parsed.error().message};
  }
  BestGameReplay replay{std::move(parsed).value(), replay_name(game.rank)};
  // A replay ends where its game did, at "YOUR DEAD": it is a recording cut short there.
  if (replay.demo.end != DemoEnd::cut_short) return Failure{"it goes on past its game"};
  const TimedRun run = time_demo(replay.demo.runs, replay.name, replay.demo.end);
  // A run that could not be played through explains itself in `unplayed`, which goes before the
  // message of a run that ended with a failing status.
  if (!run.unplayed.empty() || run.status != 0) {
    return Failure{run.unplayed.empty() ? run.message : run.unplayed};
  }
  if (run.games.empty() || !run.games.back().ended) return Failure{"it ends before its game does"};
  // A replay may hold earlier games of the same session. The kept one is the last, so the count of
  // games is also its number, counted from 1: three games played make it the 3rd.
  replay.game = static_cast<int>(run.games.size());
  replay.played = run.games.back();
  replay.frames = run.counts.frames;
  // The score ties the replay to its line in the table: a demo that plays well but ends on another
  // score belongs to some other game.
  if (replay.played.score != game.entry.score) {
    return Failure{"its game scores " + std::to_string(replay.played.score) + ", not " +
                   std::to_string(game.entry.score)};
  }
  return replay;
}

// A demo argument or best:N, read whole, with the name messages give it.
struct Source {
  ParsedDemo demo;
  std::string name;
};
// Tries a place among the best games first, then a demo argument. Warnings met on the way go to
// `err`, while the failure itself is returned for the caller to print.
Result<Source> read_source(const std::string& source, const std::filesystem::path& data_directory,
                           std::FILE* err) {
  if (const auto rank = best_game_named(source)) {
    auto replay = best_game_replay(data_directory, *rank, err);
    if (!replay) return Failure{replay.error()};
    return Source{std::move(replay.value().demo), replay.value().name};
  }
  // A best: that names no valid place stops here, so that it is not looked up as a demo argument
  // and reported as one that cannot be loaded.
  if (source.starts_with("best:")) {
    return Failure{platform::in_quotes(source) + " is not best:N for a place N from 1 to 10"};
  }
  auto demo = load_demo_argument(source);
  if (!demo) return Failure{demo.error()};
  return Source{std::move(demo).value(), demo_argument_name(source)};
}

// Output is buffered, so a full disk may show just at the flush; ferror() also catches a write
// that failed earlier.
bool wrote(std::FILE* out, std::FILE* err) {
  if (std::fflush(out) == 0 && std::ferror(out) == 0) return true;
  platform::print_message(err, "cannot write on standard output");
  return false;
}

}  // namespace

// The check handed to the score keeper: success means the replay parses, plays to the end of its
// game and reaches the score in the table. The played result itself is dropped.
Result<void> check_replay(const KeptGame& game) {
  if (!game.replay) return Failure{"it could not be read"};
  if (auto played = play_kept(game); !played) return Failure{played.error()};
  return {};
}

Result<BestGameReplay> best_game_replay(const std::filesystem::path& data_directory, int rank,
                                        std::FILE* err) {
  ScoreKeeper keeper(data_directory);
  auto games = keeper.read_checked(kMaxDemoBytes, check_replay);
  // Warnings are printed before the result is looked at, so they are seen also when the table
  // could not be read.
  for (const auto& warning : keeper.take_warnings()) platform::print_message(err, warning);
  if (!games) return Failure{games.error()};
  if (rank > static_cast<int>(games->size())) {
    return Failure{"there is no " + ordinal(rank) + " best game: " + std::to_string(games->size()) +
                   " kept (slope --scores)"};
  }
  // Places count from 1 and the table from 0, so best:1 is index 0.
  const KeptGame& game = games.value()[static_cast<std::size_t>(rank - 1)];
  if (!game.replay) {
    return Failure{"the " + ordinal(rank) + " best game has no replay (slope --scores marks " +
                   "the games that have one)"};
  }
  return play_kept(game);
}

// Seconds below ten get a leading zero: 125 seconds read as 2:05.
std::string replayed_line(int rank, const BestGameReplay& replay) {
  const int seconds = replay.played.seconds;
  return "The " + ordinal(rank) + " best game, replayed: score " +
         std::to_string(replay.played.score) + " in " + std::to_string(seconds / 60) + ":" +
         (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60) + ", the " +
         ordinal(replay.game) + " game of its session";
}

int print_best_games(const std::filesystem::path& data_directory, std::FILE* out, std::FILE* err) {
  return print_scores(data_directory, out, err, check_replay, kMaxDemoBytes);
}

// The source replaces whatever mode, path and demo the options came with; the other options are
// passed on as given. A source that cannot be read ends with kDemoFileStatus before anything is
// played.
int verify_run(const std::string& source, DemoOptions options,
               const std::filesystem::path& data_directory, std::FILE* out, std::FILE* err) {
  auto read = read_source(source, data_directory, err);
  if (!read) {
    platform::print_message(err, read.error());
    return kDemoFileStatus;
  }
  options.mode = DemoMode::time;
  options.path = read->name;
  options.demo = std::move(read->demo);
  return run_verify(options, out, err);
}

int share_run(const std::string& source, const std::string& base,
              const std::filesystem::path& data_directory, std::FILE* out, std::FILE* err) {
  auto read = read_source(source, data_directory, err);
  if (!read) {
    platform::print_message(err, read.error());
    return kDemoFileStatus;
  }
  // A link is a promise that the run plays: one that parts ways with the game is not shared.
  const auto run = time_demo(read->demo.runs, read->name, read->demo.end);
  // Just a run that cannot be played or a mismatch is refused here. Another failing status lets
  // the link be made, unlike in play_kept(), which wants status 0.
  if (!run.unplayed.empty() || run.status == kDemoMismatchStatus) {
    platform::print_message(err, run.unplayed.empty() ? run.message : run.unplayed);
    return kDemoMismatchStatus;
  }
  // The link is made from the demo written out afresh by format_demo(), not from the text it was
  // read from.
  const auto text = run_text_of_demo(format_demo(read->demo));
  if (!text) {
    platform::print_message(err, text.error());
    return 1;
  }
  const auto link = run_link(base, text.value());
  if (!link) {
    platform::print_message(err, read->name + ": " + link.error());
    return kDemoFileStatus;
  }
  std::fprintf(out, "%s\n", link->c_str());
  return wrote(out, err) ? 0 : 1;
}

}  // namespace slope
