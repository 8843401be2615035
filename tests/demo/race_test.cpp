// SPDX-License-Identifier: MIT
// Races on the headless machine: a race's slope is its raced game's, frame by frame, whoever
// steers; the ghost is on the picture only and never over the player's skier; a race's recording
// plays back as it was played; and today's slope is the same for every run of a day.

#include "race.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../demos/demo_fixtures.hpp"
#include "daily.hpp"
#include "demo_file.hpp"
#include "demo_session.hpp"
#include "game.hpp"
#include "headless/headless_machine.hpp"

namespace slope {
namespace {

using platform::ScreenImage;
using platform::headless::HeadlessMachine;
using platform::headless::row_text;
using ::testing::HasSubstr;
using ::testing::Not;

// What a frame left on the slope that the random numbers decide: the trees and the flag.
struct SlopeFrame {
  int tree_count = 0;
  std::array<int, game::kMaxTrees + 1> tree_row{};  // the active trees' only
  std::array<int, game::kMaxTrees + 1> tree_col{};
  int bonus_row = 0;
  std::uint8_t flag_attribute = 0;  // its colours, drawn at random; 0 below the slope
  friend bool operator==(const SlopeFrame&, const SlopeFrame&) = default;
};

// Each game's slope and skier frame by frame, as a frame leaves them.
struct LoggedGame {
  std::vector<SlopeFrame> slope;
  std::vector<int> skier_col;
};

class SlopeLog final : public PlayListener {
 public:
  void attach(Services& services, const game::Game& game) {
    services_ = &services;
    game_ = &game;
    services.add_play_listener(*this);
  }
  void game_begun() override {
    games.emplace_back();
    in_game_ = true;
    shown_ = 0;
  }
  void frame_shown() override {
    if (in_game_ && shown_++ > 0) add();
  }
  void game_ended(int /*survived_s*/) override {
    if (in_game_) add();
    in_game_ = false;
  }
  std::vector<LoggedGame> games;

 private:
  void add() {
    const game::GameState& s = game_->state();
    SlopeFrame frame;
    frame.tree_count = s.tree_count;
    for (int i = 1; i <= s.tree_count; ++i) {
      frame.tree_row[static_cast<std::size_t>(i)] = s.tree_row[static_cast<std::size_t>(i)];
      frame.tree_col[static_cast<std::size_t>(i)] = s.tree_col[static_cast<std::size_t>(i)];
    }
    frame.bonus_row = s.bonus_row;
    if (s.bonus_row < 25)
      frame.flag_attribute = services_->screen_image().at(s.bonus_row, 16).attribute;
    games.back().slope.push_back(frame);
    games.back().skier_col.push_back(s.skier_col);
  }

  const Services* services_ = nullptr;
  const game::Game* game_ = nullptr;
  bool in_game_ = false;
  int shown_ = 0;
};

ParsedDemo three_games() {
  auto demo = load_demo(demos::demo_path("keyboard_three_games"));
  EXPECT_TRUE(demo) << demo.error();
  return demo.value();
}

std::vector<LoggedGame> logged_replay(const ParsedDemo& demo) {
  SlopeLog log;
  UnseenPlay how;
  how.watch = [&log](Services& s, const game::Game& g) { log.attach(s, g); };
  const auto run = time_demo(demo, "the run", how);
  EXPECT_EQ(run.status, 0) << run.message;
  return log.games;
}

std::shared_ptr<const Race> race_of(const ParsedDemo& run, std::optional<int> game) {
  auto raced = find_raced_game(run, "the run", game);
  EXPECT_TRUE(raced) << raced.error().message;
  return std::make_shared<const Race>(
      Race{std::move(raced).value(), std::make_shared<const ParsedDemo>(run)});
}

// A run played live on the headless machine, recorded in memory: the question answered N, then
// `keys`; at each YOUR DEAD another game, until `games` were played, then Q. `look` sees each
// picture the display is shown beside the game's own screen.
struct LiveRun {
  std::vector<LoggedGame> games;
  std::vector<RaceResult> results;
  std::string recording;
  ScreenImage last_screen;
};
using Look = std::function<void(const ScreenImage& picture, const ScreenImage& screen,
                                const game::GameState& state)>;

// With `cut_in`, the run is ended from outside (as by a signal) in the 10th frame of that game.
LiveRun play_live(DemoOptions options, const std::string& keys, int games,
                  std::int32_t time_of_day_cs = 0, const Look& look = {}, int cut_in = 0) {
  LiveRun live;
  HeadlessMachine machine;
  machine.set_time_of_day_cs(time_of_day_cs);
  options.mode = DemoMode::record;
  DemoSession session(options);
  EXPECT_TRUE(session.prepare());
  Services services(machine.devices(), {});
  session.attach(services);
  game::Game game(services);
  SlopeLog log;
  log.attach(services, game);
  std::optional<RaceWatch> watch;
  if (session.race() != nullptr) {
    watch.emplace(session.race()->raced, game);
    services.add_play_listener(*watch);
    services.add_picture_overlay(*watch);
  }
  machine.type_text("N\r" + keys);
  int over = 0;
  bool answered = false;
  machine.on_present([&](const ScreenImage& picture) {
    if (look) look(picture, services.screen_image(), game.state());
    if (cut_in == over + 1 && game.state().frame_count == 10)
      machine.request_end(143, machine.now());
    const bool game_over = row_text(services.screen_image(), 10, 10, 18) == "YOUR DEAD";
    if (!game_over) answered = false;
    if (!game_over || answered) return;
    answered = true;
    machine.type_text(++over >= games ? "Q" : "x");
  });
  try {
    game.run();
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status(), cut_in > 0 ? 143 : 0) << exit.message();
  }
  machine.on_present({});
  session.finish(services, 0, stderr);
  live.games = log.games;
  if (watch) live.results = watch->results();
  live.recording = session.recording();
  live.last_screen = services.screen_image();
  return live;
}

// The frames two games share before the first of them hits a tree (whose frame is cut short).
std::size_t frames_before_first_death(const LoggedGame& a, const LoggedGame& b) {
  const auto shortest = std::min(a.slope.size(), b.slope.size());
  return shortest == 0 ? 0 : shortest - 1;
}

// The race of each of the first, a middle and the last game of a run: the player steers
// elsewhere (hard right from the start), and every game they play, again and again, has the
// raced game's trees and flag at every frame until one of the two skiers hits a tree.
TEST(Race, EachGameOfItHasTheRacedGamesTreesAndFlagAtEveryFrameUntilTheFirstDeath) {
  const ParsedDemo run = three_games();
  const auto recorded = logged_replay(run);
  ASSERT_EQ(recorded.size(), 3u);
  for (const int raced : {1, 2, 3}) {
    SCOPED_TRACE("racing game " + std::to_string(raced));
    DemoOptions options;
    options.race = race_of(run, raced);
    ASSERT_EQ(options.race->raced.frames.size(),
              recorded[static_cast<std::size_t>(raced - 1)].slope.size());
    const LiveRun live = play_live(options, "H", 2);
    ASSERT_EQ(live.games.size(), 2u);
    const LoggedGame& ghost = recorded[static_cast<std::size_t>(raced - 1)];
    for (const auto& game : live.games) {
      const std::size_t shared = frames_before_first_death(game, ghost);
      ASSERT_GE(shared, 30u) << "too short a race to tell";
      bool elsewhere = false;
      for (std::size_t k = 0; k < shared; ++k) {
        ASSERT_EQ(game.slope[k], ghost.slope[k]) << "frame " << k + 1;
        elsewhere = elsewhere || game.skier_col[k] != ghost.skier_col[k];
      }
      EXPECT_TRUE(elsewhere) << "the player steered as the raced game did";
      // Another game's slope is not this one's: the comparison above can fail.
      const LoggedGame& other = recorded[static_cast<std::size_t>(raced % 3)];
      const auto both = static_cast<long>(frames_before_first_death(game, other));
      EXPECT_NE(std::vector<SlopeFrame>(game.slope.begin(), game.slope.begin() + both),
                std::vector<SlopeFrame>(other.slope.begin(), other.slope.begin() + both));
    }
  }
}

TEST(Race, RacesTheBestGameThatEndedUnlessAnotherIsPicked) {
  const ParsedDemo run = three_games();
  const auto best = find_raced_game(run, "three.demo", std::nullopt);
  ASSERT_TRUE(best) << best.error().message;
  EXPECT_EQ(best->game, 3);
  EXPECT_EQ(best->played.score, 920);
  EXPECT_EQ(best->played.frames, 410);
  EXPECT_EQ(static_cast<std::int64_t>(best->frames.size()), best->played.frames);
  EXPECT_EQ(best->frames.back().score, 920);
  const auto second = find_raced_game(run, "three.demo", 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->played.score, 120);
  EXPECT_NE(second->random_state, best->random_state);

  // A run cut short in its third game: that game cannot be raced, and the best is of the others.
  const LiveRun three = play_live({}, "G", 3, 0, {}, 3);
  auto cut_demo = parse_demo(three.recording);
  ASSERT_TRUE(cut_demo) << cut_demo.error().message;
  const ParsedDemo cut = cut_demo.value();
  ASSERT_EQ(cut.end, DemoEnd::cut_short);
  const auto cut_best = find_raced_game(cut, "cut.demo", std::nullopt);
  ASSERT_TRUE(cut_best) << cut_best.error().message;
  const TimedRun cut_played = time_demo(cut, "cut.demo");
  ASSERT_EQ(cut_played.games.size(), 3u);
  ASSERT_FALSE(cut_played.games[2].ended);
  EXPECT_EQ(cut_best->game, cut_played.games[0].score >= cut_played.games[1].score ? 1 : 2);
  struct Refused {
    const ParsedDemo* run;
    std::optional<int> game;
    int status;
    const char* message;
  };
  ParsedDemo parted = run;
  parted.runs.erase(parted.runs.begin() + 20);
  const auto cut_in_first = parse_demo(play_live({}, "", 1, 0, {}, 1).recording);
  ASSERT_TRUE(cut_in_first);
  const ParsedDemo none_ended = cut_in_first.value();
  ParsedDemo other_rules = run;
  other_rules.rules = kRulesVersion + 1;
  for (const auto& r :
       {Refused{&other_rules, std::nullopt, kDemoMismatchStatus,
                "three.demo: recorded under the rules of version 2"},
        Refused{&run, 4, kDemoFileStatus,
                "three.demo holds 3 games: there is no "
                "game 4 to race"},
        Refused{&run, 0, kDemoFileStatus, "there is no game 0"},
        Refused{&cut, 3, kDemoFileStatus, "game 3 was cut short before YOUR DEAD"},
        Refused{&none_ended, std::nullopt, kDemoFileStatus, "none of its games came to YOUR DEAD"},
        Refused{&parted, 1, kDemoMismatchStatus, "recorded reads not played"}}) {
    const auto refused = find_raced_game(*r.run, "three.demo", r.game);
    ASSERT_FALSE(refused) << r.message;
    EXPECT_EQ(refused.error().status, r.status) << r.message;
    EXPECT_THAT(refused.error().message, HasSubstr(r.message));
  }
}

constexpr std::uint8_t kGhostAttribute = platform::text_attribute(13, 0, false);

// Every cell the race draws is on the picture, not the screen, and only where the screen is
// blank (the ghost), a tree's background (the mark where the ghost hit it), the panel's top row
// (the scores) or the slope's middle at YOUR DEAD (the result): never a cell of the skier.
TEST(Race, TheGhostIsOnThePictureOnlyAndNeverOverTheSkier) {
  const ParsedDemo run = three_games();
  DemoOptions options;
  options.race = race_of(run, 2);
  int ghosts = 0;
  int marks = 0;
  int results = 0;
  const Look look = [&](const ScreenImage& picture, const ScreenImage& screen,
                        const game::GameState& state) {
    const bool over = row_text(screen, 10, 10, 18) == "YOUR DEAD";
    if (over && row_text(picture, 15, 2, 7) == " GHOST") ++results;
    for (int row = 1; row <= platform::kRows; ++row) {
      for (int column = 1; column <= platform::kColumns; ++column) {
        const auto& shown = picture.at(row, column);
        const auto& cell = screen.at(row, column);
        ASSERT_NE(cell.attribute == kGhostAttribute && cell.character != ' ', true)
            << "the ghost on the game's own screen at " << row << "," << column;
        if (shown == cell) continue;
        if (row == 1 && column >= 50) continue;
        if (over && row >= 14 && row <= 17) continue;
        ASSERT_TRUE(row >= 19 && row <= 21 && column <= 29) << "at " << row << "," << column;
        const bool skier = column >= state.skier_col - 1 && column <= state.skier_col + 2;
        const bool blank = cell.character == ' ' || cell.character == 0;
        if (blank) {
          ghosts += shown.attribute == kGhostAttribute;
          marks += shown.character == 0x0F;
          continue;
        }
        // A tree's cell under the mark keeps its character and colour, on red.
        ASSERT_FALSE(skier && cell.attribute == platform::text_attribute(3, 0, false))
            << "over the skier at " << row << "," << column;
        EXPECT_EQ(shown.character, cell.character);
        EXPECT_EQ(platform::foreground_of(shown.attribute),
                  platform::foreground_of(cell.attribute));
        EXPECT_EQ(platform::background_of(shown.attribute), 4);
        ++marks;
      }
    }
  };
  const LiveRun live = play_live(options, "H", 2, 0, look);
  EXPECT_GT(ghosts, 100);
  EXPECT_GT(marks, 0) << "the ghost's crash was never marked";
  EXPECT_GE(results, 2);
  // What a dump holds is the game's own screen.
  const std::string dump = screen_dump(live.last_screen);
  EXPECT_EQ(dump.find("GHOST"), std::string::npos);
  EXPECT_EQ(dump.find("YOU "), std::string::npos);
}

// A race's recording holds its raced run, so that playing it back finds the same slope and
// ghost and gives the same games; without its race line the same reads part ways with the game.
TEST(Race, ItsRecordingPlaysBackAsItWasPlayed) {
  const ParsedDemo run = three_games();
  DemoOptions options;
  options.race = race_of(run, 1);
  const LiveRun live = play_live(options, "H", 2);
  ASSERT_EQ(live.results.size(), 2u);
  const auto parsed = parse_demo(live.recording);
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->version, 5);
  ASSERT_TRUE(parsed->race);
  EXPECT_EQ(parsed->race->game, 1);
  EXPECT_EQ(format_demo(*parsed->race->run), format_demo(run));

  const TimedRun played = time_demo(parsed.value(), "race.demo");
  EXPECT_EQ(played.status, 0) << played.message;
  EXPECT_EQ(played.unplayed, "");
  ASSERT_EQ(played.games.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(played.games[i].score, live.results[i].player.score);
    EXPECT_EQ(played.games[i].frames, live.results[i].player.frames);
  }
  EXPECT_EQ(played.screen, live.last_screen);

  // A playback prepares the same race, ghost and all.
  DemoOptions playback;
  playback.mode = DemoMode::play;
  playback.path = "race.demo";
  playback.demo = parsed.value();
  DemoSession session(playback);
  ASSERT_TRUE(session.prepare());
  ASSERT_NE(session.race(), nullptr);
  EXPECT_EQ(session.race()->raced.random_state, options.race->raced.random_state);
  EXPECT_EQ(session.race()->raced.frames, options.race->raced.frames);

  // Racing the race: its games all began on the raced game's slope.
  const auto of_race = find_raced_game(parsed.value(), "race.demo", 2);
  ASSERT_TRUE(of_race) << of_race.error().message;
  EXPECT_EQ(of_race->random_state, options.race->raced.random_state);

  // --verify checks both runs: the raced one, then the race.
  const auto verify = [](const ParsedDemo& demo, std::string& said) {
    DemoOptions verifying;
    verifying.mode = DemoMode::time;
    verifying.path = "race.demo";
    verifying.demo = demo;
    std::FILE* out = std::tmpfile();
    const int status = run_verify(verifying, out, out);
    std::rewind(out);
    char buffer[4096];
    said.assign(buffer, std::fread(buffer, 1, sizeof buffer, out));
    std::fclose(out);
    return status;
  };
  std::string said;
  EXPECT_EQ(verify(parsed.value(), said), 0) << said;
  EXPECT_THAT(said, HasSubstr("raced game 1: score 160, 148 frames, 0:10\ngame 1: score "));
  EXPECT_THAT(said, HasSubstr("race.demo: plays to its end: 2 games"));
  EXPECT_THAT(said, HasSubstr("; so does the run it races"));
  ParsedDemo damaged = parsed.value();
  auto raced_run = *damaged.race->run;
  raced_run.runs.erase(raced_run.runs.begin() + 30);
  damaged.race->run = std::make_shared<const ParsedDemo>(raced_run);
  EXPECT_EQ(verify(damaged, said), kDemoMismatchStatus);
  EXPECT_THAT(said, HasSubstr("race.demo:"));
  EXPECT_THAT(said, Not(HasSubstr("plays to its end")));

  ParsedDemo unraced = parsed.value();
  unraced.race.reset();
  const TimedRun apart = time_demo(unraced, "unraced.demo");
  EXPECT_TRUE(apart.status == kDemoMismatchStatus || !apart.unplayed.empty() ||
              apart.screen != live.last_screen);
}

TEST(Race, TheResultSaysEachScoreAndTimeAndWhoWentFurtherByHowMuch) {
  const PlayedGame ghost{310, 930, 62, true};
  struct Case {
    PlayedGame you;
    const char* line;
  };
  for (const auto& c : {
           Case{{230, 675, 45, true},
                "Race 1: you 230 in 0:45, the ghost 310 in 1:02: the ghost went 255 frames "
                "further"},
           Case{{1230, 1931, 125, true},
                "Race 1: you 1230 in 2:05, the ghost 310 in 1:02: you went 1001 frames further"},
           Case{{310, 931, 62, true},
                "Race 1: you 310 in 1:02, the ghost 310 in 1:02: you went 1 frame further"},
           Case{{300, 930, 62, true},
                "Race 1: you 300 in 1:02, the ghost 310 in 1:02: neck and neck, 930 frames each"},
       }) {
    EXPECT_EQ(race_result_line(1, {c.you, ghost}), c.line);
  }
}

// Today's slope: the first game of every run of one day begins on the same slope, whatever the
// time of day seeded; another day's is another; and the recording says the day and plays back.
TEST(Daily, TheFirstGameOfADaysRunsHasTheDaysSlope) {
  EXPECT_EQ(utc_day(0), "1970-01-01");
  EXPECT_EQ(utc_day(951782400 + 86399), "2000-02-29");
  EXPECT_EQ(utc_day(4102444800), "2100-01-01");
  EXPECT_NE(daily_random_state("2025-03-01"), daily_random_state("2025-03-02"));
  EXPECT_EQ(daily_random_state("2025-03-01"), daily_random_state("2025-03-01"));

  const auto noon = [](int minutes, int seconds) {
    return (12 * 3600 + minutes * 60 + seconds) * 100;
  };
  DemoOptions day;
  day.daily = "2025-03-01";
  const LiveRun morning = play_live(day, "F", 1, noon(7, 13));
  const LiveRun evening = play_live(day, "H", 1, noon(44, 51));
  DemoOptions next_day;
  next_day.daily = "2025-03-02";
  const LiveRun tomorrow = play_live(next_day, "F", 1, noon(7, 13));
  ASSERT_EQ(morning.games.size(), 1u);
  const std::size_t shared = frames_before_first_death(morning.games[0], evening.games[0]);
  ASSERT_GE(shared, 15u);
  for (std::size_t k = 0; k < shared; ++k) {
    ASSERT_EQ(morning.games[0].slope[k], evening.games[0].slope[k]) << "frame " << k + 1;
  }
  const std::size_t both = frames_before_first_death(morning.games[0], tomorrow.games[0]);
  EXPECT_NE(std::vector<SlopeFrame>(morning.games[0].slope.begin(),
                                    morning.games[0].slope.begin() + static_cast<long>(both)),
            std::vector<SlopeFrame>(tomorrow.games[0].slope.begin(),
                                    tomorrow.games[0].slope.begin() + static_cast<long>(both)));

  const auto parsed = parse_demo(morning.recording);
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->daily, "2025-03-01");
  const TimedRun played = time_demo(parsed.value(), "daily.demo");
  EXPECT_EQ(played.status, 0) << played.message;
  EXPECT_EQ(played.screen, morning.last_screen);
}

}  // namespace
}  // namespace slope
