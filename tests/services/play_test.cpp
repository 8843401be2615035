// SPDX-License-Identifier: MIT
// The player's comforts around the game, over the real game on the headless machine: the pause,
// the size notice, a stop from outside, the easy keys and the Caps Lock hint. None of them may
// change what the game computes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "game_harness.hpp"
#include "input_tap.hpp"
#include "pc_keys.hpp"

namespace slope::game::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// On any row: the notice's own place is a test of its own, and a notice elsewhere must still be
// seen as a pause, so that the scripts go on and fail instead of waiting for it for ever.
bool shows_pause(const ScreenImage& screen) {
  return screen_text(screen).find(std::string(kPauseNotice)) != std::string::npos;
}

// TIME as the panel shows it, "MM:SS".
std::string shown_time(const ScreenImage& screen) {
  return row_text(screen, 4, 31, 35);
}

KeyEvent scan_key(std::uint8_t scan_code) {
  return KeyEvent{0, scan_code, false};
}

KeyEvent escape_key() {
  return KeyEvent{platform::key::kEscape, platform::key::kScanEscape, false};
}

// One game steered with H at frame 5 and F at frame 40, from the keyboard; `at_frame_10` runs at
// the picture of frame 10 and `while_paused` at every picture of a pause, with how many came
// before it. Gives the game's own pictures up to the game over, the pause's left out.
struct PlayedGame {
  std::vector<ScreenImage> frames;
  int pause_pictures = 0;
  std::optional<int> status;
  platform::MonoTime ended{};
};

PlayedGame play_one_game(GameHarness& h, const std::function<void()>& at_frame_10,
                         const std::function<void(int)>& while_paused) {
  PlayedGame played;
  h.machine.type_text("N\r", 0ms);
  played.status = h.run([&](Moment& m) {
    if (shows_pause(m.screen)) {
      while_paused(played.pause_pictures++);
      return;
    }
    if (m.game_over) {
      played.frames.push_back(m.screen);
      played.ended = h.machine.now();
      throw StopRun{};
    }
    if (!m.new_frame || m.state.asked != 1) return;
    played.frames.push_back(m.screen);
    if (m.frame == 5) h.machine.type_key(key('H'));
    if (m.frame == 40) h.machine.type_key(key('F'));
    if (m.frame == 10) at_frame_10();
  });
  return played;
}

TEST(Pause, TheGameGoesOnAfterItExactlyAsWithoutItAndItsClockStandsStill) {
  GameHarness plain(GameHarness::time_for(13, 47));
  const auto without = play_one_game(
      plain, [] {}, [](int) {});

  GameHarness paused(GameHarness::time_for(13, 47));
  std::string notice_row;
  const auto with = play_one_game(
      paused, [&] { paused.machine.type_key(key('P')); },
      [&](int n) {
        if (n == 0) {
          notice_row = row_text(paused.machine.screen(), 12);
          // The notice is on the picture only: the game's own screen is untouched.
          EXPECT_FALSE(shows_pause(paused.services->screen_image()));
        }
        // A key typed while paused goes on with the game, and does not reach it.
        if (n == 0) paused.machine.type_key(key('F'), paused.machine.now() + 11s);
      });

  ASSERT_FALSE(without.status) << "the game ended before its game over";
  ASSERT_FALSE(with.status);
  EXPECT_THAT(notice_row, HasSubstr("PAUSED: any key goes on, Q quits"));
  // The pause slept until the key: one picture, and no wake-up before the key came ...
  EXPECT_EQ(with.pause_pictures, 1);
  // ... though over ten seconds passed in it ...
  EXPECT_GE(with.ended - without.ended, 10s);
  // ... and every picture of the game, TIME included, is as it was without it.
  ASSERT_EQ(with.frames.size(), without.frames.size());
  for (std::size_t i = 0; i < with.frames.size(); ++i) {
    ASSERT_EQ(screen_text(with.frames[i]), screen_text(without.frames[i])) << "picture " << i;
    ASSERT_EQ(with.frames[i], without.frames[i]) << "picture " << i;
  }
}

// The notice stands in the middle of row 12, a blank either side, bright white on blue, over
// the picture only; every other cell of the picture is the game's own.
TEST(Pause, TheNoticeStandsInTheMiddleOfRow12) {
  GameHarness h(GameHarness::time_for(13, 47));
  ScreenImage paused;
  ScreenImage game_screen;
  const auto played = play_one_game(
      h, [&] { h.machine.type_key(key('P')); },
      [&](int n) {
        if (n == 0) {
          paused = h.machine.screen();
          game_screen = h.services->screen_image();
        }
        h.machine.type_key(key(' '));
      });
  ASSERT_FALSE(played.status);
  ASSERT_EQ(played.pause_pictures, 1);
  const std::string notice = " " + std::string(kPauseNotice) + " ";
  const int first = 24;  // 23 columns either side of its 34
  ASSERT_EQ(notice.size(), 34u);
  EXPECT_EQ(row_text(paused, 12, first, first + 33), notice);
  for (int row = 1; row <= platform::kRows; ++row) {
    for (int column = 1; column <= platform::kColumns; ++column) {
      const bool in_notice = row == 12 && column >= first && column < first + 34;
      if (in_notice) {
        EXPECT_EQ(paused.at(row, column).attribute, 0x1F) << column;
      } else {
        EXPECT_EQ(paused.at(row, column), game_screen.at(row, column)) << row << "," << column;
      }
    }
  }
  EXPECT_FALSE(paused.cursor_visible);
}

TEST(Pause, ThePauseKeyPausesAndQWhilePausedEndsTheRunAsQAtGameOverDoes) {
  for (const KeyEvent pause_key : {key('p'), scan_key(platform::key::kPause), escape_key()}) {
    GameHarness h(GameHarness::time_for(3, 9));
    const auto played = play_one_game(
        h, [&] { h.machine.type_key(pause_key); },
        [&](int n) {
          if (n == 0) h.machine.type_key(key('q'), h.machine.now() + 2s);
        });
    EXPECT_EQ(played.status, 0);
    EXPECT_EQ(played.pause_pictures, 1);
    EXPECT_TRUE(h.machine.given_back());
  }
}

TEST(Pause, AtTheQuestionAndAtGameOverPAndEscAreTheKeysTheyAlwaysWere) {
  for (const KeyEvent pause_key : {key('P'), escape_key()}) {
    GameHarness h(GameHarness::time_for(8, 20));
    // At the question Esc erases the line typed so far: the Y before it does not count.
    h.machine.type_text("Y", 0ms);
    h.machine.type_key(pause_key, 0ms);
    h.machine.type_text("\r", 0ms);
    bool paused = false;
    const auto status = h.run([&](Moment& m) {
      paused = paused || shows_pause(m.screen);
      if (m.game == 1 && !m.game_over && m.new_frame && m.frame == 3) hit_next_frame(m.state);
      if (m.game == 1 && m.game_over && m.new_frame) h.machine.type_key(pause_key);
      if (m.game == 2) throw StopRun{};
    });
    const bool esc = pause_key == escape_key();
    EXPECT_FALSE(status) << "the key at game over did not start a new game";
    EXPECT_FALSE(paused);
    // "YP" is an answer that begins with Y; Esc left an empty one.
    EXPECT_EQ(h.game->state().joystick_mode, esc ? 0 : 1);
  }
}

TEST(SizeNotice, PausesPlayUntilTheScreenCanBeSeenAndAKeyGoesOn) {
  GameHarness h(GameHarness::time_for(21, 5));
  h.machine.type_text("N\r", 0ms);
  int hidden_pictures = 0;
  int frame_when_hidden = 0;
  int frames_after = 0;
  bool notice_after = false;
  const auto status = h.run([&](Moment& m) {
    if (m.state.asked != 1) return;
    if (hidden_pictures > 0 && hidden_pictures <= 60) {
      // Behind the notice the game does not move, and only Q would count.
      EXPECT_EQ(m.state.frame_count, frame_when_hidden);
      if (++hidden_pictures == 20) h.machine.type_key(key('G'));
      if (hidden_pictures == 60) h.machine.set_shows_screen(true);
      return;
    }
    if (hidden_pictures > 60 && shows_pause(m.screen)) {
      // Seen again, play stays paused until a key.
      notice_after = true;
      h.machine.type_key(key('x'));
      return;
    }
    if (!m.new_frame || m.game_over) return;
    if (m.frame == 10 && hidden_pictures == 0) {
      h.machine.set_shows_screen(false);
      frame_when_hidden = m.frame;
      hidden_pictures = 1;
    }
    if (hidden_pictures > 60 && ++frames_after == 5) throw StopRun{};
  });
  EXPECT_FALSE(status);
  EXPECT_TRUE(notice_after);
  EXPECT_EQ(h.game->state().frame_count, frame_when_hidden + 5);
}

TEST(SizeNotice, ItsQQuitsInPlayAndAtTheQuestion) {
  for (const bool at_question : {false, true}) {
    GameHarness h(GameHarness::time_for(2, 2));
    if (at_question) {
      h.machine.set_shows_screen(false);
      h.machine.type_text("Q", 0ms);
    } else {
      h.machine.type_text("N\r", 0ms);
    }
    const auto status = h.run([&](Moment& m) {
      if (!at_question && m.state.asked == 1 && m.new_frame && m.frame == 10) {
        h.machine.set_shows_screen(false);
        h.machine.type_key(key('Q'));
      }
    });
    EXPECT_EQ(status, 0) << (at_question ? "at the question" : "in play");
    EXPECT_TRUE(h.machine.given_back());
    EXPECT_EQ(h.game->state().asked, at_question ? 0 : 1);
  }
}

// Behind the notice at the question every key but Q is typed blind and dropped; the break key
// still ends the program there, as it does at the question seen. (A Q a second later would end
// it with 0.)
TEST(SizeNotice, TheBreakKeyStillEndsTheProgramAtTheQuestion) {
  GameHarness h(GameHarness::time_for(2, 2));
  h.machine.set_shows_screen(false);
  h.machine.type_text("N", 0ms);
  h.machine.press_break(10ms);
  h.machine.type_text("Q", 1s);
  const auto status = h.run([](Moment&) {});
  EXPECT_EQ(status, 130);
  EXPECT_TRUE(h.machine.given_back());
  EXPECT_EQ(h.game->state().asked, 0);
}

TEST(StopFromOutside, TimeDoesNotJumpAndPlayWaitsForThePlayer) {
  GameHarness h(GameHarness::time_for(30, 30));
  h.machine.type_text("N\r", 0ms);
  std::string time_before;
  std::string time_after;
  bool paused = false;
  const auto status = h.run([&](Moment& m) {
    if (shows_pause(m.screen)) {
      paused = true;
      h.machine.type_key(key(' '));
      return;
    }
    if (!m.new_frame || m.game_over || m.state.asked != 1) return;
    if (m.frame == 40) {
      time_before = shown_time(m.screen);
      h.machine.stop_for(std::chrono::minutes(5));
    }
    if (m.frame == 41) {
      time_after = shown_time(m.screen);
      throw StopRun{};
    }
  });
  EXPECT_FALSE(status);
  EXPECT_TRUE(paused);
  EXPECT_EQ(time_before, "00:03");
  EXPECT_EQ(time_after, time_before);
}

// A stop from outside in the middle of a pause is part of the pause: once the player goes on,
// TIME stands where it stood, counted once, and play does not pause a second time.
TEST(StopFromOutside, DuringThePauseIsPartOfIt) {
  GameHarness plain(GameHarness::time_for(13, 47));
  const auto without = play_one_game(
      plain, [] {}, [](int) {});
  GameHarness h(GameHarness::time_for(13, 47));
  const auto with = play_one_game(
      h, [&] { h.machine.type_key(key('P')); },
      [&](int n) {
        if (n == 0) h.machine.stop_for(std::chrono::minutes(5));  // Ctrl-Z, then fg
        h.machine.type_key(key(' '), h.machine.now() + 2s);
      });
  ASSERT_FALSE(without.status);
  ASSERT_FALSE(with.status);
  EXPECT_EQ(with.pause_pictures, 1) << "play paused again after the stop";
  ASSERT_EQ(with.frames.size(), without.frames.size());
  for (std::size_t i = 0; i < with.frames.size(); ++i) {
    ASSERT_EQ(shown_time(with.frames[i]), shown_time(without.frames[i])) << "picture " << i;
    ASSERT_EQ(with.frames[i], without.frames[i]) << "picture " << i;
  }
}

// A key at frame 5 and one at frame 10, and the direction at frame 12.
struct SteerCase {
  const char* what;
  bool easy;
  KeyEvent first;
  KeyEvent second;
  int direction;
  bool hint;  // the Caps Lock hint shows at the end
};

class Steering : public ::testing::TestWithParam<SteerCase> {};

TEST_P(Steering, EasyKeysSteerAsFGHAndExactKeysAreUnchanged) {
  const auto& c = GetParam();
  GameHarness h(GameHarness::time_for(40, 1));
  h.services = std::make_unique<Services>(h.machine.devices(), ServicesOptions{15, c.easy});
  h.game = std::make_unique<Game>(*h.services);
  h.machine.type_text("N\r", 0ms);
  const auto status = h.run([&](Moment& m) {
    if (!m.new_frame || m.game_over || m.state.asked != 1) return;
    // No tree reaches the skier before the end.
    m.state.tree_count = 1;
    m.state.tree_row[1] = 1;
    if (m.frame == 5) h.machine.type_key(c.first);
    if (m.frame == 10) h.machine.type_key(c.second);
    if (m.frame == 12) throw StopRun{};
  });
  EXPECT_FALSE(status);
  EXPECT_EQ(h.game->state().direction, c.direction);
  EXPECT_EQ(h.machine.margin().hint, c.hint ? caps_lock_hint(kEasyKeysOption) : std::string());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Steering,
    ::testing::Values(
        SteerCase{"exact f does nothing", false, key('H'), key('f'), 1, true},
        SteerCase{"exact h does nothing", false, key('F'), key('h'), -1, true},
        SteerCase{"exact g does nothing", false, key('H'), key('g'), 1, true},
        SteerCase{"exact arrow does nothing", false, key('H'), scan_key(platform::key::kLeft), 1,
                  false},
        SteerCase{"exact F steers and the hint goes", false, key('f'), key('F'), -1, false},
        SteerCase{"easy f", true, key('H'), key('f'), -1, false},
        SteerCase{"easy g", true, key('H'), key('g'), 0, false},
        SteerCase{"easy h", true, key('F'), key('h'), 1, false},
        SteerCase{"easy Left", true, key('H'), scan_key(platform::key::kLeft), -1, false},
        SteerCase{"easy Down", true, key('F'), scan_key(platform::key::kDown), 0, false},
        SteerCase{"easy Right", true, key('F'), scan_key(platform::key::kRight), 1, false},
        SteerCase{"easy F still", true, key('H'), key('F'), -1, false},
        SteerCase{"easy other key", true, key('H'), key('j'), 1, false}),
    [](const auto& test_info) {
      std::string name;
      for (const char ch : std::string(test_info.param.what)) name += std::isalnum(ch) ? ch : '_';
      return name;
    });

TEST(Margin, TheLegendStaysAndWhatIsAskedFollowsTheQuestionPlayThePauseAndGameOver) {
  using platform::Asking;
  GameHarness h(GameHarness::time_for(5, 50));
  std::vector<Asking> asked;
  const auto note = [&] {
    if (asked.empty() || asked.back() != h.machine.margin().asking) {
      asked.push_back(h.machine.margin().asking);
    }
    EXPECT_EQ(h.machine.margin().legend, kLegend);
  };
  const auto status = h.run([&](Moment& m) {
    note();
    // The answer comes once the question waits for it.
    if (m.state.asked != 1 && h.machine.keys_waiting() == 0) h.machine.type_text("N\r");
    if (shows_pause(m.screen)) {
      h.machine.type_key(key(' '));
      return;
    }
    if (!m.new_frame || m.state.asked != 1) return;
    if (m.game == 1 && !m.game_over && m.frame == 3) h.machine.type_key(key('P'));
    if (m.game == 1 && !m.game_over && m.frame == 6) hit_next_frame(m.state);
    if (m.game == 1 && m.game_over) h.machine.type_key(key(' '));
    if (m.game == 2 && m.frame == 2) throw StopRun{};
  });
  EXPECT_FALSE(status);
  EXPECT_EQ(asked, (std::vector<Asking>{Asking::question, Asking::play, Asking::pause, Asking::play,
                                        Asking::game_over, Asking::play}));
  EXPECT_EQ(h.machine.margin().notice, "") << "keyboard play never looks at the stick";
}

TEST(Margin, JoystickPlayWithNoStickSaysSoUntilOneAnswers) {
  GameHarness h(GameHarness::time_for(7, 7));
  h.machine.set_axes({});
  h.machine.type_text("Y\r", 0ms);
  std::vector<std::string> notices;
  const auto status = h.run([&](Moment& m) {
    if (!m.new_frame || m.game_over || m.state.asked != 1) return;
    notices.push_back(h.machine.margin().notice);
    // A second stick alone does not steer: the first stick's x axis is the one read.
    if (m.frame == 3) h.machine.set_axes({std::nullopt, std::nullopt, 128, 128});
    if (m.frame == 6) h.machine.set_axis(0, 128);
    if (m.frame == 9) h.machine.set_axes({});
    if (m.frame == 11) throw StopRun{};
  });
  EXPECT_FALSE(status);
  const std::string none(kNoStickNotice);
  // Each frame's picture shows what that frame's reading found.
  EXPECT_EQ(notices,
            (std::vector<std::string>{none, none, none, none, none, none, "", "", "", none, none}));
  EXPECT_EQ(h.machine.margin().message(), none);
}

// Writes down what the key polls gave the game, and the line editor's keys.
class KeysSeen final : public InputTap {
 public:
  bool plays_back() const override { return false; }
  const InputEvent* replay(const InputRead&) override { return nullptr; }
  void record(const InputEvent& e) override {
    if ((e.read.stream == InputStream::poll || e.read.stream == InputStream::line) &&
        !e.text.empty()) {
      keys.push_back(e.text);
    }
  }
  std::string problem() const override { return {}; }
  void stopped_by_player() override {}
  std::vector<std::string> keys;
};

TEST(EasyKeys, TheQuestionAndTheGameOverWaitAreUnchanged) {
  GameHarness h(GameHarness::time_for(12, 12));
  h.services = std::make_unique<Services>(h.machine.devices(), ServicesOptions{15, true});
  h.game = std::make_unique<Game>(*h.services);
  KeysSeen seen;
  h.services->set_input_tap(&seen);
  // "y" is not "Y": the lower-case answer is still keyboard play.
  h.machine.type_text("y\r", 0ms);
  const auto status = h.run([&](Moment& m) {
    if (m.game == 1 && !m.game_over && m.new_frame && m.frame == 3) hit_next_frame(m.state);
    // At game over an arrow key is any key, and plays again, as it always did.
    if (m.game == 1 && m.game_over && m.new_frame) {
      h.machine.type_key(scan_key(platform::key::kLeft));
    }
    if (m.game == 2) throw StopRun{};
  });
  EXPECT_FALSE(status);
  EXPECT_EQ(h.game->state().joystick_mode, 0);
  const std::string left{'\0', static_cast<char>(platform::key::kLeft)};
  EXPECT_EQ(seen.keys, (std::vector<std::string>{"y", "\r", left}));
}

}  // namespace
}  // namespace slope::game::testing
