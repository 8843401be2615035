// SPDX-License-Identifier: MIT
#include <libpq-fe.h>

#include <string_view>

#include "board/store.hpp"
#include "database.hpp"

namespace slope::board {

namespace {

// The integer types' object ids in PostgreSQL's catalogue: int8, int2, int4.
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;

std::string first_line(const char* message) {
  std::string text = message != nullptr ? message : "no message";
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text;
}

class PostgresConnection final : public Connection {
 public:
  explicit PostgresConnection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
      const std::string why = first_line(conn_ != nullptr ? PQerrorMessage(conn_) : nullptr);
      PQfinish(conn_);
      throw StoreError("cannot reach PostgreSQL: " + why);
    }
    // Notices (a table that is there already) are not the board's to print.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
  }
  ~PostgresConnection() override { PQfinish(conn_); }
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  using Connection::query;
  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) override {
    // A connection the server dropped is made again, once, before the statement.
    if (PQstatus(conn_) != CONNECTION_OK) PQreset(conn_);
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (const auto* n = std::get_if<std::int64_t>(&params[i])) {
        texts[i] = std::to_string(*n);
        values[i] = texts[i].c_str();
      } else if (const auto* s = std::get_if<std::string>(&params[i])) {
        values[i] = s->c_str();
      }
    }
    const std::string text(sql);
    std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                     nullptr, nullptr, 0),
        &PQclear);
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      const std::string why = first_line(PQresultErrorMessage(result.get()));
      // Class 40, transaction rollback: a deadlock found, a serialization failure.
      const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
      if (state != nullptr && std::string_view(state).starts_with("40")) {
        // The transaction is dead: it is rolled back here, so that the connection can be used.
        PQclear(PQexec(conn_, "ROLLBACK"));
        throw StoreConflict(why);
      }
      throw StoreError(why);
    }
    std::vector<Row> rows;
    const int count = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    for (int r = 0; r < count; ++r) {
      Row row;
      for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(result.get(), r, c)) {
          row.emplace_back(std::monostate{});
          continue;
        }
        const char* v = PQgetvalue(result.get(), r, c);
        const Oid type = PQftype(result.get(), c);
        if (type == kInt8 || type == kInt2 || type == kInt4) {
          row.emplace_back(static_cast<std::int64_t>(std::stoll(v)));
        } else {
          row.emplace_back(
              std::string(v, static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  PGconn* conn_;
};

// Each thread that asks takes a connection of its own, to read or to write: PostgreSQL takes
// writes from several at once.
class PostgresDatabase final : public Database {
 public:
  PostgresDatabase(const std::string& conninfo, int connections) {
    for (int i = 0; i < connections; ++i) pool_.add(std::make_unique<PostgresConnection>(conninfo));
  }
  Dialect dialect() const override { return Dialect::postgres; }
  void read(const std::function<void(Connection&)>& work) override { pool_.use(work); }
  void write(const std::function<void(Connection&)>& work) override { pool_.use(work); }
  std::string describe() const override { return "PostgreSQL"; }

 private:
  ConnectionPool pool_;
};

}  // namespace

std::unique_ptr<Database> open_postgres(const std::string& conninfo, int connections) {
  return std::make_unique<PostgresDatabase>(conninfo, connections);
}

}  // namespace slope::board
