// SPDX-License-Identifier: MIT
#include "terminal/key_decoder.hpp"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "pc_keys.hpp"

namespace slope::platform::terminal {
namespace {

namespace pc = platform::key;

KeyEvent ch(std::uint8_t c, std::uint8_t scan = 0) {
  return {c, scan, false};
}
KeyEvent scan(std::uint8_t s) {
  return {0, s, false};
}
RawKey fn(int code) {
  return {code, true};
}
RawKey text(int code) {
  return {code, false};
}

TEST(KeyDecoder, EachKeyBecomesThePcKey) {
  struct Case {
    RawKey raw;
    std::optional<KeyEvent> key;
  };
  const Case cases[] = {
      {text('f'), ch('f', 0x21)},
      {text('G'), ch('G', 0x22)},
      {text('q'), ch('q', 0x10)},
      {text('1'), ch('1')},
      {text(','), ch(',')},
      {text('\r'), ch(pc::kEnter, 0x1C)},
      {text('\n'), ch(pc::kEnter, 0x1C)},
      {fn(KEY_ENTER), ch(pc::kEnter, 0x1C)},
      {text(127), ch(pc::kBackspace, 0x0E)},
      {text(8), ch(pc::kBackspace, 0x0E)},
      {fn(KEY_BACKSPACE), ch(pc::kBackspace, 0x0E)},
      {text('\t'), ch(pc::kTab, 0x0F)},
      {text(27), ch(pc::kEscape, 0x01)},
      {text(3), KeyEvent{.is_break = true}},
      {text(1), ch(1)},  // Ctrl-A reaches the game as the PC gives it
      {fn(KEY_UP), scan(pc::kUp)},
      {fn(KEY_DOWN), scan(pc::kDown)},
      {fn(KEY_LEFT), scan(pc::kLeft)},
      {fn(KEY_RIGHT), scan(pc::kRight)},
      {fn(KEY_HOME), scan(pc::kHome)},
      {fn(KEY_END), scan(pc::kEnd)},
      {fn(KEY_PPAGE), scan(pc::kPageUp)},
      {fn(KEY_NPAGE), scan(pc::kPageDown)},
      {fn(KEY_IC), scan(pc::kInsert)},
      {fn(KEY_DC), scan(pc::kDelete)},
      {fn(KEY_F(1)), scan(0x3B)},
      {fn(KEY_F(5)), scan(0x3F)},
      {fn(KEY_F(10)), scan(0x44)},
      {fn(KEY_F(11)), scan(pc::kF11)},
      {fn(KEY_F(12)), scan(pc::kF12)},
      {text(0xE9), ch(0x82)},  // é
      {text(0xA3), ch(0x9C)},  // £
      {text(0x2591), ch(0xB0)},
      {text(0x20AC), std::nullopt},  // the euro sign is not in code page 437
      {fn(KEY_F(13)), std::nullopt},
      {fn(KEY_MOUSE), std::nullopt},
      {fn(KEY_RESIZE), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "code " << c.raw.code << (c.raw.is_function_key ? " (key)" : ""));
    EXPECT_EQ(decode_key(c.raw), c.key);
  }
}

TEST(KeyDecoder, EscapeAndALetterIsAlt) {
  struct Case {
    std::vector<RawKey> raws;
    std::vector<KeyEvent> keys;
  };
  const Case cases[] = {
      {{text(27), text('x')}, {scan(0x2D)}},
      {{text(27), text('F')}, {scan(0x21)}},
      {{text(27)}, {ch(27, 0x01)}},
      {{text(27), text(27)}, {ch(27, 0x01), ch(27, 0x01)}},
      {{text(27), text('1')}, {ch(27, 0x01), ch('1')}},
      {{text(27), fn(KEY_UP)}, {ch(27, 0x01), scan(pc::kUp)}},
      {{text('a'), text(27), text('b'), text('c')}, {ch('a', 0x1E), scan(0x30), ch('c', 0x2E)}},
      {{text(3), text(27), text(3)},
       {KeyEvent{.is_break = true}, ch(27, 0x01), KeyEvent{.is_break = true}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_keys(c.raws), c.keys) << "burst of " << c.raws.size();
  }
}

}  // namespace
}  // namespace slope::platform::terminal

namespace slope::platform::terminal {
namespace {

std::vector<RawKey> reads(std::string_view bytes) {
  std::vector<RawKey> raws;
  for (const char c : bytes) raws.push_back({static_cast<unsigned char>(c), false});
  return raws;
}

// The terminal's answers to our queries come in with the keys, at any moment and in any split.
TEST(ReplyFilter, TakesOutTheAnswersAndLetsEveryKeyThrough) {
  struct Case {
    std::vector<std::string_view> bursts;
    std::string_view keys;
    bool attributes;
    std::optional<int> mode_2026;
  };
  const Case cases[] = {
      {{"Y\r"}, "Y\r", false, std::nullopt},
      {{"\x1b[?1;2c"}, "", true, std::nullopt},
      {{"\x1b[?62;22c"}, "", true, std::nullopt},
      {{"\x1b[?6c"}, "", true, std::nullopt},
      {{"\x1b[?2026;2$y\x1b[?62;22c"}, "", true, 2},
      {{"\x1b[?2026;0$y"}, "", false, 0},
      {{"\x1b[?2026;1$y"}, "", false, 1},
      // Late, in the middle of typing: the keys on either side stay in order.
      {{"N", "\x1b[?1;2cY\r"}, "NY\r", true, std::nullopt},
      {{"ab\x1b[?1;2ccd"}, "abcd", true, std::nullopt},
      // Split over reads once its ESC [ ? has come: held, then taken out.
      {{"\x1b[?1", ";2c", "Y"}, "Y", true, std::nullopt},
      {{"\x1b[?2026;", "2$", "y"}, "", false, 2},
      // The Escape key alone, or Escape then '[', is never held back.
      {{"\x1b", "Y"}, "\x1bY", false, std::nullopt},
      {{"\x1b["}, "\x1b[", false, std::nullopt},
      {{"\x1b\x1b[?1;2c"}, "\x1b", true, std::nullopt},
      // What only starts like an answer is typed as it came.
      {{"\x1b[?1;2x"}, "\x1b[?1;2x", false, std::nullopt},
      {{"\x1b[A"}, "\x1b[A", false, std::nullopt},
      {{"\x1b[?1$q"}, "\x1b[?1$q", false, std::nullopt},
      {{"\x1bO"}, "\x1bO", false, std::nullopt},
  };
  for (const Case& c : cases) {
    ReplyFilter filter;
    std::vector<RawKey> keys;
    std::string shown;
    for (const std::string_view burst : c.bursts) {
      const auto raws = reads(burst);
      const auto got = filter.keys_of(raws);
      keys.insert(keys.end(), got.begin(), got.end());
      shown += std::string(burst) + "|";
    }
    EXPECT_EQ(keys, reads(c.keys)) << shown;
    EXPECT_EQ(filter.attributes_answered(), c.attributes) << shown;
    EXPECT_EQ(filter.mode_state(2026), c.mode_2026) << shown;
  }
}

TEST(ReplyFilter, FunctionKeysInsideAStartAreKeys) {
  ReplyFilter filter;
  const std::vector<RawKey> raws = {text(27), text('['), text('?'), fn(KEY_UP), text('c')};
  EXPECT_EQ(filter.keys_of(raws), raws);
  EXPECT_FALSE(filter.attributes_answered());
}

}  // namespace
}  // namespace slope::platform::terminal
