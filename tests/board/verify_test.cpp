// SPDX-License-Identifier: MIT
#include "board/verify.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "board_fixtures.hpp"
#include "demo_file.hpp"
#include "demo_link.hpp"
#include "demo_session.hpp"
#include "runs_maker.hpp"

namespace slope::board {
namespace {

using testing::demo_text;
using ::testing::HasSubstr;
using testing::run_of;
using ::testing::StartsWith;

// A run is scored by replaying it: its best game, as --verify plays it.
TEST(Verify, RanksTheBestGameOfTheRunReplayed) {
  struct Case {
    const char* demo;
    int score;
    std::int64_t frames;
    int seconds;
    int game;
    int games;
  };
  const Case cases[] = {
      {"keyboard_three_games", 920, 410, 27, 3, 3},
      {"keyboard_three_games_v1", 920, 410, 27, 3, 3},
      {"joystick_buttons", 320, 214, 14, 1, 3},
      {"flag_catch", 660, 326, 22, 1, 1},
      {"ten_trees_10000_frames", 820, 373, 25, 13, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.demo);
    const std::string run = run_of(demo_text(c.demo));
    const auto verified = verify_run("https://elsewhere.example/page.html#run=" + run, {});
    ASSERT_TRUE(verified) << verified.error().message;
    EXPECT_EQ(verified->score, c.score);
    EXPECT_EQ(verified->frames, c.frames);
    EXPECT_EQ(verified->seconds, c.seconds);
    EXPECT_EQ(verified->game, c.game);
    EXPECT_EQ(verified->games, c.games);
    // The page's address is not kept: the board has its own.
    EXPECT_EQ(verified->run, run);
    EXPECT_EQ(verified->day, std::nullopt);
  }
}

TEST(Verify, TheEarliestOfATieRanks) {
  const std::vector<PlayedGame> games = {
      {100, 10, 1, true}, {300, 50, 3, true}, {300, 20, 2, true}, {200, 30, 2, false}};
  EXPECT_EQ(best_game(games), 1u);
  EXPECT_EQ(best_game({{0, 5, 0, true}}), 0u);
  EXPECT_EQ(best_game({{0, 5, 0, true}, {0, 9, 1, true}}), 0u);
}

// The same run is one entry however its link was deflated or written: the digest is of the demo.
TEST(Verify, OneRunHasOneDigestHoweverItIsWritten) {
  const std::string text = demo_text("flag_catch");
  const auto plain = verify_run(run_of(text), {});
  // Blanks and Windows line ends, which a demo file may have, are not part of the run.
  std::string loose;
  for (const char c : text) loose += c == '\n' ? std::string("  \r\n") : std::string(1, c);
  const auto spaced = verify_run(run_of(loose), {});
  ASSERT_TRUE(plain && spaced);
  EXPECT_NE(plain->run, spaced->run);
  EXPECT_EQ(plain->digest, spaced->digest);
  EXPECT_EQ(plain->digest.size(), 64u);
  const auto other = verify_run(run_of(demo_text("ten_trees")), {});
  ASSERT_TRUE(other);
  EXPECT_NE(other->digest, plain->digest);
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A daily run is replayed on its day's slope, as it was played, and names its day; the same reads
// told of another day, or of none, are another run, which the game parts ways with.
TEST(Verify, ADailyRunNamesItsDay) {
  const std::string run = testing::make_run(7, 200, "2026-07-14");
  const auto verified = verify_run(run, {});
  ASSERT_TRUE(verified) << verified.error().message;
  EXPECT_EQ(verified->day, "2026-07-14");
  const auto text = demo_text_of_run(run);
  ASSERT_TRUE(text);
  const auto demo = parse_demo(text.value());
  ASSERT_TRUE(demo);
  EXPECT_EQ(verified->score, time_demo(demo.value(), "the run").games[0].score);
  for (const char* other : {"2026-07-15", ""}) {
    std::string moved = text.value();
    const auto at = moved.find("daily 2026-07-14\n");
    ASSERT_NE(at, std::string::npos);
    moved.replace(at, 17, *other ? "daily " + std::string(other) + "\n" : std::string());
    EXPECT_FALSE(verify_run(run_of(moved), {})) << (*other ? other : "no day");
  }
}

// Whatever is sent, the answer is one line.
TEST(Verify, RefusesEveryKindOfBadRunInOneLine) {
  const std::string good = run_of(demo_text("keyboard_three_games"));
  const std::string payload = good.substr(std::string(kRunTextPrefix).size());
  std::string endless = "slope-demo 1\nclock 2 12:00:00\n";
  for (int i = 0; i < 1000; ++i) endless += "line 999999999 A\n";
  // A run's text of megabytes of one line over and over: far past what a link may inflate to.
  std::string bomb = "slope-demo 1\n";
  while (bomb.size() < kMaxRunTextBytes + 1000) bomb += "poll 999999999 empty\n";
  std::string played = demo_text("keyboard_three_games");
  // Reads the game never makes, counted in the end line.
  const auto end = played.rfind("end ");
  played = played.substr(0, end) + "poll 3 F\nend " +
           std::to_string(std::stoull(played.substr(end + 4)) + 3) + "\n";
  struct Case {
    const char* what;
    std::string link;
    const char* said;
  };
  const Case cases[] = {
      {"empty", "", "not a link to a run"},
      {"a word", "hello", "not a link to a run"},
      {"too long", std::string(kRunTextPrefix) + std::string(kMaxRunLinkChars, 'A'),
       "longer than 120000 characters"},
      {"cut short", good.substr(0, good.size() / 2), "the link"},
      {"not base64url", std::string(kRunTextPrefix) + "abc$def", "the link"},
      {"damaged", std::string(kRunTextPrefix) + "A" + payload.substr(1), "the link"},
      {"garbage after", good + "AAAA", "the link"},
      {"inflates too far", run_of(bomb), "the link"},
      {"not a demo", run_of("hello\n"), "the link:1: not a demo"},
      {"does not fit", run_of(played), "recorded reads not played"},
      {"plays forever", run_of(endless), "the link: the run goes on past 4000000 reads"},
      {"no game", run_of("slope-demo 1\nclock 2 12:00:00\nline N\n"), "no game in it"},
  };
  // The limits of frames and reads, with time enough on the busiest machine: which limit a run
  // meets first is then always the same.
  VerifyLimits limits;
  limits.time = std::chrono::minutes(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto verified = verify_run(c.link, limits);
    ASSERT_FALSE(verified);
    EXPECT_THAT(verified.error().message, HasSubstr(c.said));
    EXPECT_EQ(verified.error().message.find('\n'), std::string::npos) << verified.error().message;
    EXPECT_FALSE(verified.error().busy) << "the run's own fault, the same on every board";
  }
}

// The limits are the board's to set: a tight one refuses what the default takes.
TEST(Verify, KeepsToTheLimitsItIsGiven) {
  const std::string run = run_of(demo_text("ten_trees_10000_frames"));
  EXPECT_TRUE(verify_run(run, {}));
  const auto short_of_frames =
      verify_run(run, VerifyLimits{5000, 4'000'000, std::chrono::seconds(5)});
  ASSERT_FALSE(short_of_frames);
  EXPECT_THAT(short_of_frames.error().message,
              StartsWith("the link: the run goes on past 5000 frames"));
  EXPECT_FALSE(short_of_frames.error().busy);
  const auto no_time =
      verify_run(run, VerifyLimits{1'000'000, 4'000'000, std::chrono::milliseconds(0)});
  ASSERT_FALSE(no_time);
  // Out of time is the board's state, not the run's: the run is to be sent again.
  EXPECT_THAT(no_time.error().message, HasSubstr("takes too long"));
  EXPECT_TRUE(no_time.error().busy);
}

}  // namespace
}  // namespace slope::board
