// SPDX-License-Identifier: MIT
#pragma once
// The best scores of one session of play: each finished game added to the ten best of a store
// (score_store.hpp), with the replay of its session up to its "YOUR DEAD"; and the table and its
// replays read back, for --scores, --replay and --share, each replay checked to play back.
//
// A game is added while the store's lock is held, the table read again under it, so two games
// ending at once both get in; a lock another holds all the while is a game not kept, said in one
// line, and play goes on. A replay is written whole before the table names it; one the table no
// longer names (a game that dropped out of the ten, a write cut short) is removed. A table that is
// not a table of best scores is moved aside, never written over. One a newer program wrote (a
// newer version) is left exactly as it is: it is shown as far as this program reads it, and no
// game is kept in it. A replay found damaged, missing or not a file is set aside once, and the
// table keeps its game without it. Recording is the caller's choice: demos and their playback
// make no ScoreKeeper.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/score_store.hpp"
#include "host/score_table.hpp"
#include "result.hpp"

namespace slope {

// A game of the table, with its replay's text as read from the store.
struct KeptGame {
  int rank = 0;  // from 1
  ScoreEntry entry;
  std::optional<std::string> replay;  // nothing when the game has none, or it could not be read
  std::string replay_fault;           // why a replay the table names could not be read
  // What stands where the table names a replay, when it is nothing or no replay's file (a
  // folder, a pipe, a link that loops): set aside once, where a read that failed is left alone.
  std::optional<StoreFault::Kind> replay_unusable;
};

// How a session went, for the line after the player quits.
struct SessionScores {
  std::optional<int> best_score;     // the session's best game; nothing before a game ended
  std::optional<int> best_rank;      // its place in the ten best when it was added
  std::optional<int> all_time_best;  // the table's best as last seen; nothing if none was kept
};

// What the keeper of a folder tells of its files as it goes.
struct ScoreFileHooks {
  // A file of the table's folder is new, replaced or gone: the table, once a new one is in
  // place; a table or a replay that could not be used, once it is moved aside, and the name it
  // left; a replay written or removed. A web page keeps its copy of each in the browser's storage.
  FolderScoreStore::Changed changed = {};
};

class ScoreKeeper final {
 public:
  // The table in the files of `directory` (FolderScoreStore).
  explicit ScoreKeeper(std::filesystem::path directory, ScoreFileHooks hooks = {});
  // The table in any store.
  explicit ScoreKeeper(std::unique_ptr<ScoreStore> store);

  // Before play: what keeping a game at its end needs is taken now (ScoreStore::prepare()).
  Result<void> prepare();

  // Adds a finished game: its rank among the ten best, or nothing when it did not make them or
  // the table could not be kept (a warning says why, once). A game that makes the ten keeps
  // `replay`, the text of its session's recording up to its end, when one is given; one that
  // cannot be kept is a warning, and the game is kept without it.
  std::optional<int> add(const ScoreEntry& entry, std::string_view replay = {});

  // The table as it is now, without changing anything or waiting for a change: for BEST and
  // `slope --scores`. A newer program's table as far as this one reads it.
  Result<ScoreTable> read() const;
  // The table and each game's replay, a replay read only when it is at most `replay_limit`
  // bytes. Without waiting for a change: what the table names is always that game's replay.
  Result<std::vector<KeptGame>> read_kept(std::size_t replay_limit) const;
  // What a replay must be to be kept: one that plays back to its game; ok, or why not.
  using ReplayCheck = std::function<Result<void>(const KeptGame&)>;
  // As read_kept(), with every replay that `check` finds wrong, that is missing or that is not
  // a replay's file set aside, when the table is free to change: a file is moved aside, and the
  // table keeps the game without it. A warning says so once; a replay that could not be read is
  // only a warning. What is left in the list plays back.
  Result<std::vector<KeptGame>> read_checked(std::size_t replay_limit, const ReplayCheck& check);

  // The warnings not yet taken, each one line. The caller shows them when it can (after the
  // terminal is given back), so that they do not land on the game's screen.
  std::vector<std::string> take_warnings();

  const SessionScores& session() const { return session_; }
  const ScoreStore& store() const { return *store_; }

 private:
  Result<std::optional<int>> add_changing(const ScoreEntry& entry, std::string_view replay);
  // The table as read, or the line that says why there is none to show.
  Result<ScoreTable> table_of(const Result<std::string, StoreFault>& text) const;
  // The replay `name`, found wrong because `why`, set aside when it is there, and taken out of
  // the table; the warning, or nothing when the table no longer names it.
  Result<std::optional<std::string>> set_replay_aside(const std::string& name,
                                                      const std::string& why);
  void warn(std::string message);

  std::unique_ptr<ScoreStore> store_;
  SessionScores session_;
  std::vector<std::string> said_;  // every warning given, so that none is given twice
  std::vector<std::string> pending_;
};

}  // namespace slope
