// SPDX-License-Identifier: MIT
// Game over: its texts, the discard of typed keys, the wait for a key or a button, replay and
// quit.

#include <chrono>
#include <vector>

#include "game_harness.hpp"

namespace slope::game::testing {
namespace {

using std::chrono::seconds;

// Plays keyboard games that end at frame 3; `at_game_over` runs at each pass of a game-over wait
// (pass 1 is its first picture), `in_play` at each frame.
struct Script {
  std::function<void(GameHarness&, Moment&, int pass)> at_game_over;
  std::function<void(GameHarness&, Moment&)> in_play;
  int stop_at_game = 99;
};

struct Outcome {
  std::optional<int> status;
  int games_started = 0;
  std::vector<int> game_over_passes;  // passes of each game's wait that were shown
};

Outcome play(const Script& script, const std::string& answer = "N\r") {
  GameHarness harness(GameHarness::time_for(10, 20));
  harness.machine.type_text(answer);
  Outcome out;
  int pass = 0;
  out.status = harness.run([&](Moment& m) {
    if (m.game > out.games_started) {
      out.games_started = m.game;
      out.game_over_passes.push_back(0);
      pass = 0;
      if (m.game == script.stop_at_game) throw StopRun{};
    }
    if (m.game_over) {
      ++pass;
      out.game_over_passes.back() = pass;
      if (pass > 200) throw StopRun{};
      if (script.at_game_over) script.at_game_over(harness, m, pass);
      return;
    }
    if (m.frame == 0) return;
    if (script.in_play) script.in_play(harness, m);
    if (m.frame == 2) hit_next_frame(m.state);
  });
  return out;
}

TEST(GameOver, ShowsItsTextsOverTheLastFrame) {
  Script script;
  bool checked = false;
  script.at_game_over = [&](GameHarness&, Moment& m, int pass) {
    if (pass != 1) return;
    checked = true;
    EXPECT_EQ(row_text(m.screen, 10, 10, 18), "YOUR DEAD");
    EXPECT_EQ(row_text(m.screen, 11, 5, 27), "TAP A KEY TO PLAY AGAIN");
    EXPECT_EQ(row_text(m.screen, 12, 10, 21), "OR Q TO QUIT");
    EXPECT_EQ(m.screen.at(11, 5).attribute, 0x0c) << "light red on black";
    EXPECT_EQ(row_text(m.screen, 18, 20, 24), " /║\\ ") << "the tree that hit stays";
    EXPECT_EQ(row_text(m.screen, 20, 20, 22), "-║-") << "and so does the skier";
    throw StopRun{};
  };
  play(script);
  EXPECT_TRUE(checked);
}

TEST(GameOver, QuitKeysEndTheProgramWithStatusZero) {
  for (const char quit : {'Q', 'q'}) {
    Script script;
    script.at_game_over = [&](GameHarness& h, Moment&, int pass) {
      if (pass == 3) h.machine.type_key(key(quit));
    };
    const auto out = play(script);
    EXPECT_EQ(out.status, 0) << quit;
    EXPECT_EQ(out.games_started, 1) << quit;
  }
}

TEST(GameOver, AnyOtherKeyOrTheBreakStartsANewGame) {
  const std::vector<KeyEvent> keys = {
      key('x'), key('F'), key(' '), key('Y'), KeyEvent{0, 0x48, false}, KeyEvent{0, 0, true}};
  for (const auto& k : keys) {
    Script script;
    script.stop_at_game = 2;
    script.at_game_over = [&](GameHarness& h, Moment&, int pass) {
      if (pass == 2) h.machine.type_key(k);
    };
    const auto out = play(script);
    EXPECT_FALSE(out.status.has_value()) << int{k.character};
    EXPECT_EQ(out.games_started, 2) << int{k.character};
    EXPECT_EQ(out.game_over_passes[0], 2) << "the wait ends at the key";
  }
}

TEST(GameOver, KeysTypedDuringPlayAreDiscarded) {
  for (const char* answer : {"N\r", "Y\r"}) {
    Script script;
    // In keyboard mode the frames take one key each; the rest wait in the buffer.
    script.in_play = [](GameHarness& h, Moment& m) {
      if (m.frame == 2) h.machine.type_text("xyzw");
    };
    script.at_game_over = [](GameHarness& h, Moment&, int pass) {
      if (pass == 5) h.machine.type_key(key('Q'));
    };
    const auto out = play(script, answer);
    EXPECT_EQ(out.status, 0) << answer;
    // Five waits, then the picture the end of the program leaves.
    EXPECT_EQ(out.game_over_passes[0], 6) << answer << ": the typed keys did not end the wait";
  }
}

TEST(GameOver, NewGameStartsOnBlackWithTheQuestionNotAskedAgain) {
  Script script;
  script.stop_at_game = 3;
  std::vector<int> modes;
  script.at_game_over = [&](GameHarness& h, Moment& m, int pass) {
    if (pass == 1) modes.push_back(m.state.joystick_mode);
    if (pass == 1) h.machine.type_key(key('G'));
  };
  script.in_play = [](GameHarness&, Moment& m) {
    if (m.game > 1 && m.frame == 1) {
      EXPECT_EQ(m.screen.at(10, 10).attribute, 0x00) << "cleared in black on black";
      EXPECT_EQ(row_text(m.screen, 10, 10, 18), "         ");
      EXPECT_EQ(m.screen.at(10, 40).attribute, 0x07);
    }
  };
  const auto out = play(script, "Y\r");
  EXPECT_EQ(out.games_started, 3);
  EXPECT_EQ(modes, (std::vector<int>{1, 1}));
}

TEST(GameOver, LatchedSecondStickButtonEndsTheNextWaitAtOnce) {
  Script script;
  script.stop_at_game = 4;
  script.in_play = [](GameHarness& h, Moment& m) {
    // Before the first game over the buttons are not sampled, so this press is lost.
    if (m.frame == 1) h.machine.tap_button(kSecondStickFire);
  };
  script.at_game_over = [](GameHarness& h, Moment&, int pass) {
    if (pass == 3) h.machine.type_key(key(' '));
  };
  const auto out = play(script);
  ASSERT_EQ(out.games_started, 4);
  EXPECT_EQ(out.game_over_passes[0], 3) << "the first game waits for the key";
  EXPECT_EQ(out.game_over_passes[1], 0) << "the second game's wait ends before it shows";
  EXPECT_EQ(out.game_over_passes[2], 0);
}

TEST(GameOver, FirstStickSecondButtonCountsOnlyWhileHeld) {
  Script script;
  script.stop_at_game = 2;
  script.at_game_over = [](GameHarness& h, Moment&, int pass) {
    if (pass == 2) h.machine.tap_button(kFirstStickSecondFire);
    // The first stick's first button is never looked at.
    if (pass == 3) h.machine.set_button(kFirstStickFire, true);
    if (pass == 4) h.machine.tap_button(kFirstStickFire);
    if (pass == 6) h.machine.set_button(kFirstStickSecondFire, true);
  };
  const auto out = play(script);
  EXPECT_EQ(out.games_started, 2);
  EXPECT_EQ(out.game_over_passes[0], 6);
}

TEST(GameOver, WaitBlocksInsteadOfSpinning) {
  Script script;
  int waits_before = 0;
  script.at_game_over = [&](GameHarness& h, Moment&, int pass) {
    if (pass == 1) waits_before = h.machine.key_waits();
    if (pass == 40) {
      // One blocking wait a pass, each about a sampling tick of the buttons.
      EXPECT_EQ(h.machine.key_waits() - waits_before, 39);
      h.machine.type_key(key('q'));
    }
  };
  EXPECT_EQ(play(script).status, 0);
}

}  // namespace
}  // namespace slope::game::testing
