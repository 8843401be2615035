// SPDX-License-Identifier: MIT
#include "terminal/key_decoder.hpp"

#include <curses.h>
#include <gtest/gtest.h>

#include <clocale>
#include <initializer_list>
#include <random>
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
      {text(31), ch(31)},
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
      {fn(KEY_SUSPEND), scan(pc::kPause)},  // the Pause key, where the terminal sends one
      {fn(KEY_A1), scan(pc::kHome)},        // the keypad without Num Lock
      {fn(KEY_C3), scan(pc::kPageDown)},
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

// The decoder reads the locale's encoding, which the test sets for itself.
class InLocale {
 public:
  explicit InLocale(const char* name) : before_(std::setlocale(LC_CTYPE, nullptr)) {
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~InLocale() { std::setlocale(LC_CTYPE, before_.c_str()); }
  InLocale(const InLocale&) = delete;
  InLocale& operator=(const InLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string before_;
  bool ok_ = false;
};

std::vector<RawKey> characters(std::initializer_list<int> codes) {
  std::vector<RawKey> out;
  for (const int c : codes) out.push_back({c, false});
  return out;
}

using Encoding = CharacterDecoder::Encoding;

// The characters a decoder makes of bursts of bytes.
std::vector<RawKey> decoded(Encoding encoding, const std::vector<std::string_view>& bursts) {
  CharacterDecoder decoder(encoding);
  std::vector<RawKey> got;
  for (const auto burst : bursts) {
    const auto some = decoder.characters_of(reads(burst));
    got.insert(got.end(), some.begin(), some.end());
  }
  return got;
}

// A byte that is no character goes alone: the key after it, in the same read, still counts. UTF-8
// is read by the decoder itself, and the C library's UTF-8 locale reads it the same.
TEST(CharacterDecoder, ABadByteDoesNotTakeTheNextKeyWithIt) {
  struct Case {
    std::vector<std::string_view> bursts;
    std::vector<RawKey> want;
  };
  const std::vector<Case> cases = {
      {{"P"}, characters({'P'})},
      {{"\xc3\xa9P"}, characters({0xE9, 'P'})},
      {{"\xffP"}, characters({'P'})},
      {{"\xe9P"}, characters({'P'})},
      {{"\x80\x80P\xc3"}, characters({'P'})},
      // Split between two reads, a character is put together.
      {{"\xe2\x94", "\x80P"}, characters({0x2500, 'P'})},
      {{"\xc3", "P"}, characters({'P'})},
      // Another way to write a '/' or a 'P' is none.
      {{"\xc0\xafP"}, characters({'P'})},
      {{"\xe0\x81\x90P"}, characters({'P'})},
      {{"\xed\xa0\x80P"}, characters({'P'})},
      {{std::string_view("a\0b", 3)}, characters({'a', 0, 'b'})},
  };
  const InLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  for (const auto& c : cases) {
    EXPECT_EQ(decoded(Encoding::utf8, c.bursts), c.want) << c.bursts.front();
    EXPECT_EQ(decoded(Encoding::locale, c.bursts), c.want) << "C.UTF-8: " << c.bursts.front();
  }
}

// In the C locale only ASCII is a character: the two bytes of an é go, the P stays.
TEST(CharacterDecoder, InTheCLocaleOnlyAsciiIsACharacter) {
  const InLocale locale("C");
  ASSERT_TRUE(locale.ok());
  for (const auto& bursts :
       std::vector<std::vector<std::string_view>>{{"\xc3\xa9P"}, {std::string_view("a\0b", 3)}}) {
    std::vector<RawKey> got;
    // glibc may read a high byte as a character of its own; no PC key is made of it.
    for (const RawKey& k : decoded(Encoding::locale, bursts)) {
      if (k.code < 0x80) got.push_back(k);
    }
    EXPECT_EQ(got, bursts.front() == "\xc3\xa9P" ? characters({'P'}) : characters({'a', 0, 'b'}));
  }
}

// The decoder's own UTF-8 and the C library's agree on any bytes, however they are split.
TEST(CharacterDecoder, ReadsUtf8AsTheCLibraryDoes) {
  const InLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  std::mt19937 random(2027);
  // Mostly bytes that start or go on with a sequence, so that long ones come up often.
  constexpr unsigned char kBytes[] = {'P',  0x00, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf,
                                      0xc0, 0xc1, 0xc2, 0xdf, 0xe0, 0xe1, 0xec, 0xed, 0xee,
                                      0xef, 0xf0, 0xf1, 0xf3, 0xf4, 0xf5, 0xff};
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    const int length = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < length; ++i) bytes += static_cast<char>(kBytes[random() % sizeof kBytes]);
    const std::size_t cut = random() % (bytes.size() + 1);
    const std::vector<std::string_view> bursts = {std::string_view(bytes).substr(0, cut),
                                                  std::string_view(bytes).substr(cut)};
    // glibc still reads the old sequences past U+10FFFF, of which no key is made.
    std::vector<RawKey> library = decoded(Encoding::locale, bursts);
    std::erase_if(library, [](const RawKey& k) { return k.code > 0x10FFFF; });
    ASSERT_EQ(decoded(Encoding::utf8, bursts), library)
        << ::testing::PrintToString(bytes) << " cut at " << cut;
  }
}

TEST(CharacterDecoder, AFunctionKeyEndsACharacterBegun) {
  for (const Encoding encoding : {Encoding::utf8, Encoding::locale}) {
    const InLocale locale("C.UTF-8");
    ASSERT_TRUE(locale.ok());
    CharacterDecoder decoder(encoding);
    const std::vector<RawKey> raws = {text(0xe2), fn(KEY_LEFT), text('h')};
    EXPECT_EQ(decoder.characters_of(raws), (std::vector<RawKey>{fn(KEY_LEFT), text('h')}));
    // What would have ended the character cut short, after the key, is no character either.
    const std::vector<RawKey> rest = {text(0xe2), fn(KEY_LEFT), text(0x94), text(0x80), text('h')};
    EXPECT_EQ(decoder.characters_of(rest), (std::vector<RawKey>{fn(KEY_LEFT), text('h')}));
  }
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
      {{"\x1b[?2026;4$y"}, "", false, 4},
      // Not one mode and one state: taken out, and no mode noted.
      {{"\x1b[?2026$y"}, "", false, std::nullopt},
      {{"\x1b[?2026;2;1$y"}, "", false, std::nullopt},
      {{"\x1b[?$y"}, "", false, std::nullopt},
      {{"\x1b[?2026;2y"}, "", false, std::nullopt},
      {{"\x1b[?2026$", "y"}, "", false, std::nullopt},
      {{"\x1b[?2025;1$y\x1b[?2026;3$y"}, "", false, 3},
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
      // What only starts like a report is typed as it came.
      {{"\x1bO"}, "\x1bO", false, std::nullopt},
      {{"\x1b[?1\x01x"}, "\x1b[?1\x01x", false, std::nullopt},
      {{"\x1b]x"}, "\x1b]x", false, std::nullopt},
      {{"\x1bPq"}, "\x1bPq", false, std::nullopt},
      {{"\x1b]11;rgb\rY"}, "\x1b]11;rgb\rY", false, std::nullopt},
      // BEL ends an operating system command only: in a device control string it is typing.
      {{"\x1bP1$r0m\aY"}, "\x1bP1$r0m\aY", false, std::nullopt},
      {{"\x1b_Gi=1;OK\aY"}, "\x1b_Gi=1;OK\aY", false, std::nullopt},
      // Reports nobody here asked for are taken out too, whole, however they are split.
      {{"\x1b[12;40R"}, "", false, std::nullopt},
      {{"N\x1b[12", ";40RY"}, "NY", false, std::nullopt},
      {{"\x1b[?12;40;1R"}, "", false, std::nullopt},
      {{"\x1b[>41;330;0c"}, "", false, std::nullopt},
      {{"\x1b[0n\x1b[8;25;80t"}, "", false, std::nullopt},
      {{"\x1b[?1;2x"}, "", false, std::nullopt},
      {{"\x1b[A"}, "", false, std::nullopt},
      {{"\x1b]11;rgb:0000/0000/0000\x1b\\Y"}, "Y", false, std::nullopt},
      {{"\x1b]10;rgb:ffff/ffff/ffff\a"}, "", false, std::nullopt},
      {{"\x1b]l", "a title\x1b", "\\Y"}, "Y", false, std::nullopt},
      {{"\x1bP>|tmux 3.3a\x1b\\"}, "", false, std::nullopt},
      {{"\x1bP1$r0m\x1b\\"}, "", false, std::nullopt},
      {{"\x1b_Gi=1;OK\x1b\\"}, "", false, std::nullopt},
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

// A report cannot go on for ever: one far too long is typed, and the keys after it come.
TEST(ReplyFilter, AStringWithoutItsEndIsNotHeldForEver) {
  ReplyFilter filter;
  const std::string endless = "\x1b]0;" + std::string(5000, 'x');
  const auto keys = filter.keys_of(reads(endless + "Y"));
  EXPECT_EQ(keys, reads(endless + "Y"));
}

TEST(ReplyFilter, FunctionKeysInsideAStartAreKeys) {
  ReplyFilter filter;
  const std::vector<RawKey> raws = {text(27), text('['), text('?'), fn(KEY_UP), text('c')};
  EXPECT_EQ(filter.keys_of(raws), raws);
  EXPECT_FALSE(filter.attributes_answered());
}

}  // namespace
}  // namespace slope::platform::terminal
