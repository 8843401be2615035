// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdl/window_keys.hpp"

namespace slope::platform::sdl {
namespace {

std::string typed_codes(std::string_view utf8) {
  std::string out;
  for (const auto& key : translate_text(utf8)) out += static_cast<char>(key.character);
  return out;
}

TEST(WindowKeys, TypedTextBecomesCodePage437AndDropsWhatItLacks) {
  struct Case {
    std::string_view text;
    std::string codes;
  };
  const Case kCases[] = {
      {"Yes", "Yes"},
      {"\xC3\xA9t\xC3\xA9", "\x82t\x82"},  // é is 0x82
      {"\xE2\x96\x88", "\xDB"},            // the full block
      {"\xE2\x82\xAC", ""},                // the euro sign is not in the code page
      {"\xE2\x98\xBA", ""},                // a control code's picture is not text
      {"a\x80"
       "b",
       "ab"},                      // a stray continuation byte
      {"a\xE2\x96", "a"},          // cut short at the end
      {"\xF0\x9F\x98\x80N", "N"},  // a character beyond the code page
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(typed_codes(c.text), c.codes) << std::string(c.text);
  }
}

}  // namespace
}  // namespace slope::platform::sdl
