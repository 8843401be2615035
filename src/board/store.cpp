// SPDX-License-Identifier: MIT
#include "board/store.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "database.hpp"

namespace slope::board {

namespace {

// The schema, one step for each version: step N takes a table at version N - 1 to version N.
// "{id}" is each database's own spelling of an integer key it numbers itself.
constexpr std::array<std::string_view, kSchemaVersion> kMigrations = {
    // The entries, and how many of them have each score, of all time (day '') and of each day:
    // an entry's rank is read from the scores above its own and its ties, not counted entry by
    // entry through the whole table.
    "CREATE TABLE runs ("
    " id {id},"
    " digest TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " frames BIGINT NOT NULL,"
    " seconds INTEGER NOT NULL,"
    " game INTEGER NOT NULL,"
    " day TEXT,"
    " run TEXT NOT NULL,"
    " submitted TEXT NOT NULL);"
    "CREATE INDEX runs_by_score ON runs (score DESC, id);"
    "CREATE INDEX runs_by_day ON runs (day, score DESC, id);"
    "CREATE TABLE score_counts ("
    " day TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " entries BIGINT NOT NULL,"
    " PRIMARY KEY (day, score))",
};

// Several boards may start at once on one PostgreSQL: one brings the schema up to date while the
// others wait. Any number will do, as long as it is the board's own.
constexpr std::int64_t kMigrationLock = 0x510be'b0a2d;

constexpr int kWriteAttempts = 4;

constexpr std::string_view kColumns = "id, name, score, frames, seconds, game, day, submitted";

std::string text_of(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  return {};
}
std::int64_t number_of(const Value& v) {
  if (const auto* n = std::get_if<std::int64_t>(&v)) return *n;
  if (const auto* s = std::get_if<std::string>(&v)) return std::stoll(*s);
  return 0;
}
Value optional_text(const std::optional<std::string>& s) {
  return s ? Value(*s) : Value(std::monostate{});
}

// A row of kColumns (and the run after them, when asked for).
Entry entry_of(const Row& row) {
  Entry e;
  e.id = number_of(row.at(0));
  e.name = text_of(row.at(1));
  e.score = static_cast<int>(number_of(row.at(2)));
  e.frames = number_of(row.at(3));
  e.seconds = static_cast<int>(number_of(row.at(4)));
  e.game = static_cast<int>(number_of(row.at(5)));
  if (!std::holds_alternative<std::monostate>(row.at(6))) e.day = text_of(row.at(6));
  e.submitted = text_of(row.at(7));
  if (row.size() > 8) e.run = text_of(row.at(8));
  return e;
}

// Ties go to the earlier entry, so that ranks are never shared.
std::int64_t rank_of(Connection& c, const Entry& e, const std::optional<std::string>& day) {
  const auto rows = c.query(
      "SELECT COALESCE((SELECT sum(entries) FROM score_counts WHERE day = $3 AND score > $1), 0),"
      " (SELECT count(*) FROM runs WHERE score = $1 AND id < $2" +
          std::string(day ? " AND day = $3)" : ")"),
      {Value(std::int64_t{e.score}), Value(e.id), Value(day.value_or(""))});
  return number_of(rows.at(0).at(0)) + number_of(rows.at(0).at(1)) + 1;
}

// How many entries more (or fewer) each score has, of all time (day "") and of a day. The counts
// are written in this order, the same in every transaction, so that two boards on one table
// never each wait for a count the other holds.
using ScoreCounts = std::map<std::pair<std::string, std::int64_t>, std::int64_t>;

void count_score(ScoreCounts& counts, std::int64_t score, const std::optional<std::string>& day,
                 std::int64_t change) {
  counts[{std::string(), score}] += change;
  if (day) counts[{*day, score}] += change;
}

void write_counts(Connection& c, const ScoreCounts& counts) {
  for (const auto& [key, change] : counts) {
    if (change == 0) continue;
    c.query(
        "INSERT INTO score_counts (day, score, entries) VALUES ($1, $2, $3) "
        "ON CONFLICT (day, score) DO UPDATE SET entries = score_counts.entries + $3",
        {Value(key.first), Value(key.second), Value(change)});
  }
}

// Runs `body` in one transaction, committed once it returns and rolled back if it throws. SQLite
// takes the write lock at once, so that a busy one waits here rather than midway.
template <class Body>
void in_transaction(Connection& c, Dialect dialect, Body&& body) {
  c.query(dialect == Dialect::sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
  try {
    body();
    c.query("COMMIT");
  } catch (...) {
    try {
      c.query("ROLLBACK");
    } catch (const StoreError&) {
      // The error that made it roll back is the one to tell.
    }
    throw;
  }
}

void migrate(Database& db) {
  db.write([&db](Connection& c) {
    const bool postgres = db.dialect() == Dialect::postgres;
    in_transaction(c, db.dialect(), [&] {
      if (postgres) c.query("SELECT pg_advisory_xact_lock($1)", {Value(kMigrationLock)});
      c.query("CREATE TABLE IF NOT EXISTS board_schema (version INTEGER NOT NULL)");
      auto rows = c.query("SELECT version FROM board_schema");
      if (rows.empty()) {
        c.query("INSERT INTO board_schema (version) VALUES (0)");
        rows = c.query("SELECT version FROM board_schema");
      }
      const auto version = number_of(rows.at(0).at(0));
      if (version > kSchemaVersion) {
        throw StoreError("the table's schema is version " + std::to_string(version) +
                         ", newer than this program's " + std::to_string(kSchemaVersion));
      }
      for (auto step = version; step < kSchemaVersion; ++step) {
        std::string sql(kMigrations[static_cast<std::size_t>(step)]);
        const std::string id = postgres ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"
                                        : "INTEGER PRIMARY KEY";
        for (auto at = sql.find("{id}"); at != std::string::npos; at = sql.find("{id}")) {
          sql.replace(at, 4, id);
        }
        // One statement at a time: PostgreSQL takes several in a text with parameters, SQLite
        // does not.
        for (std::size_t start = 0; start < sql.size();) {
          auto end = sql.find(';', start);
          if (end == std::string::npos) end = sql.size();
          c.query(std::string_view(sql).substr(start, end - start));
          start = end + 1;
        }
      }
      c.query("UPDATE board_schema SET version = $1", {Value(std::int64_t{kSchemaVersion})});
    });
  });
}

}  // namespace

// Runs sent at once are written in one transaction, by whichever of their threads finds the
// writer free: each commit waits for the disk, so that a commit for each would make every run
// wait for all those before it.
struct Store::Batch {
  struct Pending {
    const std::string& name;
    const VerifiedRun& run;
    const std::string& submitted;
    std::optional<Entry> entry;
    bool created = false;
    std::exception_ptr error;
    bool done = false;
  };
  std::mutex mutex;
  std::condition_variable done;
  std::vector<Pending*> waiting;
  bool writing = false;
};

namespace {

void write_batch(Connection& c, Dialect dialect, std::vector<Store::Batch::Pending*> batch) {
  // The runs in the order of their digests, and the counts after them in theirs: every
  // transaction takes its locks in one order, so that boards sharing a table wait on one another
  // but never in a ring.
  std::sort(batch.begin(), batch.end(),
            [](const auto* a, const auto* b) { return a->run.digest < b->run.digest; });
  in_transaction(c, dialect, [&] {
    ScoreCounts counts;
    for (auto* p : batch) {
      auto rows = c.query(
          "INSERT INTO runs (digest, name, score, frames, seconds, game, day, run, submitted) "
          "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT (digest) DO NOTHING "
          "RETURNING " +
              std::string(kColumns),
          {Value(p->run.digest), Value(p->name), Value(std::int64_t{p->run.score}),
           Value(p->run.frames), Value(std::int64_t{p->run.seconds}),
           Value(std::int64_t{p->run.game}), optional_text(p->run.day), Value(p->run.run),
           Value(p->submitted)});
      p->created = !rows.empty();
      if (p->created) count_score(counts, p->run.score, p->run.day, 1);
      if (rows.empty()) {
        rows = c.query("SELECT " + std::string(kColumns) + " FROM runs WHERE digest = $1",
                       {Value(p->run.digest)});
      }
      if (rows.empty()) throw StoreError("the run was neither added nor found");
      p->entry = entry_of(rows.front());
    }
    write_counts(c, counts);
  });
}

}  // namespace

Store::Store(const StoreOptions& options)
    : db_(options.postgres.empty() ? open_sqlite(options.sqlite_path, options.connections)
                                   : open_postgres(options.postgres, options.connections)),
      batch_(std::make_unique<Batch>()) {
  migrate(*db_);
}

Store::~Store() = default;

Added Store::add(const std::string& name, const VerifiedRun& run, const std::string& submitted) {
  Batch::Pending mine{name, run, submitted, std::nullopt, false, nullptr, false};
  {
    std::unique_lock lock(batch_->mutex);
    batch_->waiting.push_back(&mine);
    while (!mine.done) {
      if (batch_->writing) {
        batch_->done.wait(lock);
        continue;
      }
      batch_->writing = true;
      const auto batch = std::exchange(batch_->waiting, {});
      lock.unlock();
      std::exception_ptr error;
      // A transaction PostgreSQL gave up for another's sake (a deadlock it found, a conflict) is
      // tried again; the runs it held were not written.
      for (int attempt = 1;; ++attempt) {
        try {
          db_->write([this, &batch](Connection& c) { write_batch(c, db_->dialect(), batch); });
          error = nullptr;
          break;
        } catch (const StoreConflict&) {
          error = std::current_exception();
          if (attempt == kWriteAttempts) break;
        } catch (...) {
          error = std::current_exception();
          break;
        }
      }
      lock.lock();
      for (auto* p : batch) {
        p->error = error;
        p->done = true;
      }
      batch_->writing = false;
      batch_->done.notify_all();
    }
  }
  if (mine.error) std::rethrow_exception(mine.error);
  Added out;
  out.entry = *mine.entry;
  out.created = mine.created;
  db_->read([&](Connection& c) {
    out.entry.rank = rank_of(c, out.entry, std::nullopt);
    if (out.entry.day) out.day_rank = rank_of(c, out.entry, out.entry.day);
  });
  return out;
}

std::vector<Entry> Store::table(const std::optional<std::string>& day, int limit) {
  std::vector<Entry> out;
  db_->read([&](Connection& c) {
    const auto rows =
        c.query("SELECT " + std::string(kColumns) + " FROM runs" + (day ? " WHERE day = $2" : "") +
                    " ORDER BY score DESC, id LIMIT $1",
                day ? std::vector<Value>{Value(std::int64_t{limit}), Value(*day)}
                    : std::vector<Value>{Value(std::int64_t{limit})});
    for (const auto& row : rows) {
      out.push_back(entry_of(row));
      out.back().rank = static_cast<std::int64_t>(out.size());
    }
  });
  return out;
}

std::optional<Entry> Store::entry(std::int64_t id) {
  std::optional<Entry> out;
  db_->read([&](Connection& c) {
    const auto rows =
        c.query("SELECT " + std::string(kColumns) + ", run FROM runs WHERE id = $1", {Value(id)});
    if (rows.empty()) return;
    out = entry_of(rows.front());
    out->rank = rank_of(c, *out, std::nullopt);
  });
  return out;
}

bool Store::remove(std::int64_t id) {
  bool removed = false;
  db_->write([&](Connection& c) {
    in_transaction(c, db_->dialect(), [&] {
      const auto rows = c.query("DELETE FROM runs WHERE id = $1 RETURNING score, day", {Value(id)});
      removed = !rows.empty();
      if (removed) {
        const auto& day = rows.front().at(1);
        ScoreCounts counts;
        count_score(counts, number_of(rows.front().at(0)),
                    std::holds_alternative<std::monostate>(day) ? std::nullopt
                                                                : std::optional(text_of(day)),
                    -1);
        write_counts(c, counts);
      }
    });
  });
  return removed;
}

int Store::schema_version() {
  int version = 0;
  db_->read([&](Connection& c) {
    version = static_cast<int>(number_of(c.query("SELECT version FROM board_schema").at(0).at(0)));
  });
  return version;
}

std::string Store::describe() const {
  return db_->describe();
}

}  // namespace slope::board
