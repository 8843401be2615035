// SPDX-License-Identifier: MIT
#pragma once
// Where the best scores are kept: the table's text and the replays beside it, behind one
// interface. FolderScoreStore keeps them in the files of a folder; another store (a browser's
// storage, a test's memory) keeps them its own way behind the same calls, and the ScoreKeeper
// (scores.hpp) works the same over either.
//
// A reader never waits for a writer: a table is replaced in one step, and a replay is written
// whole before a table names it, under a name no replay had before, so that what a reader finds
// is always whole, and a name the table gives is always that game's replay. Changes are made one
// at a time, each while a ScoreChange holds the store's lock, which is waited for a bounded time:
// another program holding it for good makes a change fail, never the game hang.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace slope {

// Why something the store holds could not be read.
struct StoreFault {
  enum class Kind {
    missing,     // nothing there
    not_a_file,  // something else stands there: a folder, a pipe, a device, a link that loops
    too_big,     // far bigger than it may be
    unreadable,  // reading it failed, as on a failing disk: it may be a good one
  };
  Kind kind = Kind::unreadable;
  std::string why;  // for a message: "Is a directory", "not a regular file", "Input/output error"
};

// Why a change could not begin.
struct ChangeFault {
  bool busy = false;  // the lock stayed held by another (a session, a program) all the while
  std::string why;    // otherwise: "Permission denied", "Not a directory"
};

// While it lives, the store's lock is held, and the table and the replays may be changed.
class ScoreChange {
 public:
  virtual ~ScoreChange() = default;
  // The table's text as it is now.
  virtual Result<std::string, StoreFault> table() const = 0;
  // `text` in the table's place, in one step: a change cut short leaves the table as it was.
  virtual Result<void> write_table(std::string_view text) = 0;
  // A replay's text, whole, under a name no replay had: the name (is_replay_name()).
  virtual Result<std::string> write_replay(std::string_view text) = 0;
  // The names of the replays there, and nothing that is not named as a replay is.
  virtual std::vector<std::string> replays() const = 0;
  virtual void remove_replay(const std::string& name) = 0;
  // What cannot be used, moved aside under a name of its own, never written over nor removed:
  // where it went, or nothing when nothing stood there.
  virtual Result<std::optional<std::string>> set_table_aside() = 0;
  virtual Result<std::optional<std::string>> set_replay_aside(const std::string& name) = 0;
};

class ScoreStore {
 public:
  // How long a change waits for the lock before it gives up.
  static constexpr std::chrono::milliseconds kLockWait{2000};

  virtual ~ScoreStore() = default;
  // How messages name the store, the table and a replay: where they are.
  virtual std::string place() const = 0;
  virtual std::string table_name() const = 0;
  virtual std::string replay_name(const std::string& name) const = 0;
  // Before play: takes what a change at a game's end needs, so that what the devices open
  // meanwhile cannot leave it without; or why it cannot.
  virtual Result<void> prepare() { return {}; }
  // The table's text, and a replay's, at most `limit` bytes; without waiting for any change.
  virtual Result<std::string, StoreFault> table() const = 0;
  virtual Result<std::string, StoreFault> replay(const std::string& name,
                                                 std::size_t limit) const = 0;
  // A change: the lock, waited for up to `wait`.
  virtual Result<std::unique_ptr<ScoreChange>, ChangeFault> change(
      std::chrono::milliseconds wait) = 0;
};

// $XDG_DATA_HOME/slope, else $HOME/.local/share/slope; empty when neither is set.
std::filesystem::path scores_directory(const char* xdg_data_home, const char* home);

// The best scores in the files of a folder: the table in `scores`, each replay in a file of its
// name beside it, and the lock on `scores.lock`, which only a change makes and which goes with the
// process that holds it, also when it is killed. A new table is written to `scores.tmp` and
// renamed over the old one; what is moved aside goes to NAME.bad (NAME.bad.2 and on when that is
// taken).
class FolderScoreStore final : public ScoreStore {
 public:
  // Told of each file of the folder that is new, replaced or gone, once it is as it stays (a web
  // page keeps its copy of each in the browser's storage).
  using Changed = std::function<void(const std::filesystem::path&)>;
  explicit FolderScoreStore(std::filesystem::path directory, Changed changed = {});
  ~FolderScoreStore() override;

  std::string place() const override { return directory_.string(); }
  std::string table_name() const override { return file_.string(); }
  std::string replay_name(const std::string& name) const override;
  // Keeps the descriptors a change needs (the lock, the table, a replay, a temporary) from now
  // on, and lends them to each read and change: a limit (ulimit -n) that leaves too few is said.
  Result<void> prepare() override;
  Result<std::string, StoreFault> table() const override;
  Result<std::string, StoreFault> replay(const std::string& name, std::size_t limit) const override;
  Result<std::unique_ptr<ScoreChange>, ChangeFault> change(std::chrono::milliseconds wait) override;

 private:
  class Change;
  class Loan;
  void tell(const std::filesystem::path& path) const;

  std::filesystem::path directory_;
  std::filesystem::path file_;
  Changed changed_;
  mutable std::vector<int> spares_;
  int spares_wanted_ = 0;
};

}  // namespace slope
