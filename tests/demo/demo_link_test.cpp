// SPDX-License-Identifier: MIT
// A run in a link: every recorded demo comes back from its link as it was, a link written by
// another deflater reads too, and each way a link can be wrong gives one line, at once.

#include "demo_link.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "../demos/demo_fixtures.hpp"

namespace slope {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Every demo recorded in tests/demos.
std::vector<std::string> recorded_demos() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(demos::demos_dir())) {
    if (entry.path().extension() == ".demo") names.push_back(entry.path().stem().string());
  }
  EXPECT_GE(names.size(), 5u);
  return names;
}

std::string link_of(const std::string& demo_text) {
  const auto run = run_text_of_demo(demo_text);
  EXPECT_TRUE(run) << run.error();
  return run ? "https://example.org/slope/index.html#run=" + run.value() : std::string{};
}

TEST(RunLink, EveryRecordedDemoComesBackFromItsLinkAndItsRunsTextAsItWas) {
  for (const auto& name : recorded_demos()) {
    const std::string text = demos::read_text(demos::demo_path(name));
    ASSERT_FALSE(text.empty()) << name;
    const auto run = run_text_of_demo(text);
    ASSERT_TRUE(run) << name;
    EXPECT_THAT(run.value(), StartsWith("slope-run:"));
    // Only base64url's characters, without padding, and the mark of the checksum's six: a link
    // needs no escaping anywhere.
    const auto mark = run->find('.');
    ASSERT_EQ(mark, run->size() - 7) << name;
    constexpr std::string_view kCharacters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    EXPECT_EQ(run->substr(kRunTextPrefix.size(), mark - kRunTextPrefix.size())
                  .find_first_not_of(kCharacters),
              std::string::npos)
        << name;
    EXPECT_EQ(run->substr(mark + 1).find_first_not_of(kCharacters), std::string::npos) << name;
    for (const std::string& given :
         {run.value(), "https://a.example/p/index.html#run=" + run.value()}) {
      EXPECT_TRUE(is_run_link(given));
      const auto back = demo_text_of_run(given);
      ASSERT_TRUE(back) << name << ": " << back.error();
      EXPECT_EQ(back.value(), text) << name;
    }
    // Deflated, a demo takes far fewer characters than its text.
    EXPECT_LT(run->size(), text.size() / 2 + 100) << name;
  }
}

// A stored block, as a deflater that does not compress writes it: the link is read by the rules,
// not by what zlib happens to write.
TEST(RunLink, AStreamOfAnotherDeflaterReadsToo) {
  const auto text = demo_text_of_run(
      "slope-run:ASsA1P9zbG9wZS1kZW1vIDEKY2xvY2sgMiAxMjozNDo1NgpsaW5lIFkKZW5kIDMK");
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text.value(), "slope-demo 1\nclock 2 12:34:56\nline Y\nend 3\n");
  const auto demo = load_demo_argument(
      "file:///x#run=slope-run:ASsA1P9zbG9wZS1kZW1vIDEKY2xvY2sgMiAxMjozNDo1NgpsaW5lIFkKZW5kIDMK");
  ASSERT_TRUE(demo) << demo.error();
  EXPECT_EQ(demo->reads, 3u);
  EXPECT_EQ(demo->end, DemoEnd::whole);
}

// The checksum is CRC-32 over the payload's characters, as other programs reckon it (these were
// written by Python's zlib.crc32), and a link made before there was one still reads.
TEST(RunLink, ALinkWithItsChecksumAndOneMadeBeforeThereWasOneBothRead) {
  const std::string text = "slope-demo 1\nline Y\nend 1\n";
  for (const char* run : {"slope-run:K87JL0jVTUnNzVcw5MrJzEtViORKzUsBcgA.gm--tA",
                          "slope-run:K87JL0jVTUnNzVcw5MrJzEtViORKzUsBcgA"}) {
    const auto back = demo_text_of_run(run);
    ASSERT_TRUE(back) << run << ": " << back.error();
    EXPECT_EQ(back.value(), text) << run;
  }
  EXPECT_EQ(run_text_of_demo(text).value().substr(0, kRunTextPrefix.size()), kRunTextPrefix);
  const auto written = run_text_of_deflated(deflated_run_of("x#run=slope-run:K87JL0jVTUnNzVcw5MrJ"
                                                            "zEtViORKzUsBcgA")
                                                .value());
  EXPECT_EQ(written, "slope-run:K87JL0jVTUnNzVcw5MrJzEtViORKzUsBcgA.gm--tA");
}

// Every link with one character changed, wherever and to whatever, is refused: in its run by the
// checksum, the characters or the stream's end, in its mark or prefix as no link. Only the page's
// address before "#run=" is not looked at.
TEST(RunLink, EveryOneCharacterChangeOfALinkIsRefused) {
  const std::string text = demos::read_text(demos::demo_path("ten_trees"));
  const std::string link = link_of(text);
  const std::size_t mark = link.find(kRunLinkMark);
  ASSERT_NE(mark, std::string::npos);
  ASSERT_EQ(demo_text_of_run(link).value(), text);
  int changes = 0;
  for (std::size_t at = mark; at < link.size(); ++at) {
    for (int c = 1; c < 256; ++c) {
      if (static_cast<char>(c) == link[at]) continue;
      std::string changed = link;
      changed[at] = static_cast<char>(c);
      const auto demo = load_demo_argument(changed);
      ASSERT_FALSE(demo) << "position " << at << " changed to " << c << " plays";
      // Where the change leaves no link, the argument is a file's name, which is not there.
      if (is_run_link(changed)) {
        EXPECT_THAT(demo.error(), StartsWith("the link ")) << changed;
      }
      ++changes;
    }
  }
  EXPECT_EQ(changes, static_cast<int>(link.size() - mark) * 254);
  std::string other_page = link;
  other_page[mark - 1] = 'x';
  EXPECT_EQ(demo_text_of_run(other_page).value(), text);
}

TEST(RunLink, OnlyALinkOrARunsTextIsTakenForOne) {
  EXPECT_TRUE(is_run_link("slope-run:abc"));
  EXPECT_TRUE(is_run_link("index.html#run=slope-run:abc"));
  EXPECT_TRUE(is_run_link("#run=x"));
  EXPECT_FALSE(is_run_link("run.demo"));
  EXPECT_FALSE(is_run_link("./slope-run:abc"));
  EXPECT_FALSE(is_run_link("dir#run/x.demo"));
  EXPECT_EQ(demo_argument_name("slope-run:abc"), "the link");
  EXPECT_EQ(demo_argument_name("runs/a.demo"), "runs/a.demo");
}

// What a reader without zlib keeps of the rules (the page's program): the bytes of a run's text
// give the same text back, a link is its page and its run, and no longer than the limit.
TEST(RunLink, TheRulesWithoutAnInflaterGiveTheBytesAndTheLinkBack) {
  const auto run = run_text_of_demo(demos::read_text(demos::demo_path("ten_trees")));
  ASSERT_TRUE(run) << run.error();
  const auto bytes = deflated_run_of("https://a.example/index.html#run=" + run.value());
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(run_text_of_deflated(bytes.value()), run.value());
  const auto link = run_link("https://a.example/index.html", run.value());
  ASSERT_TRUE(link) << link.error();
  EXPECT_EQ(link.value(), "https://a.example/index.html#run=" + run.value());
  EXPECT_EQ(demo_text_of_run(link.value()).value(),
            demos::read_text(demos::demo_path("ten_trees")));
  // The limit counts the page's address too.
  const std::string base(kMaxRunLinkChars - kRunLinkMark.size() - run->size(), 'x');
  EXPECT_TRUE(run_link(base, run.value()));
  const auto over = run_link(base + "x", run.value());
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "too long a run for a link (" + std::to_string(kMaxRunLinkChars + 1) +
                              " characters, at most " + std::to_string(kMaxRunLinkChars) + ")");
  for (const auto fault : {InflateFault::cut_short, InflateFault::damaged, InflateFault::followed,
                           InflateFault::too_big}) {
    EXPECT_THAT(inflate_fault_message(fault), StartsWith("the link "));
    EXPECT_EQ(inflate_fault_message(fault).find('\n'), std::string::npos);
  }
}

struct BadLink {
  const char* what;
  std::string link;
  const char* message;
};

std::vector<BadLink> bad_links() {
  const std::string good = link_of(demos::read_text(demos::demo_path("keyboard_three_games")));
  const auto mark = good.find("slope-run:") + kRunTextPrefix.size();
  const std::string payload = good.substr(mark);
  const std::string base = good.substr(0, mark);
  // As links were written before they had a checksum: the stream's own faults show.
  const std::string unchecked = good.substr(0, good.rfind('.'));
  // Its 64 characters give 48 bytes: one more is 4n + 1, even with no bit set.
  const std::string whole_bytes =
      "slope-run:ASsA1P9zbG9wZS1kZW1vIDEKY2xvY2sgMiAxMjozNDo1NgpsaW5lIFk"
      "KZW5kIDMK";
  // A byte in the middle of the stream changed: deflate or the demo's own checks see it.
  std::string garbled = good;
  garbled[mark + payload.size() / 2] = garbled[mark + payload.size() / 2] == 'A' ? 'B' : 'A';
  std::string bomb_text = "slope-demo 1\n";
  for (int i = 0; i < 600'000; ++i) bomb_text += "poll empty\n";
  return {
      {"cut to a length of 4n + 1", base + payload.substr(0, (payload.size() / 4) * 4 - 3),
       "the link is cut short"},
      {"cut by a quarter", base + payload.substr(0, payload.size() * 3 / 4 / 4 * 4),
       "the link is cut short"},
      {"with nothing after the mark",
       "index.html#run=slope-run:", "the link is cut short: it holds no run"},
      {"without the run's prefix", "index.html#run=q1bKSc1", "the link holds no run"},
      {"with padding", good + "==", "a character a link does not have"},
      {"with a blank", base + " " + payload, "a character a link does not have"},
      {"with a plus of plain base64", base + "+" + payload.substr(1),
       "a character a link does not have"},
      {"with bytes after the run's end", unchecked + "AAAA", "something follows its run"},
      {"with bytes after the checksum", good + "AAAA", "its checksum does not match its run"},
      {"with its checksum cut short", good.substr(0, good.size() - 1), "the link is cut short"},
      {"with a second checksum mark", good + ".", "a character a link does not have"},
      {"of 4n + 1 characters, the last one 0", whole_bytes + "A", "the link is cut short"},
      {"with bits set past its last byte", "slope-run:K87JL0jVTUnNzVcw5MrJzEtViORKzUsBcgB",
       "its last character is not one"},
      {"with a second link after its mark", good + "#run=" + good.substr(good.find("slope-run:")),
       "a character a link does not have"},
      {"far too long", base + std::string(kMaxRunLinkChars, 'A'), "the link is far too long"},
      {"one character too long", std::string(kMaxRunLinkChars + 1 - good.size(), 'x') + good,
       "the link is far too long (120001 characters"},
      {"of bytes that are no deflate stream", run_text_of_deflated("\xff\xff\xff"),
       "the link is damaged: its run does not decompress"},
      {"that inflates far too big", link_of(bomb_text), "far too big"},
      {"garbled", garbled, ""},
  };
}

// The longest link there may be is read: only one longer is too long.
TEST(RunLink, ALinkOfTheMostCharactersIsRead) {
  const std::string text = demos::read_text(demos::demo_path("ten_trees"));
  const auto run = run_text_of_demo(text);
  ASSERT_TRUE(run) << run.error();
  const std::string longest =
      std::string(kMaxRunLinkChars - kRunLinkMark.size() - run->size(), 'x') +
      "#run=" + run.value();
  ASSERT_EQ(longest.size(), kMaxRunLinkChars);
  const auto back = demo_text_of_run(longest);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back.value(), text);
}

TEST(RunLink, EachWrongLinkGivesOneLineAtOnce) {
  for (const auto& bad : bad_links()) {
    const auto started = std::chrono::steady_clock::now();
    const auto demo = load_demo_argument(bad.link);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(demo) << bad.what;
    EXPECT_THAT(demo.error(), HasSubstr(bad.message)) << bad.what;
    EXPECT_EQ(demo.error().find('\n'), std::string::npos) << bad.what;
    EXPECT_FALSE(demo.error().empty()) << bad.what;
    // Refused in far less than the time a player would notice, even on a busy machine.
    EXPECT_LT(took, std::chrono::seconds(2)) << bad.what;
  }
}

// A run inflates to the limit and not a byte past it, wherever the inflater's chunks end.
TEST(RunLink, ARunInflatesToTheLimitAndNotAByteMore) {
  for (const std::size_t size : {kMaxRunTextBytes, kMaxRunTextBytes + 1}) {
    const auto run = run_text_of_demo(std::string(size, 'a'));
    ASSERT_TRUE(run) << run.error();
    const auto text = demo_text_of_run(run.value());
    if (size <= kMaxRunTextBytes) {
      ASSERT_TRUE(text) << text.error();
      EXPECT_EQ(text->size(), size);
    } else {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error(), inflate_fault_message(InflateFault::too_big));
    }
  }
}

// What the link holds is read as a demo file is, its faults named by the line.
TEST(RunLink, ADemoFaultInALinkNamesTheLinkAndTheLine) {
  const auto demo = load_demo_argument(link_of("slope-demo 1\nclock 12:00:00\npoll sideways\n"));
  ASSERT_FALSE(demo);
  EXPECT_THAT(demo.error(), StartsWith("the link:3: bad line"));
  const auto newer = load_demo_argument(link_of("slope-demo 99\nend 0\n"));
  ASSERT_FALSE(newer);
  EXPECT_THAT(newer.error(), StartsWith("the link:1: a demo of a newer version"));
}

}  // namespace
}  // namespace slope
