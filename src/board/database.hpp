// SPDX-License-Identifier: MIT
#pragma once
// The two databases the table lives in, behind one face: SQL with numbered parameters ($1, $2 ...)
// only, never a value written into the text, and rows of nulls, integers and text.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace slope::board {

using Value = std::variant<std::monostate, std::int64_t, std::string>;
using Row = std::vector<Value>;

enum class Dialect { sqlite, postgres };

class Connection {
 public:
  virtual ~Connection() = default;
  // Runs one statement; throws StoreError (store.hpp) when the database refuses it.
  virtual std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) = 0;
  std::vector<Row> query(std::string_view sql) { return query(sql, {}); }
};

// Connections that each serve one thread at a time; a thread that asks while all are in use waits.
class ConnectionPool {
 public:
  void add(std::unique_ptr<Connection> connection);
  void use(const std::function<void(Connection&)>& work);

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

class Database {
 public:
  virtual ~Database() = default;
  virtual Dialect dialect() const = 0;
  // Runs `work` on a connection that no other thread uses meanwhile: one that reads, or the one
  // that writes (SQLite has one writer at a time; PostgreSQL any of its connections).
  virtual void read(const std::function<void(Connection&)>& work) = 0;
  virtual void write(const std::function<void(Connection&)>& work) = 0;
  // For messages: "SQLite FILE" or "PostgreSQL".
  virtual std::string describe() const = 0;
};

// The file, made if it is not there: write-ahead log, and every commit on the disk before it
// returns. Readers read beside the writer.
std::unique_ptr<Database> open_sqlite(const std::string& path, int readers);
// A pool of `connections` to the server the connection string names.
std::unique_ptr<Database> open_postgres(const std::string& conninfo, int connections);

}  // namespace slope::board
