// SPDX-License-Identifier: MIT
// The replay of one game of a session: the games before it play through on devices that show,
// sound and wait nothing, and the game itself plays on the real devices as a playback of the
// whole session would have played it there, picture for picture, tone for tone, wait for wait.

#include "fast_forward.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../demos/demo_fixtures.hpp"
#include "../program_exit_of.hpp"
#include "demo_tap.hpp"
#include "game.hpp"
#include "headless/headless_machine.hpp"
#include "services.hpp"
#include "system/silent_tones.hpp"

namespace slope {
namespace {

using platform::MonoTime;
using platform::ScreenImage;
using platform::headless::HeadlessMachine;
using platform::headless::PlayedTone;

// What a machine was shown and played from the moment a game began.
struct Seen {
  std::vector<ScreenImage> pictures;
  std::vector<PlayedTone> tones;
  MonoTime began{};  // the machine's time at the game's first picture
  MonoTime ended{};
  int status = -1;
};

// Plays `player`'s demo on `devices` (the `machine`'s, or a fast forward over them), and keeps
// what `machine` shows from the first picture of game `from` on.
Seen play(HeadlessMachine& machine, const platform::Devices& devices, DemoPlayer& player,
          int from) {
  Seen seen;
  bool on = false;
  machine.on_present([&](const ScreenImage& screen) {
    if (!on && player.counts().games >= from) {
      on = true;
      seen.began = machine.now();
    }
    if (on) seen.pictures.push_back(screen);
  });
  Services services(devices, {});
  attach_tap(services, player);
  game::Game game(services);
  if (const auto exit = exit_of([&] { game.run(); })) seen.status = exit->status();
  machine.on_present({});
  seen.ended = machine.now();
  for (const auto& tone : machine.played_tones()) {
    if (tone.start >= seen.began) seen.tones.push_back(tone);
  }
  return seen;
}

TEST(FastForward, TheGamesBeforeArePlayedThroughAndTheGameItselfPlaysAsItWould) {
  const auto demo = parse_demo(demos::read_text(demos::demo_path("ten_trees_10000_frames")));
  ASSERT_TRUE(demo);
  constexpr int kGame = 20;

  HeadlessMachine whole_machine;
  DemoPlayer whole(demo->runs, "whole.demo");
  const Seen all = play(whole_machine, whole_machine.devices(), whole, kGame);
  ASSERT_EQ(all.status, 0);
  ASSERT_FALSE(all.pictures.empty());
  ASSERT_FALSE(all.tones.empty()) << "no jingle in the games replayed at their pace";

  HeadlessMachine real;
  DemoPlayer player(demo->runs, "replay.demo");
  FastForward fast_forward(real.devices(), [&player] { return player.counts().games >= kGame; });
  const Seen replayed = play(real, fast_forward.devices(), player, kGame);
  EXPECT_EQ(replayed.status, 0);
  EXPECT_TRUE(player.played_out());
  EXPECT_FALSE(fast_forward.fast());

  // Nothing was shown, heard or waited before the game: the real machine's clock had not moved.
  EXPECT_EQ(replayed.began, MonoTime{});
  EXPECT_EQ(real.presents(), static_cast<int>(replayed.pictures.size()));
  EXPECT_EQ(real.played_tones().size(), replayed.tones.size());
  // From there, the same pictures, and the same tones at the same moments of the game.
  ASSERT_EQ(replayed.pictures.size(), all.pictures.size());
  for (std::size_t i = 0; i < all.pictures.size(); ++i) {
    ASSERT_EQ(replayed.pictures[i], all.pictures[i]) << "picture " << i;
  }
  ASSERT_EQ(replayed.tones.size(), all.tones.size());
  for (std::size_t i = 0; i < all.tones.size(); ++i) {
    EXPECT_EQ(replayed.tones[i].tone, all.tones[i].tone) << "tone " << i;
    // Within the one timer cycle (838 ns) that a tone's start is rounded to.
    EXPECT_NEAR(static_cast<double>((replayed.tones[i].start - replayed.began).count()),
                static_cast<double>((all.tones[i].start - all.began).count()), 838.0)
        << "tone " << i;
  }
  EXPECT_EQ(replayed.ended - replayed.began, all.ended - all.began);
  EXPECT_EQ(real.screen(), whole_machine.screen());
}

// The keyboard is the real one while the games before are played through: Q stops at once.
TEST(FastForward, QStopsTheReplayWhileTheGamesBeforePlayThrough) {
  const auto demo = parse_demo(demos::read_text(demos::demo_path("ten_trees_10000_frames")));
  ASSERT_TRUE(demo);
  HeadlessMachine real;
  real.type_key(platform::KeyEvent{'Q'});
  DemoPlayer player(demo->runs, "replay.demo");
  FastForward fast_forward(real.devices(), [&player] { return player.counts().games >= 30; });
  Services services(fast_forward.devices(), {});
  attach_tap(services, player);
  game::Game game(services);
  EXPECT_EQ(exit_status_of([&] { game.run(); }), 0);
  EXPECT_LT(player.counts().games, 2);
  EXPECT_TRUE(fast_forward.fast());
  EXPECT_TRUE(real.given_back());
}

// A real speaker takes the music on its own thread: while the games before play through, only the
// game's thread reads the queue, and once the game begins only the speaker's (the sanitizer's
// build runs this to see that the two never meet).
TEST(FastForwardThreads, TheSpeakersThreadTakesTheMusicOnlyOnceTheGameBegins) {
  const auto demo = parse_demo(demos::read_text(demos::demo_path("ten_trees_10000_frames")));
  ASSERT_TRUE(demo);
  HeadlessMachine machine;
  platform::system::SilentToneOutput speaker;
  const auto headless = machine.devices();
  const platform::Devices real{headless.display, headless.keyboard, headless.joystick, speaker,
                               headless.clock};
  DemoPlayer player(demo->runs, "replay.demo");
  FastForward fast_forward(real, [&player] { return player.counts().games >= 25; });
  int status = -1;
  {
    Services services(fast_forward.devices(), {});
    attach_tap(services, player);
    game::Game game(services);
    status = exit_status_of([&] { game.run(); });
  }
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(player.played_out());
  EXPECT_FALSE(fast_forward.fast());
  EXPECT_GT(machine.presents(), 0);
}

}  // namespace
}  // namespace slope
