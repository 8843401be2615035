// SPDX-License-Identifier: MIT
#include "board/names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace slope::board {
namespace {

// Markup, quotes and SQL are names like any other: they are kept as they are and escaped where
// shown. What is refused is what a reader cannot see or that changes the text around it.
TEST(Names, KeepsPrintableNamesAsTheyAre) {
  for (const char* name : {"a", "Ann", "<script>x</script>", "x');DROP TABLE runs", "\"quoted\"",
                           "Zoë", "日本語の名前", "🎿 skier", "a b", "12345678901234567890"}) {
    const auto checked = check_name(name);
    ASSERT_TRUE(checked) << name << ": " << checked.error();
    EXPECT_EQ(checked.value(), name);
  }
}

TEST(Names, RefusesWhatCannotBeSeenOrIsTooLong) {
  struct Case {
    std::string name;
    const char* said;
  };
  const Case cases[] = {
      {"", "the name is empty"},
      {"123456789012345678901", "longer than 20 characters"},
      {"ééééééééééééééééééééé", "longer than 20 characters"},
      {"tab\there", "a control or invisible character"},
      {"new\nline", "a control or invisible character"},
      {std::string("nul\0x", 5), "a control or invisible character"},
      {"\x7f", "a control or invisible character"},
      {"\xc2\x85next", "a control or invisible character"},           // NEL
      {"abc\xe2\x80\xaeolleh", "a control or invisible character"},   // right-to-left override
      {"in\xe2\x80\x8bvisible", "a control or invisible character"},  // zero-width space
      {"\xef\xbb\xbf"
       "bom",
       "a control or invisible character"},                         // byte order mark
      {"\xe2\x81\xa6isolate", "a control or invisible character"},  // left-to-right isolate
      {"\xf3\xa0\x80\x81tag", "a control or invisible character"},  // a tag character
      {"\xff\xfe", "not UTF-8"},
      {"\xc0\xaf", "not UTF-8"},      // an overlong slash
      {"\xed\xa0\x80", "not UTF-8"},  // a surrogate
      {"cut \xe6\x97", "not UTF-8"},
      {" ann", "begins or ends with a blank"},
      {"ann ", "begins or ends with a blank"},
      {"ann\xc2\xa0", "begins or ends with a blank"},
      {" ", "begins or ends with a blank"},
  };
  for (const auto& c : cases) {
    const auto checked = check_name(c.name);
    ASSERT_FALSE(checked) << "accepted: " << c.name;
    EXPECT_NE(checked.error().find(c.said), std::string::npos) << c.name << ": " << checked.error();
  }
}

}  // namespace
}  // namespace slope::board
