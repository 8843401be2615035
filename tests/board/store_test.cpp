// SPDX-License-Identifier: MIT
#include "board/store.hpp"
#include "../temp_folder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace slope::board {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Exercises the store against a real SQLite file in a temporary folder. run_scoring fills in a
// verified run from a score and a digest, so nothing has to be replayed: the digest tells runs
// apart, the score orders them, and a day, if given, puts them in that day's table too. The
// fixture supplies the folder and the options; each test opens its own store on them and compares
// what add answers with what table and entry read back. Two tests also open the file through
// SQLite directly.
VerifiedRun run_scoring(int score, const std::string& digest,
                        std::optional<std::string> day = std::nullopt) {
  VerifiedRun r;
  r.run = "slope-run:" + digest;
  r.digest = digest;
  r.score = score;
  r.frames = score * 2;
  r.seconds = score / 10;
  r.game = 2;
  r.games = 3;
  r.day = std::move(day);
  return r;
}

class SqliteStore : public ::testing::Test {
 protected:
  StoreOptions options() const { return {(dir_ / "board.db").string(), {}, 1}; }

  TempFolder temp_{"slope-board"};
  // Members are initialised in the order they are declared, so this must stay below temp_, whose
  // path it copies.
  fs::path dir_ = temp_.path();
};

TEST_F(SqliteStore, KeepsOneEntryARunRankedByScoreThenByAge) {
  Store store(options());
  EXPECT_EQ(store.schema_version(), kSchemaVersion);
  const auto a = store.add("ann", run_scoring(300, "a"), "2026-01-01T00:00:00Z");
  EXPECT_TRUE(a.created);
  EXPECT_EQ(a.entry.rank, 1);
  const auto b = store.add("bob", run_scoring(500, "b"), "2026-01-01T00:00:01Z");
  EXPECT_EQ(b.entry.rank, 1);
  // A tie goes to the entry that was there first.
  const auto c = store.add("cy", run_scoring(300, "c"), "2026-01-01T00:00:02Z");
  // Bob's 500 and ann's earlier 300 stand before this 300, so it is third.
  EXPECT_EQ(c.entry.rank, 3);
  // The same run again, under another name, is the entry it has.
  const auto again = store.add("mallory", run_scoring(300, "a"), "2026-01-02T00:00:00Z");
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.entry.id, a.entry.id);
  EXPECT_EQ(again.entry.name, "ann");
  // Ann was first when she was added; the answer gives her rank now, with bob's 500 above her.
  EXPECT_EQ(again.entry.rank, 2);

  const auto table = store.table(std::nullopt, 10);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].name, "bob");
  EXPECT_EQ(table[1].name, "ann");
  EXPECT_EQ(table[2].name, "cy");
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].rank, int(i) + 1);
  EXPECT_EQ(store.table(std::nullopt, 1).size(), 1u);

  const auto entry = store.entry(c.entry.id);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->run, "slope-run:c");
  EXPECT_EQ(entry->rank, 3);
  // run_scoring sets the frames to twice the score: 300 * 2.
  EXPECT_EQ(entry->frames, 600);
  EXPECT_EQ(entry->game, 2);
  EXPECT_EQ(entry->submitted, "2026-01-01T00:00:02Z");
  EXPECT_FALSE(store.entry(9999));

  EXPECT_TRUE(store.remove(b.entry.id));
  EXPECT_FALSE(store.remove(b.entry.id));
  // With bob's entry gone ann moves from second to first, so a rank must follow removals as well.
  EXPECT_EQ(store.entry(a.entry.id)->rank, 1);
}

TEST_F(SqliteStore, ADaysTableHoldsOnlyThatDaysRuns) {
  Store store(options());
  store.add("old", run_scoring(900, "x"), "t");
  const auto d1 = store.add("d1", run_scoring(100, "y", "2026-03-01"), "t");
  const auto d2 = store.add("d2", run_scoring(200, "z", "2026-03-01"), "t");
  store.add("other", run_scoring(300, "w", "2026-03-02"), "t");
  EXPECT_EQ(d1.day_rank, 1);
  EXPECT_EQ(d2.day_rank, 1);
  // 200 is the best of its day but second of all time, behind the 900 that has no day.
  EXPECT_EQ(d2.entry.rank, 2);
  const auto day = store.table("2026-03-01", 10);
  ASSERT_EQ(day.size(), 2u);
  EXPECT_EQ(day[0].name, "d2");
  EXPECT_EQ(day[1].name, "d1");
  EXPECT_EQ(day[0].day, "2026-03-01");
  EXPECT_TRUE(store.table("2026-03-03", 10).empty());
  EXPECT_EQ(store.table(std::nullopt, 10).size(), 4u);
}

// Names and runs are parameters, never SQL: whatever they hold is kept as it is.
TEST_F(SqliteStore, KeepsQuotesAndSqlAsText) {
  Store store(options());
  const std::string name = "x'); DROP TABLE runs;--";
  const auto added = store.add(name, run_scoring(10, "'; DELETE FROM runs; --"), "t\"");
  EXPECT_EQ(store.entry(added.entry.id)->name, name);
  EXPECT_EQ(store.entry(added.entry.id)->run, "slope-run:'; DELETE FROM runs; --");
  // The one entry is still there, so neither the DROP in the name nor the DELETE in the run was
  // carried out.
  EXPECT_EQ(store.table(std::nullopt, 10).size(), 1u);
}

TEST_F(SqliteStore, IsKeptOnTheDiskAndReopenedAsItWas) {
  std::int64_t id = 0;
  {
    Store store(options());
    id = store.add("ann", run_scoring(300, "a"), "t").entry.id;
  }
  // The first store is closed at the end of its block, so what this one finds was read from the
  // file.
  Store again(options());
  EXPECT_EQ(again.schema_version(), kSchemaVersion);
  ASSERT_TRUE(again.entry(id));
  EXPECT_EQ(again.entry(id)->name, "ann");
  // The write-ahead log, so that readers never wait on a writer.
  sqlite3* db = nullptr;
  // SQLite records write-ahead mode in the database file itself, so a plain connection that sets
  // nothing still reports it.
  ASSERT_EQ(sqlite3_open((dir_ / "board.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  // The statement goes first: sqlite3_close refuses to close a connection that still has one.
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(SqliteStore, RefusesATableOfANewerSchemaOrAFileThatIsNotOne) {
  { Store store(options()); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "board.db").c_str(), &db), SQLITE_OK);
  // The store above has made the schema table and closed; raising its version by hand stands for a
  // file written by a later program.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE board_schema SET version = 99", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  try {
    Store store(options());
    FAIL() << "opened a table of schema 99";
  } catch (const StoreError& e) {
    EXPECT_THAT(e.what(), HasSubstr("the table's schema is version 99, newer than this program's"));
  }
  fs::create_directory(dir_ / "folder");
  EXPECT_THROW(Store({(dir_ / "folder").string(), {}, 1}), StoreError);
  // The parent folder does not exist, and the store is expected to throw rather than create it.
  EXPECT_THROW(Store({(dir_ / "none/board.db").string(), {}, 1}), StoreError);
}

// An entry's rank is its place in the table, whatever was added and removed before it, of all
// time and in its day.
TEST_F(SqliteStore, ARankIsThePlaceInTheTable) {
  Store store(options());
  std::vector<std::int64_t> ids;
  // A fixed start makes each run of the test draw the same numbers, so a failure can be repeated;
  // the unsigned arithmetic wraps by rule.
  std::uint32_t random = 12345;
  const auto next = [&random] { return random = random * 1103515245u + 12345u; };
  for (int i = 0; i < 300; ++i) {
    // 300 runs share twenty scores, 0 to 190 in tens, so age has to settle many places.
    const int score = static_cast<int>(next() % 20) * 10;  // many ties
    const auto day = next() % 3 == 0
                         ? std::optional<std::string>("2026-05-0" + std::to_string(1 + next() % 2))
                         : std::nullopt;
    const auto added = store.add("p", run_scoring(score, "r" + std::to_string(i), day), "t");
    ids.push_back(added.entry.id);
    // This happens for 43 values of i (3, 10, up to 297). An id may be drawn twice, and the second
    // removal then finds nothing, so at least 257 entries are left, well over the 200 asked for
    // below.
    if (i % 7 == 3) store.remove(ids[next() % ids.size()]);
  }
  const auto table = store.table(std::nullopt, 1000);
  ASSERT_GT(table.size(), 200u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    // The table's order and the rank of a single entry are asked for separately, and must agree,
    // ties included.
    EXPECT_EQ(store.entry(table[i].id)->rank, static_cast<std::int64_t>(i) + 1);
  }
  // A day's rank, as a run of that day is answered with it.
  for (const char* day : {"2026-05-01", "2026-05-02"}) {
    const auto of_day = store.table(std::string(day), 1000);
    ASSERT_FALSE(of_day.empty());
    const auto last = of_day.back();
    // It has the score of the day's last entry but comes later, so it must land one place behind
    // it. The digest is new, otherwise add would answer with an entry already there.
    VerifiedRun again = run_scoring(last.score, "fresh" + std::string(day), std::string(day));
    const auto added = store.add("late", again, "t");
    EXPECT_EQ(added.day_rank, static_cast<std::int64_t>(of_day.size()) + 1) << day;
  }
}

// Many threads adding at once: each run once, every one of them there.
class SqliteStoreThreads : public SqliteStore {};
// Eight threads make 400 calls on one store with 50 different digests. Which thread's name an
// entry keeps depends on timing, so only the count and the top score are checked.
TEST_F(SqliteStoreThreads, TakeRunsFromManyThreadsAtOnce) {
  Store store(options());
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value, since the loop changes it while the threads run.
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 50; ++i) {
        // Every thread sends the same 50 runs, under its own name.
        store.add("t" + std::to_string(t), run_scoring(i * 10, "run" + std::to_string(i)), "t");
      }
    });
  }
  for (auto& t : threads) t.join();
  const auto table = store.table(std::nullopt, 1000);
  EXPECT_EQ(table.size(), 50u);
  // The best run is the last of the 50: 49 * 10.
  EXPECT_EQ(table.front().score, 490);
}

}  // namespace
}  // namespace slope::board
