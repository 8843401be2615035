// SPDX-License-Identifier: MIT
#include <sqlite3.h>

#include <mutex>

#include "board/store.hpp"
#include "database.hpp"

namespace slope::board {

namespace {

// Runs the board's SQL on SQLite behind the Database interface. Each handle is opened without
// SQLite's own locking, so the code has to keep it to one thread at a time: write() holds a mutex
// around the single writer, and read() lends out a pooled connection for as long as the work runs.
// SQL goes through query(), which prepares, binds, steps to the end and hands back copied rows. A
// failed open, prepare, bind or step is thrown as a StoreError.
class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const std::string& path) {
    const int opened =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
      // A failed open usually still leaves a handle, which holds the message and has to be closed.
      // It is null when SQLite could not allocate one, and then the text comes from the result
      // code. The message is copied before the close frees it.
      const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(opened);
      sqlite3_close(db_);
      throw StoreError(path + ": cannot open the table: " + why);
    }
    sqlite3_busy_timeout(db_, 10'000);
    // Every acknowledged run is on the disk: the log is synced at each commit.
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
      try {
        query(pragma);
      } catch (const StoreError& e) {
        // The destructor does not run for a constructor that throws, so the handle is closed here.
        sqlite3_close(db_);
        throw StoreError(path + ": " + e.what());
      }
    }
  }
  ~SqliteConnection() override { sqlite3_close(db_); }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  using Connection::query;
  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) override {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
      throw StoreError(sqlite3_errmsg(db_));
    }
    // Finalized on every way out, throws included: sqlite3_close refuses a handle that still has
    // statements.
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owned(statement, &sqlite3_finalize);
    for (std::size_t i = 0; i < params.size(); ++i) {
      // Built up in place: GCC 12 warns wrongly about "$" + std::to_string().
      std::string name(1, '$');
      name += std::to_string(i + 1);
      // Looked up by name, as SQLite numbers named parameters by first appearance: in "WHERE day =
      // $2 ORDER BY score DESC, id LIMIT $1" the $2 has index 1 and the $1 index 2, so binding by
      // position would swap them.
      const int at = sqlite3_bind_parameter_index(statement, name.c_str());
      if (at == 0) continue;  // not used by this statement
      int bound = SQLITE_OK;
      if (const auto* n = std::get_if<std::int64_t>(&params[i])) {
        bound = sqlite3_bind_int64(statement, at, *n);
      } else if (const auto* s = std::get_if<std::string>(&params[i])) {
        bound = sqlite3_bind_text(statement, at, s->data(), static_cast<int>(s->size()),
                                  SQLITE_TRANSIENT);
      } else {
        bound = sqlite3_bind_null(statement, at);
      }
      if (bound != SQLITE_OK) throw StoreError(sqlite3_errmsg(db_));
    }
    std::vector<Row> rows;
    for (;;) {
      const int step = sqlite3_step(statement);
      if (step == SQLITE_DONE) break;
      if (step != SQLITE_ROW) throw StoreError(sqlite3_errmsg(db_));
      Row row;
      const int columns = sqlite3_column_count(statement);
      for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(statement, c)) {
          case SQLITE_NULL:
            row.emplace_back(std::monostate{});
            break;
          case SQLITE_INTEGER:
            row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement, c)));
            break;
          default: {
            // The text is asked for before its length, as this call may convert the value and the
            // byte count is then that of the converted text.
            const auto* text = sqlite3_column_text(statement, c);
            row.emplace_back(
                std::string(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
          }
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

// One writer, as SQLite takes one write at a time, and readers beside it: the write-ahead log lets
// them read what was committed while the writer goes on.
class SqliteDatabase final : public Database {
 public:
  SqliteDatabase(const std::string& path, int readers) : path_(path), writer_(path) {
    for (int i = 0; i < readers; ++i) readers_.add(std::make_unique<SqliteConnection>(path));
  }
  Dialect dialect() const override { return Dialect::sqlite; }
  void read(const std::function<void(Connection&)>& work) override { readers_.use(work); }
  void write(const std::function<void(Connection&)>& work) override {
    const std::lock_guard lock(writer_mutex_);
    work(writer_);
  }
  std::string describe() const override { return "SQLite " + path_; }

 private:
  std::string path_;
  std::mutex writer_mutex_;
  SqliteConnection writer_;
  ConnectionPool readers_;
};

}  // namespace

void ConnectionPool::add(std::unique_ptr<Connection> connection) {
  const std::lock_guard lock(mutex_);
  idle_.push_back(std::move(connection));
  free_.notify_one();
}

void ConnectionPool::use(const std::function<void(Connection&)>& work) {
  std::unique_ptr<Connection> connection;
  {
    std::unique_lock lock(mutex_);
    free_.wait(lock, [this] { return !idle_.empty(); });
    connection = std::move(idle_.back());
    idle_.pop_back();
  }
  // Gives the connection back even when work throws, or the pool would shrink with each failure.
  // Declared after the pointer, it is destroyed first, while there is still a connection to move.
  struct GiveBack {
    ConnectionPool& pool;
    std::unique_ptr<Connection>& connection;
    ~GiveBack() { pool.add(std::move(connection)); }
  } give_back{*this, connection};
  work(*connection);
}

std::unique_ptr<Database> open_sqlite(const std::string& path, int readers) {
  return std::make_unique<SqliteDatabase>(path, readers);
}

}  // namespace slope::board
