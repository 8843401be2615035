// SPDX-License-Identifier: MIT
#include "board/page.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace slope::board {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Checks the HTML and JSON made from entries against fixed strings. The entries are built by hand,
// with no store behind them, so a field can hold markup or quotes or be left out. The HTML must
// escape such text, while the JSON keeps it as it is and adds addresses only for an entry that
// carries its run.
TEST(Page, EscapesEveryFieldItShows) {
  EXPECT_EQ(html_escaped("<a href='x'>\"&\"</a>"),
            "&lt;a href=&#39;x&#39;&gt;&quot;&amp;&quot;&lt;/a&gt;");
  Entry e;
  e.id = 7;
  e.rank = 1;
  e.name = "<script>alert(1)</script>";
  e.score = 920;
  e.seconds = 75;
  e.submitted = "<b>2026-01-01</b>T00:00:00Z";
  // The same entry is passed in both lists, so markup left raw in either would fail the checks
  // below.
  const std::string page = table_html({{e}, "2026-01-01", {e}});
  EXPECT_THAT(page, Not(HasSubstr("<script>")));
  EXPECT_THAT(page, Not(HasSubstr("<b>")));
  EXPECT_THAT(page, HasSubstr("&lt;script&gt;alert(1)&lt;/script&gt;"));
  // 75 seconds is 60 + 15, shown as 1:15.
  EXPECT_THAT(page, HasSubstr("<td>920</td><td>1:15</td>"));
  EXPECT_THAT(page, HasSubstr("<a href=\"/watch/7\">Watch</a> <a href=\"/race/7\">Race</a>"));
  EXPECT_THAT(page, HasSubstr("The slope of 2026-01-01"));
  EXPECT_THAT(table_html({}), HasSubstr("No runs yet."));
}

TEST(Page, AnEntryWithItsRunSaysWhereToWatchIt) {
  Entry e;
  e.id = 3;
  e.name = "\"quoted\"";
  e.run = "slope-run:abc";
  e.game = 3;
  const auto j = entry_json(e, "https://slope.example/index.html");
  EXPECT_EQ(j["name"], "\"quoted\"");
  EXPECT_EQ(j["watch"], "https://slope.example/index.html#run=slope-run:abc");
  // The race is of the game the board ranked, whatever query the page's address has already.
  EXPECT_EQ(j["race"], "https://slope.example/index.html?game=3#race=slope-run:abc");
  EXPECT_EQ(race_address("https://slope.example/?keys=easy", e),
            "https://slope.example/?keys=easy&game=3#race=slope-run:abc");
  EXPECT_TRUE(j["day"].is_null());
  // Without a run the two keys are absent, unlike day, which is present as null.
  e.run.clear();
  EXPECT_FALSE(entry_json(e, "x").contains("watch"));
  EXPECT_FALSE(entry_json(e, "x").contains("race"));
}

}  // namespace
}  // namespace slope::board
