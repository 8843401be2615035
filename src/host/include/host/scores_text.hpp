// SPDX-License-Identifier: MIT
#pragma once
// What is printed of the best scores: the table as `slope --scores` shows it, and the line that
// tells how a session went.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/scores.hpp"

namespace slope {

// For `slope --scores`: the table as rows of text, marking the games whose place is in
// `with_replay` as having a replay.
std::string scores_table_text(const ScoreTable& table, const std::vector<int>& with_replay = {});

// "Best this session 550, 3rd of your ten best; all-time best 1230"; nothing when no game ended.
std::optional<std::string> session_line(const SessionScores& session);

// After the last game, once the terminal is given back: the warnings not yet shown, on `err`,
// then how the session went, on `out` (nothing when no game ended).
void report_session(ScoreKeeper& keeper, std::FILE* out, std::FILE* err);

// `slope --scores`: the table on `out`, a problem on `err`; the exit status. With `check`, the
// games whose replays pass it are marked, and the replays that do not are set aside.
int print_scores(const std::filesystem::path& directory, std::FILE* out, std::FILE* err,
                 const ScoreKeeper::ReplayCheck& check = {}, std::size_t replay_limit = 0);

}  // namespace slope
