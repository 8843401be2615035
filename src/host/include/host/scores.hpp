// SPDX-License-Identifier: MIT
#pragma once
// The ten best games, kept from one session to the next in $XDG_DATA_HOME/slope/scores, each
// with the replay of its session up to its "YOUR DEAD" beside the table:
//
//   slope-scores 2
//   1230 123 2026-12-20 keyboard replay-4fQx9a.demo
//   550 61 2026-12-19 joystick
//
// After the version line, one game a line, best first: the score, the seconds it lasted on the
// game's clock, the local date it was played, how it was steered (keyboard, keyboard-easy or
// joystick) and the name of its replay's file, when it has one. Games that tie keep the order they
// were played in. A table none of whose games has a replay is written as version 1, which older
// programs read.
//
// A game is added under a lock on scores.lock, and the new table is written whole beside the old
// one and renamed over it, so two games ending at once both get in, and a write cut short leaves
// the old table. A replay's file is written whole under the same lock before the table names it;
// one the table no longer names (a game that dropped out of the ten, a write cut short) is
// removed. A table that cannot be read is moved aside to scores.bad (scores.bad.2 and on when that
// is taken), never written over; a replay found damaged is moved aside the same way, to
// replay-....demo.bad, and the table keeps its game without it.
// Recording is the caller's choice: demos and their playback make no ScoreKeeper.

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace slope {

// Version 2 added the replays.
inline constexpr int kScoresVersion = 2;
inline constexpr int kScoresFirstVersion = 1;
inline constexpr std::string_view kScoresMagic = "slope-scores";
inline constexpr std::size_t kScoresKept = 10;

enum class ControlMode { keyboard, keyboard_easy, joystick };

struct ScoreEntry {
  int score = 0;
  int survived_s = 0;  // the game's clock when it ended
  std::string date;    // YYYY-MM-DD, local time
  ControlMode controls = ControlMode::keyboard;
  std::string replay{};  // the file of its replay, beside the table; "" for none
  friend bool operator==(const ScoreEntry&, const ScoreEntry&) = default;
};
using ScoreTable = std::vector<ScoreEntry>;

// Whether `name` is one a replay's file is given: "replay-", six letters or digits, ".demo". No
// other name is ever read or removed for a replay, whatever a table says.
bool is_replay_name(std::string_view name);

// A game of the table, with its replay's text as read from the file.
struct KeptGame {
  int rank = 0;  // from 1
  ScoreEntry entry;
  std::optional<std::string> replay;  // nothing when the game has none, or it could not be read
  std::string replay_fault;           // why a replay the table names could not be read
  bool replay_missing = false;        // the table names a replay whose file is not there
};

// The file's text, and back; a table that is not in the format fails with the line at fault.
std::string format_scores(const ScoreTable& table);
Result<ScoreTable> parse_scores(std::string_view text);

// Puts `entry` in its place below the games that scored as much or more, and keeps the ten
// best: its rank from 1, or nothing when it did not make the ten.
std::optional<int> insert_score(ScoreTable& table, const ScoreEntry& entry);

// The local date of `when`, as the table keeps it.
std::string local_date(std::time_t when);

// $XDG_DATA_HOME/slope, else $HOME/.local/share/slope; empty when neither is set.
std::filesystem::path scores_directory(const char* xdg_data_home, const char* home);

// For `slope --scores`: the table as rows of text, marking the games whose place is in
// `with_replay` as having a replay.
std::string scores_table_text(const ScoreTable& table, const std::vector<int>& with_replay = {});

// "1st", "2nd", "3rd", "4th" ...
std::string ordinal(int n);

// How a session went, for the line after the player quits.
struct SessionScores {
  std::optional<int> best_score;     // the session's best game; nothing before a game ended
  std::optional<int> best_rank;      // its place in the ten best when it was added
  std::optional<int> all_time_best;  // the table's best as last seen; nothing if none was kept
};
// "Best this session 550, 3rd of your ten best; all-time best 1230"; nothing when no game ended.
std::optional<std::string> session_line(const SessionScores& session);

// What the keeper tells of its files as it goes.
struct ScoreFileHooks {
  // For the tests: called in the middle of writing the new table, before it is complete.
  std::function<void()> mid_write = {};
  // A file of the table's folder is new, replaced or gone: the table, once a new one is in
  // place; a table or a replay that could not be used, once it is moved aside, and the name it
  // left; a replay written or removed. A web page keeps its copy of each in the browser's storage.
  std::function<void(const std::filesystem::path&)> changed = {};
};

// The table of one data directory, for one session of play.
class ScoreKeeper final {
 public:
  explicit ScoreKeeper(std::filesystem::path directory, ScoreFileHooks hooks = {});

  // Adds a finished game: its rank among the ten best, or nothing when it did not make them or
  // the table could not be kept (a warning says why, once). A game that makes the ten keeps
  // `replay`, the text of its session's recording up to its end, when one is given; one that
  // cannot be kept is a warning, and the game is kept without it.
  std::optional<int> add(const ScoreEntry& entry, std::string_view replay = {});

  // The table as it is now, without changing anything: for `slope --scores`.
  Result<ScoreTable> read() const;
  // The table and each game's replay, read together while no game is added, so that no replay
  // is taken for another game's; a replay is read only when it is at most `replay_limit` bytes.
  Result<std::vector<KeptGame>> read_kept(std::size_t replay_limit) const;
  // What a replay must be to be kept: one that plays back to its game; ok, or why not.
  using ReplayCheck = std::function<Result<void>(const KeptGame&)>;
  // As read_kept(), with every replay that `check` finds wrong, or that is missing, set aside: a
  // damaged file is moved aside, and the table keeps the game without it. A warning says so
  // once; a replay that could not be read is only a warning. What is left in the list plays back.
  Result<std::vector<KeptGame>> read_checked(std::size_t replay_limit, const ReplayCheck& check);

  // The warnings not yet taken, each one line. The caller shows them when it can (after the
  // terminal is given back), so that they do not land on the game's screen.
  std::vector<std::string> take_warnings();

  const SessionScores& session() const { return session_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  Result<std::optional<int>> add_locked(const ScoreEntry& entry, std::string_view replay);
  Result<void> write_table(const ScoreTable& table);
  // Writes a replay's file whole, under a new name: the name.
  Result<std::string> write_replay(std::string_view text);
  // Removes every replay's file in the folder that `table` does not name.
  void remove_replays_not_in(const ScoreTable& table);
  // Under the lock: the replay `name`, found wrong because `why`, moved aside when it is there,
  // and taken out of the table; the warning, or nothing when the table no longer names it.
  Result<std::optional<std::string>> set_replay_aside(const std::string& name,
                                                      const std::string& why);
  void warn(std::string message);

  std::filesystem::path directory_;
  std::filesystem::path file_;
  ScoreFileHooks hooks_;
  SessionScores session_;
  std::vector<std::string> said_;  // every warning given, so that none is given twice
  std::vector<std::string> pending_;
};

// After the last game, once the terminal is given back: the warnings not yet shown, on `err`,
// then how the session went, on `out` (nothing when no game ended).
void report_session(ScoreKeeper& keeper, std::FILE* out, std::FILE* err);

// `slope --scores`: the table on `out`, a problem on `err`; the exit status. With `check`, the
// games whose replays pass it are marked, and the replays that do not are set aside.
int print_scores(const std::filesystem::path& directory, std::FILE* out, std::FILE* err,
                 const ScoreKeeper::ReplayCheck& check = {}, std::size_t replay_limit = 0);

}  // namespace slope
