// SPDX-License-Identifier: MIT
// The best games' replays, the check a replay must pass, and --verify and --share: a session
// played on the headless machine keeps the replay of each of its best games, which plays back to
// that game's YOUR DEAD; what is not such a replay is set aside; the numbers shown are the ones
// replaying gives.

#include "app/replays.hpp"
#include "app/run_links.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../temp_folder.hpp"
#include "app/run_path.hpp"
#include "app/run_plan.hpp"
#include "captured.hpp"
#include "demo_link.hpp"
#include "demo_session.hpp"
#include "headless/headless_machine.hpp"
#include "race.hpp"

namespace slope {
namespace {

namespace fs = std::filesystem;
using platform::ScreenImage;
using platform::headless::HeadlessMachine;
using platform::headless::row_text;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

class Replays : public ::testing::Test {
 protected:
  void SetUp() override { data_ = dir_ / "data"; }

  // A session of `games` games, each ended by a tree, played as a player's own (a race, with
  // `options`): the screen of each game's YOUR DEAD is kept, and its score.
  void play_session(int games, const DemoOptions& options = {}) {
    HeadlessMachine machine;
    machine.set_time_of_day_cs(((11 * 60 + 2) * 60 + 47) * 100);
    machine.type_text("N\r", 100ms);
    int frames = 0;
    bool was_over = false;
    machine.on_present([&](const ScreenImage& screen) {
      const bool over = row_text(screen, 10, 10, 18) == "YOUR DEAD";
      if (!over) {
        // A steering key now and then, so that the games differ.
        if (++frames % 23 == 0) machine.type_key({static_cast<std::uint8_t>("FGH"[frames % 3])});
      }
      const bool came = over && !was_over;
      was_over = over;
      if (came) {
        game_overs_.push_back(screen);
        scores_.push_back(std::stoi(row_text(screen, 2, 31, 36)));
        machine.type_key(
            {static_cast<std::uint8_t>(static_cast<int>(game_overs_.size()) == games ? 'Q' : 'x')});
      }
    });
    ScoreKeeper keeper(data_);
    game_overs_.clear();
    scores_.clear();
    DemoSession demo(options);
    ASSERT_TRUE(demo.prepare());
    ASSERT_EQ(run_game(machine.devices(), {}, demo, out_.get(), err_.get(),
                       {.scores = &keeper, .keep_replays = true}),
              0)
        << err_.text();
    ASSERT_EQ(static_cast<int>(scores_.size()), games);
  }
  fs::path replay_file(int rank) {
    const auto table = ScoreKeeper(data_).read();
    EXPECT_TRUE(table);
    return data_ / table.value()[static_cast<std::size_t>(rank - 1)].replay;
  }

  TempFolder temp_{"slope-replays"};
  fs::path dir_ = temp_.path();
  fs::path data_;
  Captured out_;
  Captured err_;
  std::vector<ScreenImage> game_overs_;
  std::vector<int> scores_;
};

TEST_F(Replays, EachBestGameKeepsTheReplayOfItsSessionUpToItsYourDead) {
  play_session(3);
  const auto table = ScoreKeeper(data_).read();
  ASSERT_TRUE(table) << table.error();
  ASSERT_EQ(table->size(), 3u);
  std::multimap<int, int> game_of_score;  // score: the game's place in the session, from 1
  for (std::size_t i = 0; i < scores_.size(); ++i) {
    game_of_score.emplace(scores_[i], static_cast<int>(i) + 1);
  }
  for (int rank = 1; rank <= 3; ++rank) {
    Captured err;
    const auto replay = best_game_replay(data_, rank, err.get());
    ASSERT_TRUE(replay) << replay.error();
    EXPECT_EQ(err.text(), "");
    const int score = table.value()[static_cast<std::size_t>(rank - 1)].score;
    EXPECT_EQ(replay->played.score, score);
    EXPECT_TRUE(replay->played.ended);
    EXPECT_EQ(replay->demo.end, DemoEnd::cut_short);
    // The session up to that game, and no further: it ends on the game's own YOUR DEAD.
    const auto range = game_of_score.equal_range(score);
    bool one_of_them = false;
    for (auto it = range.first; it != range.second; ++it) one_of_them |= it->second == replay->game;
    EXPECT_TRUE(one_of_them) << "rank " << rank;
    const TimedRun run = time_demo(replay->demo.runs, replay->name, replay->demo.end);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.message, replay->name + ": the recording was cut short here, after " +
                               std::to_string(replay->demo.reads) + " reads");
    EXPECT_EQ(run.screen.cells, game_overs_[static_cast<std::size_t>(replay->game - 1)].cells);
  }
}

// The line after a replay, for a few replays of fixed numbers.
TEST(ReplayedLine, SaysTheScoreTheTimeAndTheGameOfItsSession) {
  struct Case {
    int rank;
    int score;
    int seconds;
    int game;
    const char* line;
  };
  const Case cases[] = {
      {1, 1230, 123, 4,
       "The 1st best game, replayed: score 1230 in 2:03, the 4th game of its session"},
      {2, 40, 65, 1, "The 2nd best game, replayed: score 40 in 1:05, the 1st game of its session"},
      {3, 0, 9, 2, "The 3rd best game, replayed: score 0 in 0:09, the 2nd game of its session"},
      {4, 70, 70, 3, "The 4th best game, replayed: score 70 in 1:10, the 3rd game of its session"},
      {10, 550, 600, 13,
       "The 10th best game, replayed: score 550 in 10:00, the 13th game of its "
       "session"},
  };
  for (const Case& c : cases) {
    BestGameReplay replay;
    replay.game = c.game;
    replay.played.score = c.score;
    replay.played.seconds = c.seconds;
    EXPECT_EQ(replayed_line(c.rank, replay), c.line);
  }
}

// A race of a best game races the game its replay keeps; the race's own games are the player's,
// kept with replays that hold the raced run and play back on its slope, and each says how the
// race went once the run is over.
TEST_F(Replays, ARaceOfABestGameIsKeptWithItsRacedRunAndReplaysOnItsSlope) {
  play_session(3);
  const auto best = best_game_replay(data_, 1, err_.get());
  ASSERT_TRUE(best) << best.error();
  // The plan of slope --race RUN [--game N]: the race, or why there is none.
  const auto race_of = [this](const std::string& run,
                              std::optional<int> game) -> Result<DemoOptions, PlanFault> {
    Options options;
    options.mode = mode::Race{run, game, ""};
    PlanPlace place;
    place.data_directory = data_;
    place.read_link = load_demo_argument;
    place.err = err_.get();
    auto plan = plan_run(options, place);
    if (!plan) return Failure<PlanFault>{plan.error()};
    return std::get<PlayPlan>(plan.value()).demo;
  };
  const auto race = race_of("best:1", std::nullopt);
  ASSERT_TRUE(race) << race.error().message;
  ASSERT_NE(race->race, nullptr);
  EXPECT_EQ(race->race->raced.game, best->game);
  EXPECT_EQ(race->race->raced.played.score, best->played.score);
  EXPECT_EQ(race->mode, DemoMode::none);
  const auto picked = race_of("best:1", 1);
  ASSERT_TRUE(picked) << picked.error().message;
  EXPECT_EQ(picked->race->raced.game, 1);
  for (const auto& [run, message] :
       {std::pair<const char*, const char*>{"best:9", "there is no 9th best game"},
        {"best:x", "'best:x' is not best:N"},
        {"no-such.demo", "no-such.demo"}}) {
    const auto none = race_of(run, std::nullopt);
    ASSERT_FALSE(none) << run;
    EXPECT_EQ(none.error().status, kDemoFileStatus) << run;
    EXPECT_THAT(none.error().message, HasSubstr(message));
  }

  DemoOptions racing;
  racing.race = race->race;
  play_session(2, racing);
  const std::string said = out_.text();
  EXPECT_THAT(said, HasSubstr("Race 1: you " + std::to_string(scores_[0]) + " in "));
  EXPECT_THAT(said, HasSubstr("Race 2: you " + std::to_string(scores_[1]) + " in "));
  int races_kept = 0;
  for (int rank = 1; rank <= 5; ++rank) {
    const auto replay = best_game_replay(data_, rank, err_.get());
    ASSERT_TRUE(replay) << "rank " << rank << ": " << replay.error();
    if (!replay->demo.race) continue;
    ++races_kept;
    EXPECT_EQ(replay->demo.race->game, best->game);
    EXPECT_EQ(format_demo(*replay->demo.race->run), format_demo(best->demo));
  }
  EXPECT_EQ(races_kept, 2);
}

// Each way a kept file is not the replay of its game; each is set aside, and the game stays.
TEST_F(Replays, WhatDoesNotReplayItsGameIsSetAsideWithWhy) {
  play_session(1);
  const fs::path file = replay_file(1);
  const std::string good = [&] {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }();
  const auto lines_of = [](const std::string& text, std::size_t keep) {
    std::istringstream in(text);
    std::string out;
    std::string line;
    for (std::size_t i = 0; i < keep && std::getline(in, line); ++i) out += line + "\n";
    return out;
  };
  std::size_t lines = 0;
  for (const char c : good) lines += c == '\n';
  const auto parsed = parse_demo(good);
  ASSERT_TRUE(parsed);
  const std::uint64_t reads = parsed->reads;
  struct Case {
    const char* what;
    std::string text;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"not a demo", "hello\n", "does not play back: line 1: not a demo"},
      {"cut in the middle of a line", good.substr(0, good.size() - 2),
       "does not play back: line " + std::to_string(lines) + ": "},
      {"whole, with an end line", good + "end 99999\n", "does not play back: line"},
      {"whole, with the right end line", good + "end " + std::to_string(reads) + "\n",
       "does not play back: it goes on past its game"},
      {"broken off at the question", good.substr(0, good.find("\nline ") + 1) + "line break\n",
       "does not play back: its run ends with status 130"},
      {"cut short before its game ends", lines_of(good, lines - 3),
       "does not play back: it ends before its game does"},
      {"of another game", lines_of(good, 4) + "poll 30 F\n",
       "does not play back: the 1st best game's replay:5: the game ended with 30 recorded reads "
       "not played"},
  };
  for (const auto& c : cases) {
    fs::remove(data_ / "scores");
    for (const auto& f : fs::directory_iterator(data_)) fs::remove(f.path());
    {
      ScoreKeeper keeper(data_);
      keeper.add({scores_[0], 10, "2026-12-20", ControlMode::keyboard}, c.text);
    }
    const fs::path kept = replay_file(1);
    Captured err;
    const auto replay = best_game_replay(data_, 1, err.get());
    ASSERT_FALSE(replay) << c.what;
    EXPECT_EQ(replay.error(),
              "the 1st best game has no replay (slope --scores marks the games that have one)")
        << c.what;
    const std::string said = err.text();
    EXPECT_THAT(said, StartsWith("slope: the replay of the 1st best game, " + kept.string() + ", "))
        << c.what;
    EXPECT_THAT(said, HasSubstr(", " + c.why)) << c.what;
    EXPECT_THAT(said, HasSubstr("; it is moved aside to " + kept.string() + ".bad\n")) << c.what;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
    EXPECT_TRUE(fs::exists(kept.string() + ".bad")) << c.what;
    const auto table = ScoreKeeper(data_).read();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 1u);
    EXPECT_EQ(table.value()[0].replay, "") << c.what;
  }
  // A replay whose game scores something else than the table says.
  for (const auto& f : fs::directory_iterator(data_)) fs::remove(f.path());
  ScoreKeeper(data_).add({scores_[0] + 10, 10, "2026-12-20", ControlMode::keyboard}, good);
  Captured err;
  EXPECT_FALSE(best_game_replay(data_, 1, err.get()));
  EXPECT_THAT(err.text(),
              HasSubstr("does not play back: its game scores " + std::to_string(scores_[0]) +
                        ", not " + std::to_string(scores_[0] + 10)));
}

TEST_F(Replays, APlaceWithoutAGameOrAReplayIsOneLine) {
  Captured err;
  const auto none = best_game_replay(data_, 1, err.get());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "there is no 1st best game: 0 kept (slope --scores)");
  ScoreKeeper(data_).add({100, 10, "2026-12-20", ControlMode::keyboard});
  const auto without = best_game_replay(data_, 1, err.get());
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error(),
            "the 1st best game has no replay (slope --scores marks the games that have one)");
  const auto second = best_game_replay(data_, 2, err.get());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "there is no 2nd best game: 1 kept (slope --scores)");
  EXPECT_EQ(err.text(), "");
}

// --verify prints what replaying gives, from a file, a link or a kept replay alike.
TEST_F(Replays, VerifyPrintsEachGameAsReplayingGivesIt) {
  play_session(2);
  const auto table = ScoreKeeper(data_).read();
  ASSERT_TRUE(table);
  const fs::path file = replay_file(1);
  const auto replay = best_game_replay(data_, 1, err_.get());
  ASSERT_TRUE(replay);
  const auto link = run_text_of_demo(format_demo(replay->demo));
  ASSERT_TRUE(link);
  for (const std::string& source : {file.string(), std::string("best:1"), link.value()}) {
    Captured out;
    Captured err;
    EXPECT_EQ(verify_run(source, {}, data_, out.get(), err.get()), 0) << source;
    EXPECT_EQ(err.text(), "") << source;
    const std::string printed = out.text();
    const std::string last_game =
        played_game_line(replay->game, replay->played) + "\n";  // the best game, last
    EXPECT_THAT(printed, HasSubstr(last_game)) << source;
    EXPECT_THAT(printed, HasSubstr(": plays to its end, where the recording was cut short: " +
                                   std::to_string(replay->game) + " game"))
        << source;
    EXPECT_THAT(printed, HasSubstr("score " + std::to_string(table.value()[0].score) + ", "));
  }
}

TEST(PlayedGame, ALineForEachGame) {
  EXPECT_EQ(played_game_line(2, {110, 30, 2, true}), "game 2: score 110, 30 frames, 0:02");
  EXPECT_EQ(played_game_line(12, {1230, 1845, 123, false}),
            "game 12: score 1230, 1845 frames, 2:03, cut short");
}

// A link is given only for a run that plays; it opens the page the settings name.
TEST_F(Replays, ShareGivesALinkThatPlaysTheSameRun) {
  play_session(1);
  for (const std::string& source : {std::string("best:1"), replay_file(1).string()}) {
    Captured out;
    Captured err;
    ASSERT_EQ(share_run(source, "https://games.example.org/slope/index.html", data_, out.get(),
                        err.get()),
              0);
    EXPECT_EQ(err.text(), "");
    std::string link = out.text();
    ASSERT_TRUE(link.ends_with("\n"));
    link.pop_back();
    EXPECT_THAT(link, StartsWith("https://games.example.org/slope/index.html#run=slope-run:"));
    const auto shared = load_demo_argument(link);
    ASSERT_TRUE(shared) << shared.error();
    const auto kept = best_game_replay(data_, 1, err.get());
    ASSERT_TRUE(kept);
    EXPECT_EQ(format_demo(shared.value()), format_demo(kept->demo));
  }
  // What does not fit the game is not shared.
  const fs::path odd = dir_ / "odd.demo";
  std::ofstream(odd) << "slope-demo 1\nclock 2 12:00:00\npoll F\nend 3\n";
  Captured out;
  Captured err;
  EXPECT_EQ(share_run(odd.string(), "https://x.example/", data_, out.get(), err.get()), 3);
  EXPECT_EQ(out.text(), "");
  EXPECT_THAT(err.text(), HasSubstr("odd.demo:3: the game ended with 1 recorded reads not played"));
  // A run the game outruns, which would stop the page's playback halfway, is not shared either.
  const fs::path short_run = dir_ / "short.demo";
  std::ofstream(short_run) << "slope-demo 1\nclock 2 12:00:00\nend 2\n";
  Captured short_out;
  Captured short_err;
  EXPECT_EQ(
      share_run(short_run.string(), "https://x.example/", data_, short_out.get(), short_err.get()),
      3);
  EXPECT_EQ(short_out.text(), "");
  EXPECT_EQ(short_err.text(), "slope: " + short_run.string() +
                                  ": the demo ran out after 2 reads; the game went on to read a "
                                  "key for the answer line\n");
  // A page address that leaves no room for the run: one line and status 2, nothing printed.
  Captured long_out;
  Captured long_err;
  EXPECT_EQ(share_run("best:1", "https://x.example/" + std::string(kMaxRunLinkChars, 'x'), data_,
                      long_out.get(), long_err.get()),
            2);
  EXPECT_EQ(long_out.text(), "");
  const std::string long_said = long_err.text();
  EXPECT_THAT(long_said,
              StartsWith("slope: the 1st best game's replay: too long a run for a link ("));
  EXPECT_EQ(std::count(long_said.begin(), long_said.end(), '\n'), 1);
  // A link that cannot be written out is said, and status 1.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  Captured full_err;
  EXPECT_EQ(share_run("best:1", "https://x.example/", data_, full, full_err.get()), 1);
  std::fclose(full);
  EXPECT_EQ(full_err.text(), "slope: cannot write on standard output\n");
  for (const std::string& bad : {std::string("best:11"), std::string("best:x")}) {
    Captured out2;
    Captured err2;
    EXPECT_EQ(share_run(bad, "https://x.example/", data_, out2.get(), err2.get()), 2);
    EXPECT_EQ(err2.text(), "slope: '" + bad + "' is not best:N for a place N from 1 to 10\n");
  }
}

}  // namespace
}  // namespace slope
