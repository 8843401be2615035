// SPDX-License-Identifier: MIT
#include "host/scores_text.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "message_text.hpp"
#include "score_controls.hpp"

namespace slope {

// Makes the texts a player sees about the best scores and prints them. print_scores reads through
// a ScoreKeeper, collects the ranks whose replay can be played, and has scores_table_text mark
// those rows; report_session prints what a session gathered. Results go to `out`, warnings and
// errors to `err`. Ranks count from 1 in table order, so the table must be passed whole and in
// order.
std::string scores_table_text(const ScoreTable& table, const std::vector<int>& with_replay) {
  // The column of replays only when a game has one.
  const bool marks = !with_replay.empty();
  std::string text = " #  SCORE   TIME  DATE        CONTROLS";
  text += marks ? "   REPLAY\n" : "\n";
  int rank = 0;
  for (const auto& entry : table) {
    ++rank;
    const bool replay =
        std::find(with_replay.begin(), with_replay.end(), rank) != with_replay.end();
    std::array<char, 96> row{};
    // The time is minutes and seconds: 125 seconds gives 2 and 5, shown as " 2:05".
    std::snprintf(row.data(), row.size(), "%2d  %5d  %2d:%02d  %s  %-9s  %s", rank, entry.score,
                  entry.survived_s / 60, entry.survived_s % 60, entry.date.c_str(),
                  std::string(control_name(entry.controls).shown).c_str(), replay ? "yes" : "");
    std::string_view line = row.data();
    // Without a replay the last field is empty and leaves blanks at the end of the row; they are
    // cut here.
    line = line.substr(0, line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
  }
  return text;
}

// Gives nothing when no game was scored. An empty all_time_best means the last game could not be
// kept, since ScoreKeeper clears it on failure.
std::optional<std::string> session_line(const SessionScores& session) {
  if (!session.best_score) return std::nullopt;
  std::string line = "Best this session " + std::to_string(*session.best_score);
  if (!session.all_time_best) return line + "; the best scores could not be kept";
  if (session.best_rank) {
    line += ", " + ordinal(*session.best_rank) + " of your ten best";
  } else {
    line += ", not in your ten best";
  }
  return line + "; all-time best " + std::to_string(*session.all_time_best);
}

void report_session(ScoreKeeper& keeper, std::FILE* out, std::FILE* err) {
  for (const auto& warning : keeper.take_warnings()) platform::print_message(err, warning);
  if (const auto line = session_line(keeper.session())) std::fprintf(out, "%s\n", line->c_str());
}

// Returns 0 when printed, 1 when the output could not be written and 2 when the table could not be
// read. With a `check`, replays that fail it may be moved aside on disk; without one the table is
// only read, and no row is marked.
int print_scores(const std::filesystem::path& directory, std::FILE* out, std::FILE* err,
                 const ScoreKeeper::ReplayCheck& check, std::size_t replay_limit) {
  ScoreKeeper keeper(directory);
  ScoreTable table;
  std::vector<int> with_replay;
  if (check) {
    auto games = keeper.read_checked(replay_limit, check);
    // Taken before the result is tested, so warnings are shown even when reading failed.
    for (const auto& warning : keeper.take_warnings()) platform::print_message(err, warning);
    if (!games) {
      platform::print_message(err, games.error());
      return 2;
    }
    for (auto& game : games.value()) {
      if (game.replay) with_replay.push_back(game.rank);
      // Pushed in rank order, so a row's position in the table matches the ranks in with_replay.
      table.push_back(std::move(game.entry));
    }
  } else {
    auto read = keeper.read();
    if (!read) {
      platform::print_message(err, read.error());
      return 2;
    }
    table = std::move(read).value();
  }
  const std::string file = platform::printable(keeper.store().table_name());
  if (table.empty()) {
    std::fprintf(out, "No games kept yet: the ten best will be kept in %s\n", file.c_str());
  } else {
    std::fprintf(out, "The ten best games, from %s\n\n%s", file.c_str(),
                 scores_table_text(table, with_replay).c_str());
    if (!with_replay.empty()) {
      std::fputs("\nslope --replay N plays the Nth game again; slope --share best:N links to it.\n",
                 out);
    }
  }
  // Output may sit in the buffer until now, so a full disk can first show at the flush; ferror
  // also catches a write that failed earlier.
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    platform::print_message(err, "cannot write on standard output");
    return 1;
  }
  return 0;
}

}  // namespace slope
