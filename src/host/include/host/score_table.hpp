// SPDX-License-Identifier: MIT
#pragma once
// The table of the ten best games as its text holds it, each game with the replay of its session
// up to its "YOUR DEAD" beside the table:
//
//   slope-scores 2
//   1230 123 2026-12-20 keyboard replay-4fQx9a.demo
//   550 61 2026-12-19 joystick
//
// After the version line, one game a line, best first: the score, the seconds it lasted on the
// game's clock, the local date it was played, how it was steered (keyboard, keyboard-easy or
// joystick) and the name of its replay, when it has one. Games that tie keep the order they were
// played in. A table none of whose games has a replay is written as version 1, which older
// programs read.
//
// The text, the order and the ranks only, with no file or lock: where a table is kept is a
// ScoreStore's (score_store.hpp), what a session does with it the ScoreKeeper's (scores.hpp), and
// what is printed of it scores_text.hpp's.

#include <ctime>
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
  std::string replay{};  // the name of its replay, beside the table; "" for none
  friend bool operator==(const ScoreEntry&, const ScoreEntry&) = default;
};
using ScoreTable = std::vector<ScoreEntry>;

// Whether `name` is one a replay is given: "replay-", six letters or digits, ".demo". No other
// name is ever read or removed for a replay, whatever a table says.
bool is_replay_name(std::string_view name);

// The table's text, and back; a text that is not a table fails with the line at fault.
std::string format_scores(const ScoreTable& table);
Result<ScoreTable> parse_scores(std::string_view text);

// The version of a table that a newer program wrote, which this one must leave as it is; nothing
// for a text that is no such table.
std::optional<int> newer_scores_version(std::string_view text);
// A newer program's table as far as this one reads it: each game's first fields as this version
// has them, whatever the newer version added after them left out. Fails where a line does not read
// so.
Result<ScoreTable> parse_newer_scores(std::string_view text);

// Puts `entry` in its place below the games that scored as much or more, and keeps the ten
// best: its rank from 1, or nothing when it did not make the ten.
std::optional<int> insert_score(ScoreTable& table, const ScoreEntry& entry);

// The local date of `when`, as the table keeps it.
std::string local_date(std::time_t when);

// "1st", "2nd", "3rd", "4th" ... "11th", "12th", "13th", "21st".
std::string ordinal(int n);

}  // namespace slope
