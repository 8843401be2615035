// SPDX-License-Identifier: MIT
#include "system/character_set.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace slope::platform::system {
namespace {

// Checks how a UTF-8 locale is recognised: names_utf8 judges a locale name by its codeset, and
// character_locale_name picks that name from the environment. The second test rewrites the
// process's own variables, so a LocaleVariables object holds their earlier values until the test
// ends.
TEST(CharacterSet, TheCodesetInALocaleNameTellsUtf8) {
  struct Case {
    std::string_view name;
    bool utf8;
  };
  // The codeset lies between the dot and any @: "de_DE.utf-8@euro" passes on "utf-8", while "utf8"
  // has no dot and fails. Case and the hyphen don't matter, but the whole codeset must match, so
  // "utf8x" fails.
  constexpr Case kCases[] = {
      {"C.UTF-8", true},
      {"C.utf8", true},
      {"en_GB.UTF8", true},
      {"de_DE.utf-8@euro", true},
      {"sr_RS.UTF-8@latin", true},
      // Not set, or no codeset: the C library's locale decides.
      {"", false},
      {"C", false},
      {"POSIX", false},
      {"en_US", false},
      {"en_US@euro", false},
      {"utf8", false},
      {"ru_RU.KOI8-R", false},
      {"ja_JP.eucJP", false},
      {"xx.utf16", false},
      {"xx.utf8x", false},
      {"xx.utf", false},
      {"xx.ut8f", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(names_utf8(c.name), c.utf8) << c.name;
}

// The locale variables, put back as they were.
class LocaleVariables {
 public:
  LocaleVariables() {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      // Copied into a string because a later setenv may invalidate getenv's pointer. An unset
      // variable stays nullopt, distinct from one set to "".
      if (const char* value = std::getenv(kNames[i])) saved_[i] = value;
    }
  }
  ~LocaleVariables() {
    for (std::size_t i = 0; i < kNames.size(); ++i) set(kNames[i], saved_[i]);
  }
  LocaleVariables(const LocaleVariables&) = delete;
  LocaleVariables& operator=(const LocaleVariables&) = delete;
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  static constexpr std::array<const char*, 3> kNames = {"LC_ALL", "LC_CTYPE", "LANG"};

 private:
  // Entry i belongs to kNames[i], so both arrays must keep the same length and order.
  std::array<std::optional<std::string>, 3> saved_;
};

// LC_ALL before LC_CTYPE before LANG, and one set to nothing counts as not set.
TEST(CharacterSet, TheNameComesFromTheFirstVariableSet) {
  struct Case {
    std::optional<std::string> all, ctype, lang;
    std::string_view name;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, ""},
      {std::nullopt, std::nullopt, "C.UTF-8", "C.UTF-8"},
      {std::nullopt, "fr_FR.UTF-8", "C", "fr_FR.UTF-8"},
      {"C", "fr_FR.UTF-8", "C.UTF-8", "C"},
      {"", "", "de_DE.utf8", "de_DE.utf8"},
      {"", "POSIX", "", "POSIX"},
  };
  // Must be constructed before the loop's first set, or the test's own values would be saved and
  // restored.
  const LocaleVariables keep;
  for (const auto& c : cases) {
    LocaleVariables::set("LC_ALL", c.all);
    LocaleVariables::set("LC_CTYPE", c.ctype);
    LocaleVariables::set("LANG", c.lang);
    EXPECT_EQ(character_locale_name(), c.name) << c.name;
  }
}

}  // namespace
}  // namespace slope::platform::system
