// SPDX-License-Identifier: MIT
// What a message quotes of a file or an argument reaches the terminal as text, never as a control.
#include "message_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace slope::platform {
namespace {

TEST(MessageText, EveryControlIsWrittenOut) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"plain text, 100%", "plain text, 100%"},
      {"\x1b[?1049h\x1b]2;pwned\a", "\\x1b[?1049h\\x1b]2;pwned\\x07"},
      {std::string_view("a\0b", 3), "a\\x00b"},
      {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
      {"\x7f", "\\x7f"},
      // UTF-8 stays as it is, but its C1 controls (CSI as U+009B) do not.
      {"caf\xc3\xa9 \xe2\x94\x80", "caf\xc3\xa9 \xe2\x94\x80"},
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},
      // Bytes that are not UTF-8: a stray continuation, a lead cut short, Latin-1.
      {"\x80\xc3 \xe9t\xe9", "\\x80\\xc3 \\xe9t\\xe9"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.in;
}

TEST(MessageText, AQuotedTextIsCutToASaneLength) {
  EXPECT_EQ(in_quotes("short"), "'short'");
  EXPECT_EQ(in_quotes("say \"hi\"", '"'), "\"say \"hi\"\"");
  const std::string exact(kQuotedMostBytes, 'x');
  EXPECT_EQ(in_quotes(exact), "'" + exact + "'");
  EXPECT_EQ(in_quotes(std::string(10'000'000, 'y')),
            "'" + std::string(kQuotedMostBytes, 'y') + "...'");
  // Never in the middle of a character: "é" is two bytes, the 60th and 61st.
  const std::string accented = std::string(kQuotedMostBytes - 1, 'a') + "\xc3\xa9" + "zzz";
  EXPECT_EQ(in_quotes(accented), "'" + std::string(kQuotedMostBytes - 1, 'a') + "...'");
  EXPECT_EQ(in_quotes("\x1b]2;x\x07"), "'\\x1b]2;x\\x07'");
}

}  // namespace
}  // namespace slope::platform
