// SPDX-License-Identifier: MIT
#pragma once
// The table of verified runs, in SQLite (one file) or PostgreSQL (for several boards on one
// table). One schema, with its version in the database, brought up to date when the store opens.
// One entry per run: a run sent again, under any name, is the entry it already has.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/verify.hpp"

namespace slope::board {

// The database cannot be opened or refuses a statement: one line saying so.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A transaction the database gave up because of another's (a deadlock, a serialization
// failure): trying it again may well succeed.
class StoreConflict : public StoreError {
 public:
  using StoreError::StoreError;
};

// The schema's version this program writes; it opens any older one and brings it up to date.
inline constexpr int kSchemaVersion = 1;

struct StoreOptions {
  std::string sqlite_path;  // used when `postgres` is empty
  std::string postgres;     // a libpq connection string
  int connections = 8;      // to PostgreSQL; to SQLite, its readers
};

struct Entry {
  std::int64_t id = 0;
  std::int64_t rank = 0;  // in the whole table; in the day's for a day's table
  std::string name;
  int score = 0;
  std::int64_t frames = 0;  // of the best game
  int seconds = 0;          // what its TIME showed
  int game = 1;             // which game of the run
  std::optional<std::string> day;
  std::string submitted;  // "YYYY-MM-DDTHH:MM:SSZ"
  std::string run;        // only from entry(): the run's text
};

struct Added {
  Entry entry;
  bool created = false;  // false: the run was there already
  std::optional<std::int64_t> day_rank;
};

class Store {
 public:
  // Opens the database and brings its schema up to date; throws StoreError.
  explicit Store(const StoreOptions& options);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The run under `name`, sent at `submitted`; its entry as it is then, with its rank. Every call
  // below throws StoreError when the database fails.
  Added add(const std::string& name, const VerifiedRun& run, const std::string& submitted);
  // The best `limit` entries, of all time or of one day, ranked.
  std::vector<Entry> table(const std::optional<std::string>& day, int limit);
  std::optional<Entry> entry(std::int64_t id);
  bool remove(std::int64_t id);
  int schema_version();
  std::string describe() const;

  struct Batch;  // the runs waiting to be written together

 private:
  std::unique_ptr<class Database> db_;
  std::unique_ptr<Batch> batch_;
};

}  // namespace slope::board
