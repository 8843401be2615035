// SPDX-License-Identifier: MIT
#include "host/scores.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace slope {

namespace {

// Keeps the best scores and their replays in a ScoreStore, and tells what went wrong as warnings.
// Changes go through add_changing and set_replay_aside: each asks the store for a ScoreChange,
// reads the table afresh through it, and writes the whole table back. The reading methods take no
// such change, so what they return may be out of date by the time something is set aside. A table
// of a newer version is read but never changed. Warnings gather in the keeper until take_warnings
// hands them over.
bool names(const ScoreTable& table, std::string_view replay) {
  return std::any_of(table.begin(), table.end(),
                     [&](const ScoreEntry& e) { return e.replay == replay; });
}

}  // namespace

ScoreKeeper::ScoreKeeper(std::filesystem::path directory, ScoreFileHooks hooks)
    : ScoreKeeper(
          std::make_unique<FolderScoreStore>(std::move(directory), std::move(hooks.changed))) {}

ScoreKeeper::ScoreKeeper(std::unique_ptr<ScoreStore> store) : store_(std::move(store)) {}

Result<void> ScoreKeeper::prepare() {
  return store_->prepare();
}

// Records the game in the session first, so the session's best score counts even when the table
// cannot be kept. A failure becomes a warning and gives no rank, as a game outside the table does;
// the session's all_time_best tells the two apart, being empty after a failure.
std::optional<int> ScoreKeeper::add(const ScoreEntry& entry, std::string_view replay) {
  const bool best_yet = !session_.best_score || entry.score > *session_.best_score;
  if (best_yet) session_.best_score = entry.score;
  auto rank = add_changing(entry, replay);
  if (!rank) {
    warn(rank.error());
    if (best_yet) session_.best_rank.reset();
    session_.all_time_best.reset();
    return std::nullopt;
  }
  // A game that is not the session's best leaves best_rank alone, since it ranks below the best
  // one.
  if (best_yet) session_.best_rank = rank.value();
  return rank.value();
}

// Adds the game under one ScoreChange: read the table, insert, write the replay, write the table,
// then remove replays without a game. Gives the rank, nothing when the game is not among the best,
// or a Failure when it could not be kept.
Result<std::optional<int>> ScoreKeeper::add_changing(const ScoreEntry& entry,
                                                     std::string_view replay) {
  const std::string place = store_->place();
  const std::string cannot_keep =
      place.empty() ? std::string() : "cannot keep the best scores in " + place + ": ";
  auto change = store_->change(ScoreStore::kLockWait);
  if (!change) {
    if (!change.error().busy) return Failure{cannot_keep + change.error().why};
    return Failure{"this game could not be kept: the table of best scores, " +
                   store_->table_name() + ", is busy (another program has held it for " +
                   std::to_string(ScoreStore::kLockWait.count() / 1000) + " seconds)"};
  }
  ScoreChange& files = *change.value();
  // A missing table passes through the tests below with `table` empty and `bad` unset, and so
  // starts a new one.
  const auto text = files.table();
  ScoreTable table;
  std::optional<std::string> bad;  // why what stands where the table goes is no table
  if (text) {
    // A newer program's table is its own: nothing of it is changed, moved or written over.
    if (const auto newer = newer_scores_version(text.value())) {
      return Failure{"this game could not be kept: a newer Slope owns the table of best scores, " +
                     store_->table_name() + " (version " + std::to_string(*newer) + ")"};
    }
    auto parsed = parse_scores(text.value());
    if (parsed) {
      table = std::move(parsed).value();
    } else {
      bad = parsed.error();
    }
  } else if (text.error().kind == StoreFault::Kind::unreadable) {
    // A table that could not be read is left as it is: it may be a good one.
    return Failure{store_->table_name() + " cannot be read (" + text.error().why + ")"};
  } else if (text.error().kind != StoreFault::Kind::missing) {
    bad = text.error().why;
  }
  if (bad) {
    const std::string said = store_->table_name() + " is not a table of best scores (" + *bad + ")";
    // Never written over, nor is a table moved aside before: the player may want what was in
    // them.
    const auto aside = files.set_table_aside();
    if (!aside) return Failure{said + "; it could not be moved aside: " + aside.error()};
    // No name here means that nothing was moved, so there is nothing to tell.
    if (aside.value()) warn(said + "; it is moved aside to " + *aside.value());
  }
  session_.all_time_best.reset();
  ScoreEntry kept = entry;
  // The name has to come from write_replay below; one the caller left in the entry would point at
  // a file this change did not write.
  kept.replay.clear();
  const auto rank = insert_score(table, kept);
  if (rank) {
    // A reference into the table, so the name set below is part of what format_scores writes. The
    // table must not grow or shrink while it is in use.
    std::string& name = table[static_cast<std::size_t>(*rank - 1)].replay;
    if (!replay.empty()) {
      // Without its replay the game is still kept.
      if (auto written = files.write_replay(replay)) {
        name = written.value();
      } else {
        warn("cannot keep the replay of a game in " + place + ": " + written.error());
      }
    }
    // The replay is written before the table that names it. If the table then fails, the new
    // replay is removed again, since the table on disk does not name it.
    if (auto written = files.write_table(format_scores(table)); !written) {
      if (!name.empty()) files.remove_replay(name);
      return Failure{cannot_keep + written.error()};
    }
    // What no table names goes: the game that dropped out of the ten, a session killed between
    // its replay and its table.
    for (const auto& there : files.replays()) {
      // Runs only after the new table is written: removing files earlier could take a replay that
      // the table on disk still names.
      if (!names(table, there)) files.remove_replay(there);
    }
  }
  if (!table.empty()) session_.all_time_best = table.front().score;
  return rank;
}

// Turns the store's answer into a table or a message for the player. A missing file is an empty
// table, not a fault, as before the first game.
Result<ScoreTable> ScoreKeeper::table_of(const Result<std::string, StoreFault>& text) const {
  if (!text) {
    const StoreFault& fault = text.error();
    switch (fault.kind) {
      case StoreFault::Kind::missing:
        return ScoreTable{};
      case StoreFault::Kind::unreadable:
        // With no place to name, the store's own reason is the whole message.
        if (store_->place().empty()) return Failure{fault.why};
        return Failure{store_->table_name() + " cannot be read (" + fault.why + ")"};
      case StoreFault::Kind::not_a_file:
      case StoreFault::Kind::too_big:
        break;
    }
    return Failure{store_->table_name() + " is not a table of best scores (" + fault.why + ")"};
  }
  if (const auto newer = newer_scores_version(text.value())) {
    auto table = parse_newer_scores(text.value());
    // A newer table is accepted when its lines begin with the fields known here.
    if (table) return table;
    return Failure{store_->table_name() + " is a table of a newer Slope (version " +
                   std::to_string(*newer) + "), which this one cannot read (" + table.error() +
                   ")"};
  }
  auto table = parse_scores(text.value());
  if (!table) {
    return Failure{store_->table_name() + " is not a table of best scores (" + table.error() + ")"};
  }
  return table;
}

Result<ScoreTable> ScoreKeeper::read() const {
  return table_of(store_->table());
}

// Reads the table and then the replay of each game that names one. A replay that cannot be read
// does not fail the list: the game stays, with the reason in replay_fault.
Result<std::vector<KeptGame>> ScoreKeeper::read_kept(std::size_t replay_limit) const {
  auto table = read();
  if (!table) return Failure{table.error()};
  std::vector<KeptGame> games;
  for (auto& entry : table.value()) {
    // The rank is the number of games already in the list plus one, so the first gets 1.
    KeptGame game{static_cast<int>(games.size()) + 1, std::move(entry), std::nullopt, {}, {}};
    if (!game.entry.replay.empty()) {
      auto text = store_->replay(game.entry.replay, replay_limit);
      if (text) {
        game.replay = std::move(text).value();
      } else {
        const StoreFault& fault = text.error();
        game.replay_fault = fault.why;
        // Only these two kinds mark the replay as unusable, and read_checked sets aside what is
        // marked. Other faults leave just the reason, and the file stays.
        if (fault.kind == StoreFault::Kind::missing || fault.kind == StoreFault::Kind::not_a_file) {
          game.replay_unusable = fault.kind;
        }
      }
    }
    games.push_back(std::move(game));
  }
  return games;
}

// Plays each replay through `check` and sets aside those that fail it, are missing or are not
// files. Games stay in the list either way; one whose replay is of no use comes back with `replay`
// empty.
Result<std::vector<KeptGame>> ScoreKeeper::read_checked(std::size_t replay_limit,
                                                        const ReplayCheck& check) {
  auto games = read_kept(replay_limit);
  if (!games) return games;
  // Nothing of a newer program's table is set aside: its replays may be of newer runs.
  const auto text = store_->table();
  const bool newer = text && newer_scores_version(text.value());
  for (auto& game : games.value()) {
    if (game.entry.replay.empty()) continue;
    const std::string where = store_->replay_name(game.entry.replay);
    const std::string whose = "the replay of the " + ordinal(game.rank) + " best game, " + where;
    std::string why;
    if (game.replay) {
      if (const auto checked = check(game); !checked) {
        why = "does not play back: " + checked.error();
      }
    } else if (game.replay_unusable) {
      why = *game.replay_unusable == StoreFault::Kind::missing
                ? "is missing"
                : "is not a replay's file (" + game.replay_fault + ")";
    } else if (!newer) {
      // A file that could not be read may be a good one: it is left where it is.
      warn(whose + ", cannot be read (" + game.replay_fault + ")");
    }
    // An empty reason means that the replay passed, or that its file could not be read and is to
    // stay.
    if (why.empty()) continue;
    // Done before the test for a newer table, so the caller is not offered a failing replay even
    // when nothing on disk may change.
    game.replay.reset();
    if (newer) continue;
    auto aside = set_replay_aside(game.entry.replay, why);
    if (!aside) {
      warn(whose + ", " + why + "; it could not be set aside: " + aside.error());
    } else if (aside.value()) {
      warn(*aside.value());
    }
  }
  return games;
}

// Moves one replay aside and takes its name out of the table. Gives the message for the player,
// nothing when there was no longer anything to do, or a Failure. The table is read again here
// because the caller's copy was read outside this change.
Result<std::optional<std::string>> ScoreKeeper::set_replay_aside(const std::string& name,
                                                                 const std::string& why) {
  // A reader answers at once: with the table busy, it is set aside at a later look.
  auto change = store_->change(std::chrono::milliseconds(0));
  if (!change) {
    return Failure{change.error().busy ? std::string("the table is busy") : change.error().why};
  }
  ScoreChange& files = *change.value();
  const auto text = files.table();
  if (!text) return Failure{text.error().why};
  // A newer program's table, written meanwhile, is its own.
  if (newer_scores_version(text.value())) return std::optional<std::string>{};
  auto read = parse_scores(text.value());
  if (!read) return Failure{read.error()};
  ScoreTable table = std::move(read).value();
  const auto named = std::find_if(table.begin(), table.end(),
                                  [&](const ScoreEntry& e) { return e.replay == name; });
  // Another session has changed the table since: what was read is no longer there.
  if (named == table.end()) return std::optional<std::string>{};
  // Counted anew from the fresh table: a game read as 3rd is the 4th if a better one has been
  // added since.
  const auto rank = static_cast<int>(named - table.begin()) + 1;
  std::string said = "the replay of the " + ordinal(rank) + " best game, " +
                     store_->replay_name(name) + ", " + why;
  const auto aside = files.set_replay_aside(name);
  if (!aside) return Failure{aside.error()};
  if (aside.value()) said += "; it is moved aside to " + *aside.value();
  // The game keeps its score and place; only the replay's name goes. `named` points into `table`,
  // so the text written next already lacks it.
  named->replay.clear();
  if (auto written = files.write_table(format_scores(table)); !written) {
    return Failure{written.error()};
  }
  return std::optional<std::string>{said};
}

// A message is queued once in the keeper's life: said_ keeps it after take_warnings has emptied
// pending_, so repeated failures with the same words are told once.
void ScoreKeeper::warn(std::string message) {
  if (std::find(said_.begin(), said_.end(), message) != said_.end()) return;
  said_.push_back(message);
  pending_.push_back(std::move(message));
}

std::vector<std::string> ScoreKeeper::take_warnings() {
  return std::exchange(pending_, {});
}

}  // namespace slope
