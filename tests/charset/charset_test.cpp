// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "charset/cp437.hpp"
#include "charset/utf8.hpp"

namespace slope::charset {
namespace {

TEST(Cp437, EveryPrintableCodeMapsBackFromItsGlyph) {
  for (std::size_t code = 0x20; code < 256; ++code) {
    if (code == 0x7F) continue;
    EXPECT_EQ(cp437_from_unicode(kCp437ToUnicode[code]), code) << code;
  }
}

TEST(Cp437, ControlCodesAndTheirPicturesAreNotText) {
  struct Case {
    char32_t code_point;
    std::optional<std::uint8_t> code;
  };
  constexpr Case kCases[] = {
      {U'\x01', std::nullopt},  // a control character is a key, not a glyph
      {U'\x7F', std::nullopt},  // DEL
      {U'☺', std::nullopt},     // the picture of code 1
      {U'⌂', std::nullopt},     // the picture of code 127
      {U'€', std::nullopt},     // not in the code page
      {U' ', 0x20},
      {U'~', 0x7E},
      {U'Ç', 0x80},
      {U'█', 0xDB},
      {U'\u00A0', 0xFF},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(cp437_from_unicode(c.code_point), c.code) << static_cast<std::uint32_t>(c.code_point);
  }
}

TEST(Cp437, TheTableIsReadAtCompileTime) {
  static_assert(cp437_from_unicode(U'║') == 0xBA);
  static_assert(!cp437_from_unicode(U'€'));
}

TEST(Utf8, DecodesOneCharacterAtATime) {
  struct Case {
    std::string_view text;
    char32_t code_point;
    std::size_t length;
    bool valid;
  };
  constexpr Case kCases[] = {
      {"A", U'A', 1, true},
      {"\xC3\x87", U'Ç', 2, true},
      {"\xE2\x95\x91", U'║', 3, true},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
      {"\x80", 0xFFFD, 1, false},              // a continuation byte with no lead
      {"\xC0\x80", 0xFFFD, 1, false},          // an overlong lead
      {"\xE2\x95", 0xFFFD, 1, false},          // cut short
      {"\xE2\x41\x41", 0xFFFD, 1, false},      // the sequence breaks off
      {"\xF8\x80\x80\x80", 0xFFFD, 1, false},  // no such lead
      {"\xE0\x80\xAF", 0xFFFD, 1, false},      // an overlong '/'
      {"\xE0\xA0\x80", U'\u0800', 3, true},    // the first character of three bytes
      {"\xED\xA0\x80", 0xFFFD, 1, false},      // a surrogate
      {"\xED\x9F\xBF", U'\uD7FF', 3, true},    // the last character before them
      {"\xF0\x8F\xBF\xBF", 0xFFFD, 1, false},  // an overlong U+FFFF
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
      {"\xF4\x90\x80\x80", 0xFFFD, 1, false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0xFFFD, 1, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    const auto got = decode_utf8(c.text, 0);
    EXPECT_EQ(got.code_point, c.code_point);
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(got.valid, c.valid);
  }
}

// A character cut short may still be completed; a sequence that went wrong cannot.
TEST(Utf8, TellsACharacterBegunFromOneThatWentWrong) {
  struct Case {
    std::string_view text;
    bool begun;
  };
  constexpr Case kCases[] = {
      {"", false},         {"A", false},        {"\xC3", true},
      {"\xC3\x87", false}, {"\xE2\x95", true},  {"\xE2\x41", false},
      {"\xE0\x80", false}, {"\xED\xA0", false}, {"\xF0\x9F\x98", true},
      {"\xF4\x90", false}, {"\x80", false},     {"\xC0", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(begins_utf8(c.text), c.begun);
  }
}

TEST(Utf8, EncodingAndDecodingAgreeOnEveryGlyph) {
  for (const char32_t code_point : kCp437ToUnicode) {
    std::string bytes;
    append_utf8(bytes, code_point);
    const auto back = decode_utf8(bytes, 0);
    EXPECT_TRUE(back.valid);
    EXPECT_EQ(back.length, bytes.size());
    EXPECT_EQ(back.code_point, code_point);
  }
}

}  // namespace
}  // namespace slope::charset
