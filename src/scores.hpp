// SPDX-License-Identifier: MIT
#pragma once
// The ten best games, kept from one session to the next in $XDG_DATA_HOME/slope/scores:
//
//   slope-scores 1
//   1230 123 2026-12-20 keyboard
//   550 61 2026-12-19 joystick
//
// After the version line, one game a line, best first: the score, the seconds it lasted on the
// game's clock, the local date it was played and how it was steered (keyboard, keyboard-easy or
// joystick). Games that tie keep the order they were played in.
//
// A game is added under a lock on scores.lock, and the new table is written whole beside the old
// one and renamed over it, so two games ending at once both get in, and a write cut short leaves
// the old table. A table that cannot be read is moved aside to scores.bad (scores.bad.2 and on
// when that is taken), never written over.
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

inline constexpr int kScoresVersion = 1;
inline constexpr std::string_view kScoresMagic = "slope-scores";
inline constexpr std::size_t kScoresKept = 10;

enum class ControlMode { keyboard, keyboard_easy, joystick };

struct ScoreEntry {
  int score = 0;
  int survived_s = 0;  // the game's clock when it ended
  std::string date;    // YYYY-MM-DD, local time
  ControlMode controls = ControlMode::keyboard;
  friend bool operator==(const ScoreEntry&, const ScoreEntry&) = default;
};
using ScoreTable = std::vector<ScoreEntry>;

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

// For `slope --scores`: the table as rows of text.
std::string scores_table_text(const ScoreTable& table);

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
  // place; a table that could not be read, once it is moved aside, and the name it left. A web
  // page keeps its copy of each in the browser's storage.
  std::function<void(const std::filesystem::path&)> changed = {};
};

// The table of one data directory, for one session of play.
class ScoreKeeper final {
 public:
  explicit ScoreKeeper(std::filesystem::path directory, ScoreFileHooks hooks = {});

  // Adds a finished game: its rank among the ten best, or nothing when it did not make them or
  // the table could not be kept (a warning says why, once).
  std::optional<int> add(const ScoreEntry& entry);

  // The table as it is now, without changing anything: for `slope --scores`.
  Result<ScoreTable> read() const;

  // The warnings not yet taken, each one line. The caller shows them when it can (after the
  // terminal is given back), so that they do not land on the game's screen.
  std::vector<std::string> take_warnings();

  const SessionScores& session() const { return session_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  Result<std::optional<int>> add_locked(const ScoreEntry& entry);
  Result<void> write_table(const ScoreTable& table);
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

// `slope --scores`: the table on `out`, a problem on `err`; the exit status.
int print_scores(const std::filesystem::path& directory, std::FILE* out, std::FILE* err);

}  // namespace slope
