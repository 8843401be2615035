// SPDX-License-Identifier: MIT
// The hints on the picture, over the real game on the headless machine: where and when each
// stands, that the game's own screen never holds one, and that a hint never stands over a cell
// the game drew.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include "game_harness.hpp"

namespace slope::game::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

void use_options(GameHarness& h, bool hints, bool easy_keys = false) {
  ServicesOptions options;
  options.hints = hints;
  options.easy_keys = easy_keys;
  h.services = std::make_unique<Services>(h.machine.devices(), options);
  h.game = std::make_unique<Game>(*h.services);
}

constexpr std::uint8_t kHintAttribute = 0x1F;  // bright white on blue, as the pause notice

std::string padded(std::string_view text) {
  return " " + std::string(text) + " ";
}

// Whether `text` stands at `row` from `column`, in the hints' colours.
bool hint_at(const ScreenImage& picture, int row, int column, std::string_view text) {
  const int last = column + static_cast<int>(text.size()) - 1;
  if (row_text(picture, row, column, last) != text) return false;
  for (int c = column; c <= last; ++c) {
    if (picture.at(row, c).attribute != kHintAttribute) return false;
  }
  return true;
}

bool drawn(const platform::Cell& cell) {
  return cell.character != ' ' && cell.character != 0;
}

// The picture is the game's screen wherever the game drew a character, and its cursor and border
// are the screen's.
::testing::AssertionResult only_over_blank_cells(const ScreenImage& picture,
                                                 const ScreenImage& screen) {
  for (int row = 1; row <= platform::kRows; ++row) {
    for (int column = 1; column <= platform::kColumns; ++column) {
      if (drawn(screen.at(row, column)) && !(picture.at(row, column) == screen.at(row, column))) {
        return ::testing::AssertionFailure()
               << "a hint over the game's cell at row " << row << ", column " << column << "\n"
               << screen_text(picture);
      }
    }
  }
  if (picture.cursor_row != screen.cursor_row || picture.cursor_column != screen.cursor_column ||
      picture.cursor_visible != screen.cursor_visible || picture.border != screen.border) {
    return ::testing::AssertionFailure() << "the cursor or the border is not the screen's";
  }
  return ::testing::AssertionSuccess();
}

// No tree reaches the skier: tree 1 alone, at the top.
void keep_the_slope_clear(GameState& s) {
  s.tree_count = 1;
  s.tree_row[1] = 1;
}

// Under the question, centred, two rows down; with a second prompt after "?Redo from start",
// under that one; with the prompt in the last row the screen scrolls, two rows over it, unless
// the game wrote there (it did: "?Redo from start"). The game's screen never has it, and the answer
// takes it away.
TEST(Hints, TheQuestionsHintStandsTwoRowsUnderThePrompt) {
  const std::string hint = padded(kQuestionHint);
  const int column = (platform::kColumns - static_cast<int>(hint.size())) / 2 + 1;
  struct Case {
    const char* typed;  // before the answer
    int prompt_row;
    int hint_row;  // 0: nowhere
  };
  for (const Case c :
       {Case{"", 13, 15}, Case{"A,B\r", 15, 17}, Case{"A,B\rA,B\rA,B\rA,B\rA,B\rA,B\r", 24, 0}}) {
    SCOPED_TRACE(c.typed);
    GameHarness h(GameHarness::time_for(4, 5));
    use_options(h, true);
    h.machine.type_text(c.typed, 0ms);
    h.machine.type_text("N\r", 2s);
    int at_prompt = 0;
    int after_answer = 0;
    const auto status = h.run([&](Moment& m) {
      const ScreenImage& screen = h.services->screen_image();
      EXPECT_TRUE(only_over_blank_cells(m.screen, screen));
      EXPECT_THAT(screen_text(screen), ::testing::Not(HasSubstr(std::string(kQuestionHint))));
      if (m.state.asked != 1 && screen.cursor_row == c.prompt_row) {
        ++at_prompt;
        if (c.hint_row == 0) {
          EXPECT_THAT(screen_text(m.screen), ::testing::Not(HasSubstr(hint)));
        } else {
          EXPECT_TRUE(hint_at(m.screen, c.hint_row, column, hint)) << screen_text(m.screen);
        }
      }
      if (m.state.asked == 1) {
        EXPECT_THAT(screen_text(m.screen), ::testing::Not(HasSubstr(std::string(kQuestionHint))));
        if (++after_answer == 3) throw StopRun{};
      }
    });
    EXPECT_FALSE(status);
    EXPECT_GT(at_prompt, 0) << "the prompt never waited on row " << c.prompt_row;
    EXPECT_EQ(after_answer, 3);
  }
}

// In the first game, in the panel's empty row 23, for its first ten seconds by the game's clock;
// neither at YOUR DEAD nor in the second game.
TEST(Hints, ThePauseHintStandsInTheFirstTenSecondsOfTheFirstGame) {
  GameHarness h(GameHarness::time_for(7, 31));
  use_options(h, true);
  h.machine.type_text("N\r", 0ms);
  const std::string hint = padded(kPauseHint);
  int last_frame_with = 0;
  int first_frame_without = 0;
  bool at_game_over = false;
  bool in_second_game = false;
  const auto status = h.run([&](Moment& m) {
    if (m.state.asked != 1) return;
    EXPECT_TRUE(only_over_blank_cells(m.screen, h.services->screen_image()));
    const bool shown = hint_at(m.screen, 23, 31, hint);
    if (m.game_over) {
      at_game_over = at_game_over || shown;
      if (m.new_frame) h.machine.type_key(key('x'));
      return;
    }
    if (m.game == 2) {
      in_second_game = in_second_game || shown;
      if (m.frame == 30) throw StopRun{};
      return;
    }
    if (!m.new_frame) return;
    keep_the_slope_clear(m.state);
    if (shown) {
      EXPECT_EQ(first_frame_without, 0) << "the hint came back at frame " << m.frame;
      last_frame_with = m.frame;
    } else if (first_frame_without == 0) {
      first_frame_without = m.frame;
    }
    if (m.frame == 200) hit_next_frame(m.state);
  });
  EXPECT_FALSE(status);
  // At 15 frames a second, ten seconds of the game's clock end about frame 151 (a frame period
  // is a whole number of nanoseconds, a hair short of a fifteenth of a second).
  EXPECT_NEAR(last_frame_with, 150, 1);
  EXPECT_EQ(first_frame_without, last_frame_with + 1);
  EXPECT_FALSE(at_game_over);
  EXPECT_FALSE(in_second_game);
}

// A lower-case steering key: the Caps Lock hint on the screen too, in the panel's two empty rows,
// in place of the pause hint, until F, G or H; never with the easy keys.
TEST(Hints, ALowerCaseKeyShowsTheCapsLockHintOnTheScreenUntilAnUpperCaseOne) {
  const std::string news = padded(kCapsLockOff);
  const std::string advice = padded(caps_lock_advice(kEasyKeysOption));
  for (const bool easy : {false, true}) {
    SCOPED_TRACE(easy ? "easy keys" : "exact keys");
    GameHarness h(GameHarness::time_for(11, 12));
    use_options(h, true, easy);
    h.machine.type_text("N\r", 0ms);
    std::ostringstream seen;  // per frame: C the Caps Lock hint, P the pause hint, - neither
    const auto status = h.run([&](Moment& m) {
      if (m.state.asked != 1 || m.game_over || !m.new_frame) return;
      keep_the_slope_clear(m.state);
      EXPECT_TRUE(only_over_blank_cells(m.screen, h.services->screen_image()));
      const bool caps = hint_at(m.screen, 21, 31, news) && hint_at(m.screen, 23, 31, advice);
      seen << (caps ? 'C' : hint_at(m.screen, 23, 31, padded(kPauseHint)) ? 'P' : '-');
      if (m.frame == 4) h.machine.type_key(key('f'));
      if (m.frame == 8) h.machine.type_key(key('g'));
      if (m.frame == 11) h.machine.type_key(key('G'));
      if (m.frame == 14) throw StopRun{};
    });
    EXPECT_FALSE(status);
    // A key typed at a frame's picture is read by the next frame, which shows what it did.
    EXPECT_EQ(seen.str(), easy ? "PPPPPPPPPPPPPP" : "PPPPCCCCCCCPPP");
  }
}

// A whole session of two games with a pause, steering, lower-case keys and Q: with the hints, no
// picture has anything over a cell the game drew; without them, every picture but the pause's
// is the game's screen itself.
TEST(Hints, NeverOverTheGamesCellsAndNoneWhenTurnedOff) {
  for (const bool hints : {true, false}) {
    SCOPED_TRACE(hints ? "hints on" : "hints off");
    GameHarness h(GameHarness::time_for(13, 47));
    use_options(h, hints);
    h.machine.type_text("N\r", 1s);
    int pictures = 0;
    int differing = 0;
    const auto status = h.run([&](Moment& m) {
      const ScreenImage& screen = h.services->screen_image();
      if (screen_text(m.screen).find(std::string(kPauseNotice)) != std::string::npos) {
        h.machine.type_key(key('x'));
        return;
      }
      ++pictures;
      if (!(m.screen == screen)) ++differing;
      EXPECT_TRUE(only_over_blank_cells(m.screen, screen));
      if (!m.new_frame) return;
      if (m.game_over) {
        h.machine.type_key(key(m.game == 1 ? 'x' : 'Q'));
        return;
      }
      if (m.frame == 3) h.machine.type_key(key('h'));
      if (m.frame == 6) h.machine.type_key(key('P'));
      if (m.frame == 9) h.machine.type_key(key('H'));
      if (m.frame == 20) h.machine.type_key(key('F'));
    });
    EXPECT_EQ(status, 0);
    EXPECT_GT(pictures, 20);
    if (hints) {
      EXPECT_GT(differing, 10) << "the hints were not drawn";
    } else {
      EXPECT_EQ(differing, 0);
    }
  }
}

}  // namespace
}  // namespace slope::game::testing
