// SPDX-License-Identifier: MIT
// The table of best games: its text, where a game goes in it, the line after a session, and the
// file kept on disk by processes that may run at once, be killed or find the disk against them.
#include "host/scores.hpp"
#include "host/scores_text.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../failing_file_call.hpp"
#include "../temp_folder.hpp"

namespace slope {
namespace {

namespace fs = std::filesystem;

// The date is the same for each game built here, so a game's place in a table can come just from
// its score and the order of adding.
ScoreEntry game(int score, int survived_s = 60, ControlMode controls = ControlMode::keyboard) {
  return {score, survived_s, "2026-12-20", controls};
}

// Keeps the scores in table order and drops the rest, so a comparison made with it does not notice
// a changed date, time or replay name.
std::vector<int> scores_of(const ScoreTable& table) {
  std::vector<int> scores;
  for (const auto& entry : table) scores.push_back(entry.score);
  return scores;
}

TEST(ScoresText, ATableComesBackAsItWasWritten) {
  const ScoreTable table = {
      {1230, 123, "2026-12-20", ControlMode::keyboard},
      {550, 61, "2026-12-19", ControlMode::joystick},
      {550, 59, "2025-01-02", ControlMode::keyboard_easy},
      {0, 4, "2024-01-01", ControlMode::keyboard},
  };
  const std::string text = format_scores(table);
  // The text is compared whole, because files already on disk depend on it: the version line
  // first, then one line a game with single spaces between fields and the time in plain seconds.
  EXPECT_EQ(text,
            "slope-scores 1\n"
            "1230 123 2026-12-20 keyboard\n"
            "550 61 2026-12-19 joystick\n"
            "550 59 2025-01-02 keyboard-easy\n"
            "0 4 2024-01-01 keyboard\n");
  // The two games of 550 get through the order check, which turns away a higher score below a
  // lower one, as 20 below 10, but not an equal one.
  const auto parsed = parse_scores(text);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed.value(), table);
  // An empty table still has its version line. Without it the text would be empty, and parsing
  // that is an error.
  const auto empty = parse_scores(format_scores({}));
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty.value().empty());
}

// A table whose games have replays is version 2; one without is written as version 1 still.
TEST(ScoresText, ATableWithReplaysIsVersion2AndComesBackAsItWasWritten) {
  ScoreTable table = {
      {1230, 123, "2026-12-20", ControlMode::keyboard, "replay-4fQx9a.demo"},
      {550, 61, "2026-12-19", ControlMode::joystick},
      {40, 5, "2026-12-18", ControlMode::keyboard_easy, "replay-000000.demo"},
  };
  // In version 2 the replay's name is an optional fifth field: the joystick game has none, and its
  // line looks just as it would in version 1.
  const std::string text = format_scores(table);
  EXPECT_EQ(text,
            "slope-scores 2\n"
            "1230 123 2026-12-20 keyboard replay-4fQx9a.demo\n"
            "550 61 2026-12-19 joystick\n"
            "40 5 2026-12-18 keyboard-easy replay-000000.demo\n");
  const auto parsed = parse_scores(text);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed.value(), table);
  // With the names cleared the same games go back to version 1, so the version follows from what
  // the table holds and not from how it was read.
  for (auto& entry : table) entry.replay.clear();
  EXPECT_TRUE(format_scores(table).starts_with("slope-scores 1\n"));
}

// A name is "replay-", six letters or digits and ".demo", with nothing before or after. Names read
// from a table are joined to the folder's path, so a slash or a path of another shape must not get
// through.
TEST(ScoresText, OnlyTheNamesOfReplaysAreTakenForThem) {
  for (const std::string_view name : {"replay-abcdef.demo", "replay-A1b2C3.demo"}) {
    EXPECT_TRUE(is_replay_name(name)) << name;
  }
  // These miss the rule by one step each where they can: five characters, seven, a dash among the
  // six, a short ending, a capital, something added after or before.
  for (const std::string_view name :
       {"replay-abcde.demo", "replay-abcdefg.demo", "replay-abc-ef.demo", "replay-abcdef.dem",
        "Replay-abcdef.demo", "replay-abcdef.demo.bad", "/replay-abcdef.demo", "scores", ""}) {
    EXPECT_FALSE(is_replay_name(name)) << name;
  }
}

TEST(ScoresText, WhatIsNotATableSaysWhy) {
  std::string eleven = "slope-scores 1\n";
  for (int i = 0; i < 11; ++i) eleven += "100 10 2026-01-01 keyboard\n";
  struct Case {
    std::string text;
    std::string_view message;
  };
  const std::vector<Case> cases = {
      {"", "the file is empty"},
      {"1230 123 2026-12-20 keyboard\n", "line 1: no version line"},
      {"slope-scores 3\n", "line 1: version 3, not 1 to 2"},
      {"slope-scores 0\n", "line 1: version 0, not 1 to 2"},
      {"slope-scores 02\n", "line 1: version 02, not 1 to 2"},
      // A replay's name is a field of version 2, and only ever a name of the folder.
      {"slope-scores 1\n10 5 2026-12-20 keyboard replay-abcdef.demo\n",
       "line 2: expected score, seconds, date and controls"},
      {"slope-scores 2\n10 5 2026-12-20 keyboard replay-abcdef.demo x\n",
       "line 2: expected score, seconds, date, controls and a replay's name"},
      {"slope-scores 2\n10 5 2026-12-20 keyboard ../../.bashrc\n",
       "line 2: '../../.bashrc' is not the name of a replay"},
      {"slope-scores 2\n10 5 2026-12-20 keyboard replay-abc/ef.demo\n",
       "line 2: 'replay-abc/ef.demo' is not the name of a replay"},
      {"slope-scores 2\n10 5 2026-12-20 keyboard scores\n",
       "line 2: 'scores' is not the name of a replay"},
      {"slope-scores 2\n20 5 2026-12-20 keyboard replay-abcdef.demo\n"
       "10 5 2026-12-20 keyboard replay-abcdef.demo\n",
       "line 3: the replay replay-abcdef.demo is named twice"},
      {"slope-scores 1\n1230 123 2026-12-20 keyboard", "line 2 is cut short"},
      {"slope-scores 1\n1230 123 2026-12-20\n",
       "line 2: expected score, seconds, date and controls"},
      {"slope-scores 1\n\n", "line 2: expected score, seconds, date and controls"},
      {"slope-scores 1\n-10 5 2026-12-20 keyboard\n", "line 2: the score is not a number"},
      {"slope-scores 1\n10x 5 2026-12-20 keyboard\n", "line 2: the score is not a number"},
      {"slope-scores 1\n10 1:05 2026-12-20 keyboard\n",
       "line 2: the time is not a number of seconds"},
      {"slope-scores 1\n10 5 20/12/2026 keyboard\n", "line 2: the date is not YYYY-MM-DD"},
      {"slope-scores 1\n10 5 2026-12x20 keyboard\n", "line 2: the date is not YYYY-MM-DD"},
      {"slope-scores 1\n10 5 2026x12-20 keyboard\n", "line 2: the date is not YYYY-MM-DD"},
      {"slope-scores 1\n10 5 2026-12-2x keyboard\n", "line 2: the date is not YYYY-MM-DD"},
      {"slope-scores 1\n10 5 2026-12-2/ keyboard\n", "line 2: the date is not YYYY-MM-DD"},
      {"slope-scores 1\n10 5 2026-12-200 keyboard\n", "line 2: the date is not YYYY-MM-DD"},
      {"slope-scores 1\n10 5 2026-12-20 mouse\n", "line 2: unknown controls 'mouse'"},
      {"slope-scores 1\n10 5 2026-12-20 keyboard\n20 5 2026-12-20 keyboard\n",
       "line 3: not in order, best first"},
      {eleven, "line 12: more than ten games"},
      {std::string("slope-scores 1\n\x7f\x45LF\0\0\n", 22),
       "line 2: expected score, seconds, date and controls"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_scores(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.message) << c.text;
  }
}

TEST(ScoresRank, AGameGoesBelowThoseThatScoredAsMuch) {
  // A full table, 1000 down to 100 in steps of 100, for the cases where a game that goes in pushes
  // another out.
  const ScoreTable ten = {game(1000), game(900), game(800), game(700), game(600),
                          game(500),  game(400), game(300), game(200), game(100)};
  struct Case {
    ScoreTable before;
    int score;
    // Counted from 1; empty when the game does not get into the ten.
    std::optional<int> rank;
    std::vector<int> after;
  };
  // The cases around the last place of the full table matter most: 101 takes tenth place and
  // pushes 100 out, while another 100 would come eleventh, below its equal, and is turned away
  // with the table unchanged.
  const std::vector<Case> cases = {
      {{}, 50, 1, {50}},
      {{game(550), game(90)}, 100, 2, {550, 100, 90}},
      {{game(550), game(90)}, 550, 2, {550, 550, 90}},
      {{game(550), game(90)}, 10, 3, {550, 90, 10}},
      {ten, 1230, 1, {1230, 1000, 900, 800, 700, 600, 500, 400, 300, 200}},
      {ten, 550, 6, {1000, 900, 800, 700, 600, 550, 500, 400, 300, 200}},
      {ten, 101, 10, {1000, 900, 800, 700, 600, 500, 400, 300, 200, 101}},
      {ten, 100, std::nullopt, {1000, 900, 800, 700, 600, 500, 400, 300, 200, 100}},
      {ten, 0, std::nullopt, {1000, 900, 800, 700, 600, 500, 400, 300, 200, 100}},
  };
  for (const auto& c : cases) {
    ScoreTable table = c.before;
    // The new game lasted 7 seconds and those in the table 60, so a time that counted towards the
    // place would show up in the ranks.
    EXPECT_EQ(insert_score(table, game(c.score, 7)), c.rank) << c.score;
    EXPECT_EQ(scores_of(table), c.after) << c.score;
  }
  // Of two games with one score, the earlier keeps its place.
  ScoreTable table = {game(550, 10)};
  // The second game lasted longer, 99 seconds against 10, and still goes below the first.
  insert_score(table, game(550, 99));
  EXPECT_EQ(table[0].survived_s, 10);
  EXPECT_EQ(table[1].survived_s, 99);
}

TEST(ScoresSession, TheLineAfterQuitting) {
  struct Case {
    // The fields are the session's best score, that game's rank and the best score of all time,
    // each of which may be empty. No best score means no line; a best without a rank is outside
    // the ten if an all-time best is known, and otherwise could not be kept.
    SessionScores session;
    std::optional<std::string> line;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{550, 3, 1230}, "Best this session 550, 3rd of your ten best; all-time best 1230"},
      {{1230, 1, 1230}, "Best this session 1230, 1st of your ten best; all-time best 1230"},
      {{700, 2, 1230}, "Best this session 700, 2nd of your ten best; all-time best 1230"},
      {{90, 4, 1230}, "Best this session 90, 4th of your ten best; all-time best 1230"},
      {{20, 10, 1230}, "Best this session 20, 10th of your ten best; all-time best 1230"},
      {{10, std::nullopt, 1230}, "Best this session 10, not in your ten best; all-time best 1230"},
      {{550, std::nullopt, std::nullopt},
       "Best this session 550; the best scores could not be kept"},
  };
  // Both sides are optional, so the first case passes just when there is no line at all; an empty
  // string would fail it.
  for (const auto& c : cases) EXPECT_EQ(session_line(c.session), c.line);
}

TEST(ScoresOrdinal, EachPlaceIsNamedAsItIsSaid) {
  const std::pair<int, const char*> places[] = {
      {1, "1st"},     {2, "2nd"},     {3, "3rd"},     {4, "4th"},     {10, "10th"},  {11, "11th"},
      {12, "12th"},   {13, "13th"},   {14, "14th"},   {21, "21st"},   {22, "22nd"},  {23, "23rd"},
      {101, "101st"}, {111, "111th"}, {112, "112th"}, {113, "113th"}, {123, "123rd"}};
  for (const auto& [n, said] : places) EXPECT_EQ(ordinal(n), said);
}

TEST(ScoresTable, RowsForTheCommandLine) {
  // Times are shown as minutes and two digits of seconds: 123 becomes 2:03 and 5 becomes 0:05. In
  // the second table the marks come from the ranks passed in, 1 and 3, and not from the entries,
  // which name no replay.
  EXPECT_EQ(scores_table_text({{1230, 123, "2026-12-20", ControlMode::keyboard},
                               {550, 61, "2026-12-19", ControlMode::joystick},
                               {40, 5, "2026-12-18", ControlMode::keyboard_easy}}),
            " #  SCORE   TIME  DATE        CONTROLS\n"
            " 1   1230   2:03  2026-12-20  keys\n"
            " 2    550   1:01  2026-12-19  joystick\n"
            " 3     40   0:05  2026-12-18  easy keys\n");
  // With replays, a column marks the games that have one.
  EXPECT_EQ(scores_table_text({{1230, 123, "2026-12-20", ControlMode::keyboard},
                               {550, 61, "2026-12-19", ControlMode::joystick},
                               {40, 5, "2026-12-18", ControlMode::keyboard_easy}},
                              {1, 3}),
            " #  SCORE   TIME  DATE        CONTROLS   REPLAY\n"
            " 1   1230   2:03  2026-12-20  keys       yes\n"
            " 2    550   1:01  2026-12-19  joystick\n"
            " 3     40   0:05  2026-12-18  easy keys  yes\n");
}

TEST(ScoresPlace, FollowsTheBaseDirectoryRules) {
  // The first argument is the data directory asked for and the second the home directory; the
  // first wins when it is an absolute path.
  EXPECT_EQ(scores_directory("/x/data", "/home/p"), "/x/data/slope");
  EXPECT_EQ(scores_directory(nullptr, "/home/p"), "/home/p/.local/share/slope");
  // A relative data directory is passed over as if it were not set, so the table does not move
  // with the directory the game is started from.
  EXPECT_EQ(scores_directory("data", "/home/p"), "/home/p/.local/share/slope");
  // With neither there is no place at all. The empty path is what NoPlaceForTheTableIsAWarning
  // hands to the keeper.
  EXPECT_EQ(scores_directory(nullptr, nullptr), "");
}

TEST(ScoresDate, IsTheLocalDate) {
  // 2024-01-01 00:30 UTC is still the last day of 2023 an hour west of Greenwich.
  const char* const saved = std::getenv("TZ");
  // The value is copied before setenv runs, because the pointer from getenv may no longer hold the
  // old text afterwards.
  const std::string saved_tz = saved ? saved : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(local_date(1704069000), "2024-01-01");
  ::setenv("TZ", "<-01>1", 1);
  ::tzset();
  // In this form of TZ the name stands in angle brackets and a positive offset lies west of
  // Greenwich, so the clock there reads 23:30 on the day before.
  EXPECT_EQ(local_date(1704069000), "2023-12-31");
  // Unset and empty are not the same for TZ: empty means UTC, unset means the system's own zone.
  // So a variable that was not there is removed again, and later tests in this process see the
  // zone they started with.
  if (saved) {
    ::setenv("TZ", saved_tz.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

// A data directory of its own for each test.
class ScoresFile : public testing::Test {
 protected:
  // A test may take its rights to the folders away: given back, for the folder to be removed.
  void TearDown() override {
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    if (fs::exists(dir_)) fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
  }
  static std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void put(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  ScoreTable table_on_disk() const {
    auto table = parse_scores(slurp(dir_ / "scores"));
    EXPECT_TRUE(table) << table.error();
    return table ? table.value() : ScoreTable{};
  }
  TempFolder temp_{"slope-scores"};
  fs::path root_ = temp_.path();
  fs::path dir_ = root_ / "slope";
};

TEST_F(ScoresFile, GamesAreKeptFromOneSessionToTheNext) {
  {
    // The first keeper is gone before the second is made, so what the second knows of the earlier
    // games can come just from the file.
    ScoreKeeper first(dir_);
    EXPECT_EQ(first.add(game(550)), 1);
    EXPECT_EQ(first.add(game(90)), 2);
    EXPECT_TRUE(first.take_warnings().empty());
    EXPECT_EQ(session_line(first.session()),
              "Best this session 550, 1st of your ten best; all-time best 550");
  }
  ScoreKeeper second(dir_);
  EXPECT_EQ(second.add(game(1230, 123, ControlMode::joystick)), 1);
  // Behind 1230 from this session and 550 from the one before, ahead of 90: third place counts
  // both sessions' games.
  EXPECT_EQ(second.add(game(300)), 3);
  EXPECT_EQ(session_line(second.session()),
            "Best this session 1230, 1st of your ten best; all-time best 1230");
  const auto read = second.read();
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(scores_of(read.value()), (std::vector<int>{1230, 550, 300, 90}));
  EXPECT_EQ(read.value()[0].controls, ControlMode::joystick);
  // The new table is written under this name and then renamed over the old one, so a game that was
  // kept leaves nothing here.
  EXPECT_FALSE(fs::exists(dir_ / "scores.tmp"));
}

// The fsync and the rename that put the new table in place, each failing as on a failing disk:
// one warning, the old table as it was, no temporary left behind, and the session told so.
TEST_F(ScoresFile, AFailingSyncOrRenameKeepsTheOldTable) {
  for (const FileCall call : {FileCall::fsync, FileCall::rename}) {
    SCOPED_TRACE(call == FileCall::fsync ? "fsync" : "rename");
    // Each round starts without a folder, so the second call is not tested against what the first
    // one left.
    fs::remove_all(dir_);
    ScoreKeeper(dir_).add(game(550));
    const std::string before = slurp(dir_ / "scores");
    ScoreKeeper keeper(dir_);
    {
      // The failure lasts as long as this object, so the inner block ends it before the files are
      // looked at.
      const FailingFileCall failing(call);
      EXPECT_EQ(keeper.add(game(1230)), std::nullopt);
    }
    EXPECT_EQ(keeper.take_warnings(),
              std::vector<std::string>{"cannot keep the best scores in " + dir_.string() +
                                       ": Input/output error"});
    EXPECT_EQ(slurp(dir_ / "scores"), before);
    EXPECT_FALSE(fs::exists(dir_ / "scores.tmp"));
    // No all-time best is named although the table still holds 550: this is the line for a session
    // whose best game could not be written.
    EXPECT_EQ(session_line(keeper.session()),
              "Best this session 1230; the best scores could not be kept");
  }
}

// A game that could not be kept, whether the lock could not be taken or the new table could not
// be put in place, has no place in the ten best, also once later games are kept; a later, lower
// game does not lend it its rank, and a higher one takes the session's best.
TEST_F(ScoresFile, AGameThatCouldNotBeKeptHasNoRankAndTheNextGamesAreKept) {
  for (const bool lock_fails : {true, false}) {
    SCOPED_TRACE(lock_fails ? "the lock cannot be taken" : "the rename fails");
    fs::remove_all(dir_);
    ScoreKeeper keeper(dir_);
    EXPECT_EQ(keeper.add(game(300)), 1);
    {
      // Optional, because just one of the two rounds makes a file call fail; in the other it stays
      // empty. Either way it ends with the block.
      std::optional<FailingFileCall> failing;
      if (lock_fails) {
        // A folder under the lock's name cannot be opened as a lock file, which gives a lock that
        // fails without help from the keeper.
        fs::remove(dir_ / "scores.lock");
        fs::create_directory(dir_ / "scores.lock");
      } else {
        failing.emplace(FileCall::rename);
      }
      EXPECT_EQ(keeper.add(game(500)), std::nullopt);
      // Takes away the folder, or in the other round the lock file itself; the next game kept
      // makes a new one.
      fs::remove(dir_ / "scores.lock");
    }
    EXPECT_EQ(session_line(keeper.session()),
              "Best this session 500; the best scores could not be kept");
    // Second behind 300. The 500 is in no table, so it takes up no place, and it is still the
    // session's best: the line must not give it this game's rank of 2.
    EXPECT_EQ(keeper.add(game(100)), 2);
    EXPECT_EQ(session_line(keeper.session()),
              "Best this session 500, not in your ten best; all-time best 300");
    // Now the session's best is a game that was kept, so the line has a rank again and 700 is the
    // all-time best too.
    EXPECT_EQ(keeper.add(game(700)), 1);
    EXPECT_EQ(session_line(keeper.session()),
              "Best this session 700, 1st of your ten best; all-time best 700");
    EXPECT_EQ(scores_of(table_on_disk()), (std::vector<int>{700, 300, 100}));
    // One warning for the game that was lost, and none from the games kept around it.
    EXPECT_EQ(keeper.take_warnings().size(), 1u);
  }
}

// Of two games of the session's best score, the first keeps the rank it was given.
TEST_F(ScoresFile, TheFirstOfTwoEqualBestGamesKeepsItsRank) {
  ScoreKeeper keeper(dir_);
  EXPECT_EQ(keeper.add(game(550)), 1);
  // Second in the table, below its equal. The session's line must still say 1st, so an equal score
  // does not replace the session's best.
  EXPECT_EQ(keeper.add(game(550)), 2);
  EXPECT_EQ(session_line(keeper.session()),
            "Best this session 550, 1st of your ten best; all-time best 550");
}

TEST_F(ScoresFile, AGameOutsideTheTenLeavesTheFileAlone) {
  ScoreKeeper keeper(dir_);
  // Ten games from 100 to 1000 fill the table, so 50 has no place left to take.
  for (int score = 100; score <= 1000; score += 100) keeper.add(game(score));
  const std::string before = slurp(dir_ / "scores");
  // The word struct is needed here, since stat is also the name of the function called below.
  struct stat was {};
  ASSERT_EQ(::stat((dir_ / "scores").c_str(), &was), 0);
  EXPECT_EQ(keeper.add(game(50)), std::nullopt);
  EXPECT_EQ(slurp(dir_ / "scores"), before);
  struct stat is {};
  ASSERT_EQ(::stat((dir_ / "scores").c_str(), &is), 0);
  // Comparing the text is not enough, as writing the same table again gives the same bytes. A
  // table put in place by rename would be a new file with another inode number.
  EXPECT_EQ(is.st_ino, was.st_ino) << "the table was written again";
  EXPECT_TRUE(keeper.take_warnings().empty());
  // The session's best was a game that made the ten, and its rank was that of its day.
  EXPECT_EQ(session_line(keeper.session()),
            "Best this session 1000, 1st of your ten best; all-time best 1000");
  // A new session that has just the 50 to show has no rank, but it still learns the all-time best
  // from the table it did not change.
  ScoreKeeper later(dir_);
  later.add(game(50));
  EXPECT_EQ(session_line(later.session()),
            "Best this session 50, not in your ten best; all-time best 1000");
}

// Both children wait at a closed pipe, then add a game each; each write is slowed (through the
// file calls) so that, without the lock, the second to rename would throw out the first one's
// game.
TEST_F(ScoresFile, TwoGamesEndingAtOnceAreBothKept) {
  ScoreKeeper(dir_).add(game(10));
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (const int score : {700, 800}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(gate[1]);
      char byte = 0;
      (void)!::read(gate[0], &byte, 1);  // returns when the parent closes its end
      platform::system::FileCalls slow;
      slow.write = [](int fd, const void* bytes, std::size_t size) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return ::write(fd, bytes, size);
      };
      const ReplacedFileCalls replaced(slow);
      ScoreKeeper keeper(dir_);
      const auto rank = keeper.add(game(score));
      ::_exit(rank && keeper.take_warnings().empty() ? 0 : 1);
    }
    children.push_back(child);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(scores_of(table_on_disk()), (std::vector<int>{800, 700, 10}));
}

// Where the child that writes half the new table tells the test so.
int g_halfway = -1;

TEST_F(ScoresFile, AKillDuringTheWriteLeavesTheOldTable) {
  ScoreKeeper(dir_).add(game(550));
  ScoreKeeper(dir_).add(game(90));
  const std::string before = slurp(dir_ / "scores");
  int told[2];
  ASSERT_EQ(::pipe(told), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    g_halfway = told[1];
    platform::system::FileCalls halfway;
    halfway.write = [](int fd, const void* bytes, std::size_t size) -> ssize_t {
      (void)!::write(fd, bytes, size / 2);
      (void)!::write(g_halfway, "w", 1);
      while (true) ::pause();
    };
    const ReplacedFileCalls replaced(halfway);
    ScoreKeeper(dir_).add(game(1230));
    ::_exit(3);
  }
  // Only the child holds the write end: a child that ends without writing ends the read.
  ::close(told[1]);
  char byte = 0;
  ASSERT_EQ(::read(told[0], &byte, 1), 1);  // the child is halfway through the new table
  ::close(told[0]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(slurp(dir_ / "scores"), before);
  const std::string half = slurp(dir_ / "scores.tmp");
  EXPECT_FALSE(half.empty());
  EXPECT_FALSE(parse_scores(half)) << "the write was not cut short: " << half;
  // The dead writer's lock went with it; the next game gets in and the half-written file goes.
  ScoreKeeper next(dir_);
  EXPECT_EQ(next.add(game(300)), 2);
  EXPECT_TRUE(next.take_warnings().empty());
  EXPECT_EQ(scores_of(table_on_disk()), (std::vector<int>{550, 300, 90}));
  EXPECT_FALSE(fs::exists(dir_ / "scores.tmp"));
}

TEST_F(ScoresFile, ATableThatCannotBeUsedIsMovedAsideOnce) {
  struct Case {
    std::string_view name;
    std::string_view text;  // empty: a folder stands where the file should be
    std::string_view why;
  };
  const std::vector<Case> cases = {
      {"garbage", "<html>not a table</html>\n", "line 1: no version line"},
      {"cut short", "slope-scores 1\n550 61 2026-12-19 joyst", "line 2 is cut short"},
      {"a folder", "", "not a table of best scores (Is a directory)"},
      // Seen for what they are before a byte is read: the pipe would hold the game for good.
      {"a pipe", "pipe", "not a table of best scores (not a regular file)"},
      {"a link to /dev/zero", "zero", "not a table of best scores (not a regular file)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    const fs::path file = dir_ / "scores";
    if (c.text.empty()) {
      fs::create_directories(file);
      put(file / "inside", "kept");
    } else if (c.text == "pipe") {
      fs::create_directories(dir_);
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else if (c.text == "zero") {
      fs::create_directories(dir_);
      fs::create_symlink("/dev/zero", file);
    } else {
      put(file, c.text);
    }
    ScoreKeeper keeper(dir_);
    EXPECT_EQ(keeper.add(game(550)), 1);
    EXPECT_EQ(keeper.add(game(90)), 2);
    const auto warnings = keeper.take_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(file.string()), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(c.why), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("moved aside to " + file.string() + ".bad"), std::string::npos)
        << warnings[0];
    if (c.text.empty()) {
      EXPECT_EQ(slurp(dir_ / "scores.bad" / "inside"), "kept");
    } else if (c.text == "pipe") {
      EXPECT_TRUE(fs::is_fifo(dir_ / "scores.bad"));
    } else if (c.text == "zero") {
      EXPECT_EQ(fs::read_symlink(dir_ / "scores.bad"), "/dev/zero");
    } else {
      EXPECT_EQ(slurp(dir_ / "scores.bad"), c.text);
    }
    EXPECT_EQ(scores_of(table_on_disk()), (std::vector<int>{550, 90}));
  }
}

// A link at the table's name to a file not there yet is a table yet to be written, not something
// else to set aside: none is kept so far, and the first game is kept without a word.
TEST_F(ScoresFile, ALinkToATableYetToBeWrittenIsNoTableYet) {
  fs::create_directories(dir_);
  fs::create_symlink("kept-elsewhere", dir_ / "scores");
  ScoreKeeper keeper(dir_);
  const auto read = keeper.read();
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read.value().empty());
  EXPECT_EQ(keeper.add(game(550)), 1);
  EXPECT_EQ(keeper.take_warnings(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "scores.bad")));
  EXPECT_EQ(scores_of(table_on_disk()), (std::vector<int>{550}));
}

// A table a newer program wrote is its own: no game is kept in it, said once, and it stays byte
// for byte as it was, neither moved nor written over; it is shown as far as this program reads
// it, and nothing of it is set aside. One this program cannot read at all is said so.
TEST_F(ScoresFile, ANewerTableIsShownAndNeverChanged) {
  const std::string newer =
      "slope-scores 3\n1230 123 2026-12-20 keyboard replay-AbCdEf.demo laps=3\n"
      "550 61 2026-12-19 joystick\n";
  put(dir_ / "scores", newer);
  put(dir_ / "replay-AbCdEf.demo", "a run of a newer program");
  struct stat was {};
  ASSERT_EQ(::stat((dir_ / "scores").c_str(), &was), 0);
  ScoreKeeper keeper(dir_);
  // Nothing of it is set aside, not even what does not play back: no lock is even taken.
  const auto checked = keeper.read_checked(
      1 << 20, [](const KeptGame&) -> Result<void> { return Failure{"a newer run"}; });
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_FALSE(checked.value()[0].replay);
  EXPECT_TRUE(keeper.take_warnings().empty());
  EXPECT_FALSE(fs::exists(dir_ / "scores.lock"));
  EXPECT_EQ(keeper.add(game(2000), "a session"), std::nullopt);
  EXPECT_EQ(keeper.add(game(3000), "another session"), std::nullopt);
  EXPECT_EQ(keeper.take_warnings(),
            std::vector<std::string>{"this game could not be kept: a newer Slope owns the table "
                                     "of best scores, " +
                                     (dir_ / "scores").string() + " (version 3)"});
  EXPECT_EQ(session_line(keeper.session()),
            "Best this session 3000; the best scores could not be kept");
  const auto read = keeper.read();
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(scores_of(read.value()), (std::vector<int>{1230, 550}));
  EXPECT_EQ(read.value()[0].replay, "replay-AbCdEf.demo");
  struct stat is {};
  ASSERT_EQ(::stat((dir_ / "scores").c_str(), &is), 0);
  EXPECT_EQ(is.st_ino, was.st_ino) << "the table was replaced";
  EXPECT_EQ(slurp(dir_ / "scores"), newer);
  EXPECT_EQ(slurp(dir_ / "replay-AbCdEf.demo"), "a run of a newer program");
  std::vector<std::string> names;
  for (const auto& file : fs::directory_iterator(dir_)) {
    names.push_back(file.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"replay-AbCdEf.demo", "scores", "scores.lock"}));

  put(dir_ / "scores", "slope-scores 3\nof another shape\n");
  const auto unread = ScoreKeeper(dir_).read();
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error(), (dir_ / "scores").string() +
                                " is a table of a newer Slope (version 3), which this one cannot "
                                "read (line 2: expected score, seconds, date, controls and a "
                                "replay's name)");
  EXPECT_EQ(ScoreKeeper(dir_).add(game(10)), std::nullopt);
  EXPECT_EQ(slurp(dir_ / "scores"), "slope-scores 3\nof another shape\n");
}

TEST_F(ScoresFile, EachFileChangedIsToldOnceItIsInPlace) {
  std::vector<std::string> told;
  // Makes a keeper whose hook notes the name of each changed file with its contents at that
  // moment. Reading the file inside the hook is what shows that the call comes after the change
  // and not before it.
  const auto keeper_told = [&] {
    return ScoreKeeper(dir_, {.changed = [&](const fs::path& path) {
                         // Told once the file is as it stays: whole, or gone.
                         told.push_back(path.filename().string() + ":" +
                                        (fs::exists(path) ? slurp(path) : "gone"));
                       }});
  };
  put(dir_ / "scores", "not a table\n");
  keeper_told().add(game(550));
  const std::string table = format_scores(table_on_disk());
  // Three calls for one game: the bad table under its new name, the old name now empty, then the
  // new table. A listener that follows them in order ends with the same files as the folder.
  EXPECT_EQ(told, (std::vector<std::string>{"scores.bad:not a table\n", "scores:gone",
                                            "scores:" + table}));
  // A game outside the ten writes nothing.
  told.clear();
  auto keeper = keeper_told();
  // Nine games of 600 and the 550 from before make ten, so the 10 that follows stays outside.
  for (int n = 0; n < 9; ++n) keeper.add(game(600));
  told.clear();
  keeper.add(game(10));
  EXPECT_TRUE(told.empty());
}

// A table that could not be read may be a good one: the error is told, and the table is left
// where it is. Reading /proc/self/mem from its start fails with EIO, as a failing disk does.
TEST_F(ScoresFile, ATableThatCannotBeReadIsLeftAlone) {
  fs::create_directories(dir_);
  const fs::path file = dir_ / "scores";
  // The kernel shows this as a regular file, so it gets past the check that turns away pipes and
  // devices, and the failure comes from the read itself.
  fs::create_symlink("/proc/self/mem", file);
  ScoreKeeper keeper(dir_);
  // The game is given up and not kept in a new table, because writing one would replace games that
  // may be readable again later.
  EXPECT_EQ(keeper.add(game(550)), std::nullopt);
  const auto warnings = keeper.take_warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(file.string() + " cannot be read (Input/output error)"),
            std::string::npos)
      << warnings[0];
  EXPECT_EQ(warnings[0].find("moved aside"), std::string::npos) << warnings[0];
  // The link is still under the table's own name, so it was neither moved nor written over.
  EXPECT_EQ(fs::read_symlink(file), "/proc/self/mem");
  EXPECT_FALSE(fs::exists(dir_ / "scores.bad"));
  EXPECT_FALSE(keeper.read()) << "--scores says so too";
}

TEST_F(ScoresFile, ATableMovedAsideBeforeIsNotWrittenOver) {
  put(dir_ / "scores", "first bad table\n");
  ScoreKeeper(dir_).add(game(550));
  put(dir_ / "scores", "second bad table\n");
  ScoreKeeper second(dir_);
  // First place, because the second bad table had replaced the one with 550 on disk, and the
  // keeper starts again from an empty one.
  EXPECT_EQ(second.add(game(90)), 1);
  const auto warnings = second.take_warnings();
  ASSERT_EQ(warnings.size(), 1u);
  // The name scores.bad is taken by the first bad table, so the next free one has a number,
  // starting at 2.
  EXPECT_NE(warnings[0].find("moved aside to " + (dir_ / "scores.bad.2").string()),
            std::string::npos)
      << warnings[0];
  EXPECT_EQ(slurp(dir_ / "scores.bad"), "first bad table\n");
  EXPECT_EQ(slurp(dir_ / "scores.bad.2"), "second bad table\n");
  EXPECT_EQ(scores_of(table_on_disk()), (std::vector<int>{90}));
}

TEST_F(ScoresFile, TheSessionEndsWithItsWarningsThenItsLine) {
  // Gives back what went to the error stream, a bar, what went to the output, and a bar. So text
  // that starts with a bar means there were no warnings.
  const auto reported = [](ScoreKeeper& keeper) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    report_session(keeper, out, err);
    std::string text;
    for (std::FILE* file : {err, out}) {
      // Going back to the start is also what makes it allowed to read from a stream that was just
      // written to.
      std::rewind(file);
      int c = 0;
      while ((c = std::fgetc(file)) != EOF) text.push_back(static_cast<char>(c));
      text += "|";
      std::fclose(file);
    }
    return text;
  };
  ScoreKeeper quiet(dir_);
  EXPECT_EQ(reported(quiet), "||");  // no game ended: nothing to say
  // The table is written after the keeper was made, and the 2nd place below shows that adding a
  // game reads the file at that moment.
  put(dir_ / "scores", "slope-scores 1\n1230 123 2026-12-20 keyboard\n");
  quiet.add(game(550));
  quiet.add(game(90));
  EXPECT_EQ(reported(quiet), "|Best this session 550, 2nd of your ten best; all-time best 1230\n|");

  put(root_ / "data", "a file");
  // A plain file stands where a folder of the path should be, so the data directory cannot be
  // made, whoever runs the test.
  ScoreKeeper blocked(root_ / "data" / "slope");
  blocked.add(game(40));
  blocked.add(game(70));
  EXPECT_EQ(reported(blocked), "slope: cannot keep the best scores in " +
                                   (root_ / "data" / "slope").string() +
                                   ": Not a directory\n|"
                                   "Best this session 70; the best scores could not be kept\n|");
  // The first report took the warning away, so it is not said twice. The session's line is worked
  // out from the scores and comes again.
  EXPECT_EQ(reported(blocked), "|Best this session 70; the best scores could not be kept\n|");
}

TEST_F(ScoresFile, APathThroughAFileIsOneWarningAndPlayGoesOn) {
  put(root_ / "data", "a file where a folder should be");
  ScoreKeeper keeper(root_ / "data" / "slope");
  EXPECT_EQ(keeper.add(game(550)), std::nullopt);
  EXPECT_EQ(keeper.add(game(900)), std::nullopt);
  const auto warnings = keeper.take_warnings();
  // Two games failed for the same reason, and the player is told once and not after each game.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "cannot keep the best scores in " + (root_ / "data" / "slope").string() +
                             ": Not a directory");
  // The session's best goes up to 900 although neither game was kept: it is counted in memory,
  // apart from the table.
  EXPECT_EQ(session_line(keeper.session()),
            "Best this session 900; the best scores could not be kept");
  EXPECT_EQ(slurp(root_ / "data"), "a file where a folder should be");
}

// Root writes through any mode, so the child gives up root for nobody before it tries.
TEST_F(ScoresFile, AReadOnlyDataDirectoryIsOneWarningAndTheTableStays) {
  ScoreKeeper(dir_).add(game(550));
  const std::string before = slurp(dir_ / "scores");
  // Read and search rights stay, so the table can still be read and the failure comes from writing
  // beside it.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  // mkdtemp makes a folder that its owner alone can enter. A child that has become another user
  // must be able to pass through it, or it would fail for a reason this test is not about.
  fs::permissions(root_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user is no longer root, the process may not change its group.
    // An exit of 2 tells this failure apart from a game that was kept, which exits with 1.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    ScoreKeeper keeper(dir_);
    // The second game is tried just when the first has no rank, which is what should happen, so
    // both normally run and the single warning covers two failures.
    const bool kept = keeper.add(game(1230)) || keeper.add(game(900));
    std::string said;
    // The child's memory is its own after the fork, so its warnings and its line go to the parent
    // as text through the pipe.
    for (const auto& warning : keeper.take_warnings()) said += warning + "\n";
    said += session_line(keeper.session()).value_or("no line");
    (void)!::write(report[1], said.data(), said.size());
    ::_exit(kept ? 1 : 0);
  }
  ::close(report[1]);
  // The parent has closed its write end by now, so the loop below ends when the child exits. All
  // of the text is read before waitpid.
  std::string said;
  char buffer[512];
  ssize_t got = 0;
  while ((got = ::read(report[0], buffer, sizeof buffer)) > 0) said.append(buffer, got);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a game was kept in a read-only folder";
  // One warning and then the line: the second failure added no text, and the best is the 1230 and
  // not the later 900.
  EXPECT_EQ(said, "cannot keep the best scores in " + dir_.string() +
                      ": Permission denied\n"
                      "Best this session 1230; the best scores could not be kept");
  EXPECT_EQ(slurp(dir_ / "scores"), before);
}

TEST_F(ScoresFile, NoPlaceForTheTableIsAWarning) {
  // The empty path is what scores_directory gives when there is neither a data directory nor a
  // home. The warning names the variable to set.
  ScoreKeeper keeper{fs::path{}};
  EXPECT_EQ(keeper.add(game(550)), std::nullopt);
  const auto warnings = keeper.take_warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("HOME"), std::string::npos);
}

TEST_F(ScoresFile, PrintingTheTableChangesNothing) {
  const auto printed = [&](std::string& out, std::string& err) {
    std::FILE* o = std::tmpfile();
    std::FILE* e = std::tmpfile();
    const int status = print_scores(dir_, o, e);
    for (auto [file, text] : {std::pair{o, &out}, std::pair{e, &err}}) {
      std::rewind(file);
      text->clear();
      int c = 0;
      while ((c = std::fgetc(file)) != EOF) text->push_back(static_cast<char>(c));
      std::fclose(file);
    }
    return status;
  };
  std::string out, err;
  EXPECT_EQ(printed(out, err), 0);
  EXPECT_EQ(out,
            "No games kept yet: the ten best will be kept in " + (dir_ / "scores").string() + "\n");
  EXPECT_EQ(err, "");
  EXPECT_FALSE(fs::exists(dir_));

  put(dir_ / "scores", "slope-scores 1\n1230 123 2026-12-20 keyboard\n");
  EXPECT_EQ(printed(out, err), 0);
  EXPECT_EQ(out, "The ten best games, from " + (dir_ / "scores").string() +
                     "\n\n #  SCORE   TIME  DATE        CONTROLS\n"
                     " 1   1230   2:03  2026-12-20  keys\n");

  // Buffered whole, or a line at a time as on a terminal, where the last flush finds nothing
  // left to write and only the stream's error tells.
  for (const int buffering : {_IOFBF, _IOLBF}) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, buffering, BUFSIZ);
    std::FILE* said = std::tmpfile();
    EXPECT_EQ(print_scores(dir_, full, said), 1) << buffering;
    std::fclose(full);
    std::rewind(said);
    std::string words;
    for (int c = 0; (c = std::fgetc(said)) != EOF;) words.push_back(static_cast<char>(c));
    std::fclose(said);
    EXPECT_EQ(words, "slope: cannot write on standard output\n") << buffering;
  }

  put(dir_ / "scores", "garbage\n");
  EXPECT_EQ(printed(out, err), 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "slope: " + (dir_ / "scores").string() +
                     " is not a table of best scores (line 1: no version line)\n");
  EXPECT_EQ(slurp(dir_ / "scores"), "garbage\n");
  EXPECT_FALSE(fs::exists(dir_ / "scores.bad"));
}

// Holds the table's lock from another open file, as another program holding it would.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& directory)
      : fd_(::open((directory / "scores.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~HeldLock() { ::close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

// A lock another program holds all the while is a game not kept after a bounded wait, said once
// in one line, and play goes on; readers never wait for it, and what one would set aside waits
// for a later look. Once the lock is free, the next game gets in.
TEST_F(ScoresFile, AHeldLockIsAGameNotKeptAndReadersDoNotWait) {
  ScoreKeeper(dir_).add(game(550), "a replay that will not play back");
  const std::string before = slurp(dir_ / "scores");
  ScoreKeeper keeper(dir_);
  {
    const HeldLock held(dir_);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(keeper.add(game(700)), std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - started, ScoreStore::kLockWait);
    EXPECT_EQ(keeper.add(game(800)), std::nullopt);
    EXPECT_EQ(keeper.take_warnings(),
              std::vector<std::string>{"this game could not be kept: the table of best scores, " +
                                       (dir_ / "scores").string() +
                                       ", is busy (another program has held it for 2 seconds)"});
    EXPECT_EQ(slurp(dir_ / "scores"), before);

    const auto read_at = std::chrono::steady_clock::now();
    ScoreKeeper reader(dir_);
    const auto read = reader.read();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(scores_of(read.value()), (std::vector<int>{550}));
    const auto checked = reader.read_checked(1 << 20, [](const KeptGame&) -> Result<void> {
      return Failure{"it ends on another game"};
    });
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_LT(std::chrono::steady_clock::now() - read_at, ScoreStore::kLockWait / 2)
        << "a reader waited for the lock";
    const auto warnings = reader.take_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0],
                ::testing::EndsWith("does not play back: it ends on another game; it could not be "
                                    "set aside: the table is busy"));
  }
  EXPECT_EQ(keeper.add(game(900)), 1);
  EXPECT_EQ(scores_of(table_on_disk()), (std::vector<int>{900, 550}));
}

// Reading makes nothing in the folder: not the lock's file, not the folder itself.
TEST_F(ScoresFile, ReadingTheTableMakesNoFile) {
  put(dir_ / "scores", "slope-scores 1\n1230 123 2026-12-20 keyboard\n");
  ScoreKeeper reader(dir_);
  ASSERT_TRUE(reader.read());
  ASSERT_TRUE(reader.read_kept(1 << 20));
  ASSERT_TRUE(reader.read_checked(1 << 20, [](const KeptGame&) { return Result<void>{}; }));
  EXPECT_FALSE(fs::exists(dir_ / "scores.lock"));
  std::vector<std::string> names;
  for (const auto& file : fs::directory_iterator(dir_)) names.push_back(file.path().string());
  EXPECT_EQ(names, std::vector<std::string>{(dir_ / "scores").string()});
}

// A limit on descriptors (ulimit -n) that leaves too few for keeping a game is said before play;
// one that leaves enough keeps them aside, so that what opens them all later (a sound library)
// still leaves the game kept.
TEST_F(ScoresFile, TheDescriptorsAGameNeedsAreKeptFromBeforePlay) {
  EXPECT_EXIT(
      {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 64;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(9);
        // Every free descriptor but three taken, as the terminal and the sound card would.
        std::vector<int> taken;
        for (int fd = 0; fd >= 0;) {
          fd = ::open("/dev/null", O_RDONLY);
          if (fd >= 0) taken.push_back(fd);
        }
        for (int i = 0; i < 3 && !taken.empty(); ++i) {
          ::close(taken.back());
          taken.pop_back();
        }
        ScoreKeeper few(dir_);
        const auto prepared = few.prepare();
        if (prepared ||
            prepared.error() != "ulimit -n " + std::to_string(limit.rlim_cur) +
                                    " leaves too few file descriptors to keep the best scores") {
          std::_Exit(10);
        }
        ::close(taken.back());
        taken.pop_back();
        ScoreKeeper enough(dir_);
        if (!enough.prepare()) std::_Exit(11);
        // Whatever opens files now takes every one left.
        for (int fd = 0; fd >= 0;) fd = ::open("/dev/null", O_RDONLY);
        std::_Exit(enough.add(game(550), "its replay") == 1 && enough.take_warnings().empty() ? 0
                                                                                              : 12);
      },
      ::testing::ExitedWithCode(0), "");
  const auto table = table_on_disk();
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(slurp(dir_ / table[0].replay), "its replay");
}

// A second store, in memory, as a browser's storage would keep the scores: the keeper works the
// same over it, its lock held by another included.
class MemoryStore final : public ScoreStore {
 public:
  std::map<std::string, std::string> files;  // "scores" and the replays, by name
  bool locked = false;                       // held by another
  int replays_made = 0;

  std::string place() const override { return "memory"; }
  std::string table_name() const override { return "memory:scores"; }
  std::string replay_name(const std::string& name) const override { return "memory:" + name; }
  Result<std::string, StoreFault> table() const override { return read("scores"); }
  Result<std::string, StoreFault> replay(const std::string& name, std::size_t) const override {
    return read(name);
  }
  Result<std::unique_ptr<ScoreChange>, ChangeFault> change(std::chrono::milliseconds) override {
    if (locked) return Failure<ChangeFault>{{true, {}}};
    return std::unique_ptr<ScoreChange>(std::make_unique<Change>(*this));
  }

 private:
  Result<std::string, StoreFault> read(const std::string& name) const {
    const auto found = files.find(name);
    if (found == files.end()) return Failure<StoreFault>{{StoreFault::Kind::missing, "none"}};
    return found->second;
  }
  class Change final : public ScoreChange {
   public:
    explicit Change(MemoryStore& store) : store_(store) { store_.locked = true; }
    ~Change() override { store_.locked = false; }
    Result<std::string, StoreFault> table() const override { return store_.read("scores"); }
    Result<void> write_table(std::string_view text) override {
      store_.files["scores"] = std::string(text);
      return {};
    }
    Result<std::string> write_replay(std::string_view text) override {
      const std::string name = "replay-mem" + std::to_string(100 + ++store_.replays_made) + ".demo";
      store_.files[name] = std::string(text);
      return name;
    }
    std::vector<std::string> replays() const override {
      std::vector<std::string> names;
      for (const auto& [name, text] : store_.files) {
        if (is_replay_name(name)) names.push_back(name);
      }
      return names;
    }
    void remove_replay(const std::string& name) override { store_.files.erase(name); }
    Result<std::optional<std::string>> set_table_aside() override { return aside("scores"); }
    Result<std::optional<std::string>> set_replay_aside(const std::string& name) override {
      return aside(name);
    }

   private:
    Result<std::optional<std::string>> aside(const std::string& name) {
      const auto found = store_.files.find(name);
      if (found == store_.files.end()) return std::optional<std::string>{};
      store_.files[name + ".bad"] = found->second;
      store_.files.erase(name);
      return std::optional<std::string>{"memory:" + name + ".bad"};
    }
    MemoryStore& store_;
  };
};

TEST(ScoresStore, AKeeperOverAnotherStoreKeepsAndReadsTheSame) {
  auto owned = std::make_unique<MemoryStore>();
  MemoryStore& store = *owned;
  store.files["scores"] = "not a table\n";
  ScoreKeeper keeper(std::move(owned));
  EXPECT_EQ(keeper.add(game(500), "a session up to 500"), 1);
  EXPECT_EQ(keeper.add(game(700), "a session up to 700"), 1);
  EXPECT_EQ(store.files.at("scores.bad"), "not a table\n");
  const auto table = parse_scores(store.files.at("scores"));
  ASSERT_TRUE(table) << table.error();
  EXPECT_EQ(scores_of(table.value()), (std::vector<int>{700, 500}));
  EXPECT_EQ(store.files.at(table.value()[1].replay), "a session up to 500");
  store.locked = true;
  EXPECT_EQ(keeper.add(game(900)), std::nullopt);
  store.locked = false;
  EXPECT_EQ(keeper.take_warnings(),
            (std::vector<std::string>{
                "memory:scores is not a table of best scores (line 1: no version line); it is "
                "moved aside to memory:scores.bad",
                "this game could not be kept: the table of best scores, memory:scores, is busy "
                "(another program has held it for 2 seconds)"}));
  store.files[table.value()[0].replay] = "damaged";
  const auto checked = keeper.read_checked(1 << 20, [](const KeptGame& kept) -> Result<void> {
    if (*kept.replay == "a session up to " + std::to_string(kept.entry.score)) return {};
    return Failure{"it ends on another game"};
  });
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_FALSE(checked.value()[0].replay);
  EXPECT_TRUE(checked.value()[1].replay);
  EXPECT_EQ(keeper.take_warnings().size(), 1u);
  EXPECT_EQ(store.files.at(table.value()[0].replay + ".bad"), "damaged");
}

// The replays beside the table: the names of the files a game's replay is in.
class ReplaysFile : public ScoresFile {
 protected:
  std::vector<std::string> replay_files() const {
    std::vector<std::string> names;
    for (const auto& file : fs::directory_iterator(dir_)) {
      const std::string name = file.path().filename().string();
      // Just the start of the name is checked, so files that are set aside or are not replays at
      // all are listed too, and a test can see that they are still there.
      if (name.starts_with("replay-")) names.push_back(name);
    }
    // A folder is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  // What a replay holds in these tests: the score of its game, as the check below reads it.
  static std::string replay_of(int score) {
    return "a session up to a game of " + std::to_string(score);
  }
  static Result<void> plays_back(const KeptGame& game) {
    // Reads the replay without asking whether there is one, so it may be called just for a game
    // whose replay was loaded. The text holds the score, so a replay put under another game's name
    // does not pass.
    if (*game.replay == replay_of(game.entry.score)) return {};
    return Failure{"it ends on another game"};
  }
};

TEST_F(ReplaysFile, AGameInTheTenKeepsItsReplayAndOneThatDropsOutLosesIt) {
  ScoreKeeper keeper(dir_);
  EXPECT_EQ(keeper.add(game(500), replay_of(500)), 1);
  const auto table = table_on_disk();
  // Ends the test here if the game is missing, since the lines below use the first entry.
  ASSERT_EQ(table.size(), 1u);
  ASSERT_TRUE(is_replay_name(table[0].replay)) << table[0].replay;
  EXPECT_EQ(slurp(dir_ / table[0].replay), replay_of(500));
  EXPECT_TRUE(slurp(dir_ / "scores").starts_with("slope-scores 2\n"));
  // A game without a replay, as an older session kept it, sits beside games with one.
  EXPECT_EQ(keeper.add(game(450)), 2);
  // With 500 and 450 already there, the games from 100 to 800 fill the ten places. Then 900 pushes
  // out the 100, and 200 is left in last place.
  for (int score = 100; score <= 900; score += 100) keeper.add(game(score), replay_of(score));
  // 900 ... 100 and 500 twice and 450: the ten best, 100 and 200 out with their replays.
  const auto ten = table_on_disk();
  ASSERT_EQ(ten.size(), 10u);
  EXPECT_EQ(scores_of(ten), (std::vector<int>{900, 800, 700, 600, 500, 500, 450, 400, 300, 200}));
  std::vector<std::string> named;
  for (const auto& entry : ten) {
    if (!entry.replay.empty()) named.push_back(entry.replay);
  }
  std::sort(named.begin(), named.end());
  // Ten games less the 450, which was added without a replay.
  EXPECT_EQ(named.size(), 9u);
  // The same names on both sides: each replay in the table has its file, and the file of the game
  // that dropped out is gone.
  EXPECT_EQ(replay_files(), named);
  // A game outside the ten writes no replay.
  EXPECT_EQ(keeper.add(game(10), replay_of(10)), std::nullopt);
  EXPECT_EQ(replay_files(), named);
  EXPECT_TRUE(keeper.take_warnings().empty());

  const auto kept = keeper.read_kept(1 << 20);
  ASSERT_TRUE(kept) << kept.error();
  for (const auto& game : kept.value()) {
    // A replay comes back just for the entries that name one, so the 450 has none and that is not
    // an error.
    EXPECT_EQ(game.replay.has_value(), !game.entry.replay.empty()) << game.rank;
    if (game.replay) {
      EXPECT_EQ(*game.replay, replay_of(game.entry.score)) << game.rank;
    }
  }
}

// A replay's file that a killed session wrote but never named is removed with the next game kept;
// nothing else in the folder is.
TEST_F(ReplaysFile, FilesNoTableNamesAreRemovedAndNothingElseIs) {
  // Six letters between the dash and the ending, so this has the form of a real replay's name and
  // no table names it. The three files after it do not have that form, and the clean-up must leave
  // them.
  put(dir_ / "replay-Orphan.demo", "left by a session killed before it wrote the table");
  put(dir_ / "replay-notes.txt", "the player's own");
  put(dir_ / "replay-abc.demo", "not a name a replay is given");
  put(dir_ / "replay-Xy12zz.demo.bad", "set aside");
  ScoreKeeper keeper(dir_);
  keeper.add(game(300), replay_of(300));
  const auto table = table_on_disk();
  ASSERT_EQ(table.size(), 1u);
  std::vector<std::string> left = {"replay-Xy12zz.demo.bad", "replay-abc.demo", "replay-notes.txt",
                                   table[0].replay};
  // The new replay's name is chosen when it is written, so its place among the others is not known
  // before the sort.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(replay_files(), left);
}

TEST_F(ReplaysFile, ADamagedOrMissingReplayIsSetAsideOnceAndTheTableKeepsItsGame) {
  ScoreKeeper keeper(dir_);
  for (const int score : {300, 200, 100}) keeper.add(game(score), replay_of(score));
  auto table = table_on_disk();
  ASSERT_EQ(table.size(), 3u);
  // The 1st best game's replay is changed, the 3rd's is gone.
  put(dir_ / table[0].replay, replay_of(999));
  // The 2nd best game's replay is left as it is, so the check also shows that one bad replay does
  // not affect its neighbours.
  fs::remove(dir_ / table[2].replay);

  ScoreKeeper reader(dir_);
  // Each replay found is given to plays_back. One that fails is moved aside and its name taken out
  // of the table; one that is missing has just its name taken out.
  const auto checked = reader.read_checked(1 << 20, plays_back);
  ASSERT_TRUE(checked) << checked.error();
  ASSERT_EQ(checked->size(), 3u);
  EXPECT_FALSE(checked.value()[0].replay);
  EXPECT_TRUE(checked.value()[1].replay);
  EXPECT_FALSE(checked.value()[2].replay);
  const auto warnings = reader.take_warnings();
  ASSERT_EQ(warnings.size(), 2u);
  const std::string first = (dir_ / table[0].replay).string();
  EXPECT_EQ(warnings[0], "the replay of the 1st best game, " + first +
                             ", does not play back: it ends on another game; it is moved aside "
                             "to " +
                             first + ".bad");
  EXPECT_EQ(warnings[1], "the replay of the 3rd best game, " + (dir_ / table[2].replay).string() +
                             ", is missing");
  EXPECT_EQ(slurp(first + ".bad"), replay_of(999));
  // The games stay, without their replays; the one that plays back keeps its own.
  const auto after = table_on_disk();
  EXPECT_EQ(scores_of(after), (std::vector<int>{300, 200, 100}));
  // With the name gone from the table the replay is not looked for again, which is why the second
  // look below has nothing to say.
  EXPECT_EQ(after[0].replay, "");
  EXPECT_EQ(after[1].replay, table[1].replay);
  EXPECT_EQ(after[2].replay, "");
  // Said once: a second look finds nothing wrong.
  ScoreKeeper again(dir_);
  ASSERT_TRUE(again.read_checked(1 << 20, plays_back));
  EXPECT_TRUE(again.take_warnings().empty());
  // And the next game kept does not take the file set aside for an orphan.
  again.add(game(50), replay_of(50));
  // The name now ends in ".bad" and no longer has the form of a replay's name, so the clean-up
  // that goes with a kept game passes over it.
  EXPECT_TRUE(fs::exists(first + ".bad"));
}

// A page keeps a copy of each file of the folder: it is told of every replay written, removed and
// set aside, as of the table.
TEST_F(ReplaysFile, EachReplayWrittenRemovedOrSetAsideIsTold) {
  std::vector<std::string> told;
  const ScoreFileHooks hooks{
      .changed = [&](const fs::path& path) { told.push_back(path.filename().string()); }};
  ScoreKeeper keeper(dir_, hooks);
  keeper.add(game(500), replay_of(500));
  const std::string first = table_on_disk()[0].replay;
  // The replay is told before the table. So a table that names a replay is put in place after that
  // replay's file, and a stop between the two leaves a spare file and not a name without one.
  EXPECT_EQ(told, (std::vector<std::string>{first, "scores"}));
  told.clear();
  // Ten games from 510 to 600. The first nine join the 500 in the ten, and the last one pushes it
  // out.
  for (int score = 510; score < 610; score += 10) keeper.add(game(score), replay_of(score));
  // The tenth game after it pushes the 500 out of the ten, and its replay goes.
  EXPECT_EQ(std::count(told.begin(), told.end(), first), 1);
  EXPECT_FALSE(fs::exists(dir_ / first));
  told.clear();
  const std::string best = table_on_disk()[0].replay;
  put(dir_ / best, "damaged");
  ScoreKeeper reader(dir_, hooks);
  ASSERT_TRUE(reader.read_checked(1 << 20, plays_back));
  // First the file under its new name, then the old name that is now empty, then the table that no
  // longer names it: the same order as for a table moved aside.
  EXPECT_EQ(told, (std::vector<std::string>{best + ".bad", best, "scores"}));
}

int g_calls = 0;

// A replay that cannot be written whole, or whose game's table cannot be, leaves no file behind:
// the game is kept without it, or not at all, and the replays kept before stay. A replay written
// has a new file's usual permissions.
TEST_F(ReplaysFile, AReplayThatCannotBeKeptWholeLeavesNoFile) {
  platform::system::FileCalls first_sync_fails;
  first_sync_fails.fsync = [](int fd) {
    if (++g_calls > 1) return ::fsync(fd);
    errno = EIO;
    return -1;
  };
  platform::system::FileCalls first_write_fails;
  first_write_fails.write = [](int fd, const void* bytes, std::size_t size) -> ssize_t {
    if (++g_calls > 1) return ::write(fd, bytes, size);
    errno = ENOSPC;
    return -1;
  };
  struct Case {
    const char* what;
    platform::system::FileCalls calls;
    std::optional<int> rank;
    const char* said;
  };
  const Case cases[] = {
      {"its sync fails", first_sync_fails, 2, "replay of a game in DIR: Input/output error"},
      {"its write fails", first_write_fails, 2, "replay of a game in DIR: No space left on device"},
      {"the table's rename fails", failing(FileCall::rename), std::nullopt,
       "best scores in DIR: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    ScoreKeeper(dir_).add(game(500), replay_of(500));
    const auto before = replay_files();
    ASSERT_EQ(before.size(), 1u);
    ScoreKeeper keeper(dir_);
    g_calls = 0;
    {
      const ReplacedFileCalls replaced(c.calls);
      EXPECT_EQ(keeper.add(game(300), replay_of(300)), c.rank);
    }
    const auto warnings = keeper.take_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    std::string said = c.said;
    said.replace(said.find("DIR"), 3, dir_.string());
    EXPECT_THAT(warnings[0], ::testing::EndsWith(said));
    EXPECT_EQ(replay_files(), before);
    EXPECT_EQ(table_on_disk().size(), c.rank ? 2u : 1u);
  }
  for (const mode_t mask : {022, 077}) {
    fs::remove_all(dir_);
    const mode_t was = ::umask(mask);
    ScoreKeeper(dir_).add(game(100), replay_of(100));
    ::umask(was);
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / table_on_disk()[0].replay).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask) << "umask " << mask;
  }
}

// What stands where a replay should be but is none (a pipe, a folder, a device, a link that
// loops or leads nowhere) is set aside once, said as what it is, and the table keeps its game; a
// replay whose read fails (as on a failing disk) may be a good one, and is only said.
TEST_F(ReplaysFile, WhatIsNoReplayIsSetAsideOnceAndAFailedReadIsOnlySaid) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* said;  // after the replay's path
    bool set_aside;
  };
  const Case cases[] = {
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       ", is not a replay's file (not a regular file)", true},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); },
       ", is not a replay's file (Is a directory)", true},
      {"a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
       ", is not a replay's file (not a regular file)", true},
      {"a link that loops", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
       ", is not a replay's file (Too many levels of symbolic links)", true},
      {"a link to nothing", [](const fs::path& p) { fs::create_symlink("nowhere.demo", p); },
       ", is not a replay's file (a symbolic link to nothing)", true},
      {"gone", [](const fs::path&) {}, ", is missing", true},
      {"a read that fails", [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); },
       ", cannot be read (Input/output error)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    ScoreKeeper(dir_).add(game(300), replay_of(300));
    const std::string name = table_on_disk()[0].replay;
    const fs::path path = dir_ / name;
    fs::remove(path);
    c.make(path);
    for (int look = 1; look <= 2; ++look) {
      ScoreKeeper reader(dir_);
      const auto checked = reader.read_checked(1 << 20, plays_back);
      ASSERT_TRUE(checked) << checked.error();
      EXPECT_FALSE(checked.value()[0].replay);
      const auto warnings = reader.take_warnings();
      if (look == 2 && c.set_aside) {
        EXPECT_TRUE(warnings.empty()) << "said again: " << warnings[0];
        continue;
      }
      ASSERT_EQ(warnings.size(), 1u) << "look " << look;
      const std::string whose = "the replay of the 1st best game, " + path.string() + c.said;
      EXPECT_THAT(warnings[0], ::testing::StartsWith(whose)) << "look " << look;
      const bool moved = std::string(c.what) != "gone" && c.set_aside;
      EXPECT_EQ(warnings[0] == whose + "; it is moved aside to " + path.string() + ".bad", moved);
    }
    EXPECT_EQ(scores_of(table_on_disk()), (std::vector<int>{300}));
    EXPECT_EQ(table_on_disk()[0].replay, c.set_aside ? "" : name);
  }
}

// A session that changes the table while a replay is checked: one the table no longer names is
// left to that session, and nothing is said of it.
TEST_F(ReplaysFile, AReplayTheTableNoLongerNamesIsLeftAlone) {
  ScoreKeeper(dir_).add(game(100), replay_of(100));
  put(dir_ / table_on_disk()[0].replay, "damaged");
  ScoreKeeper reader(dir_);
  const auto checked = reader.read_checked(1 << 20, [this](const KeptGame& kept) {
    // Ten better games push it out of the table meanwhile.
    ScoreKeeper other(dir_);
    for (int score = 200; score <= 1100; score += 100) other.add(game(score), replay_of(score));
    return plays_back(kept);
  });
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_TRUE(reader.take_warnings().empty());
  EXPECT_EQ(table_on_disk().size(), 10u);
  EXPECT_EQ(table_on_disk().back().score, 200);
}

// A folder whose path leaves room for a replay's name but not for the name it would be set aside
// under: the look for a free name ends, and one line says so; the same for the table.
TEST_F(ReplaysFile, NoRoomForTheSetAsideNameEndsTheLook) {
  const auto folder_of_length = [this](std::size_t length) {
    fs::path folder = root_;
    while (folder.string().size() < length) {
      const std::size_t left = length - folder.string().size() - 1;
      folder /= std::string(std::min<std::size_t>(left, 200), 'd');
    }
    fs::create_directories(folder);
    EXPECT_EQ(folder.string().size(), length);
    return folder;
  };
  // replay-XXXXXX.demo after it is 4,093 characters; .bad would make 4,097, past PATH_MAX.
  const fs::path deep = folder_of_length(4074);
  ScoreKeeper(deep).add(game(300), replay_of(300));
  auto table = parse_scores(slurp(deep / "scores"));
  ASSERT_TRUE(table) << table.error();
  ASSERT_FALSE(table.value()[0].replay.empty());
  put(deep / table.value()[0].replay, "damaged");
  ScoreKeeper reader(deep);
  ASSERT_TRUE(reader.read_checked(1 << 20, plays_back));
  const auto warnings = reader.take_warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], ::testing::EndsWith("; it could not be set aside: no name to move it "
                                               "aside to: File name too long"));
  // With scores.bad taken, the next name, scores.bad.2, would make 4,096 characters, where the
  // lock's name makes 4,095.
  const fs::path deeper = folder_of_length(4083);
  put(deeper / "scores.bad", "set aside before\n");
  put(deeper / "scores", "not a table\n");
  ScoreKeeper keeper(deeper);
  EXPECT_EQ(keeper.add(game(10)), std::nullopt);
  const auto said = keeper.take_warnings();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_THAT(said[0], ::testing::EndsWith("; it could not be moved aside: no name to move it "
                                           "aside to: File name too long"));
  EXPECT_EQ(slurp(deeper / "scores"), "not a table\n");
}

// A replay that cannot be read, or is far too big to be one, may still be good: it is left alone.
TEST_F(ReplaysFile, AReplayThatCannotBeReadIsOnlyAWarning) {
  ScoreKeeper keeper(dir_);
  keeper.add(game(300), std::string(5000, 'x'));
  const auto table = table_on_disk();
  ScoreKeeper reader(dir_);
  // The limit is in bytes, and the replay of 5000 is over it, so it is not loaded and not given to
  // the check.
  const auto checked = reader.read_checked(1000, plays_back);
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_FALSE(checked.value()[0].replay);
  const auto warnings = reader.take_warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "the replay of the 1st best game, " + (dir_ / table[0].replay).string() +
                             ", cannot be read (far too big)");
  // The table keeps the replay's name, unlike after a failed playback, so a later look with a
  // higher limit can still find it.
  EXPECT_EQ(table_on_disk(), table);
  EXPECT_TRUE(fs::exists(dir_ / table[0].replay));
}

TEST_F(ReplaysFile, TheTableMarksTheGamesWhoseReplaysPlayBack) {
  ScoreKeeper keeper(dir_);
  keeper.add(game(300), replay_of(300));
  // A game without a replay beside one that has it: its row must end after the controls, with no
  // mark and no spaces.
  keeper.add(game(200));
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(print_scores(dir_, out, err, plays_back, 1 << 20), 0);
  std::rewind(out);
  std::string text;
  for (int c = 0; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(out);
  // The position is still at the start, so nothing was written to the error stream.
  EXPECT_EQ(std::ftell(err), 0);
  std::fclose(err);
  // The column and the closing hint are there because a replay played back; the table printed in
  // PrintingTheTableChangesNothing has neither.
  EXPECT_EQ(text, "The ten best games, from " + (dir_ / "scores").string() +
                      "\n\n #  SCORE   TIME  DATE        CONTROLS   REPLAY\n"
                      " 1    300   1:00  2026-12-20  keys       yes\n"
                      " 2    200   1:00  2026-12-20  keys\n"
                      "\nslope --replay N plays the Nth game again; slope --share best:N links "
                      "to it.\n");
}

// With the replays checked too, a table that is not one is said in one line, with nothing on
// standard output, and ends with status 2; the file is left as it was.
TEST_F(ReplaysFile, WhatIsNotATableIsOneLineAndStatus2WithTheReplaysChecked) {
  put(dir_ / "scores", "not a table\n");
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(print_scores(dir_, out, err, plays_back, 1 << 20), 2);
  EXPECT_EQ(std::ftell(out), 0);
  std::fclose(out);
  std::rewind(err);
  std::string said;
  for (int c = 0; (c = std::fgetc(err)) != EOF;) said.push_back(static_cast<char>(c));
  std::fclose(err);
  EXPECT_EQ(said, "slope: " + (dir_ / "scores").string() +
                      " is not a table of best scores (line 1: no version line)\n");
  EXPECT_EQ(slurp(dir_ / "scores"), "not a table\n");
}

}  // namespace
}  // namespace slope
