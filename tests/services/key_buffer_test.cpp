// SPDX-License-Identifier: MIT
#include <string>
#include <vector>

#include "key_buffer.hpp"
#include "services_fixture.hpp"

namespace slope::testing {
namespace {

namespace key = platform::key;

struct KeyCase {
  // Googletest finds this by argument-dependent lookup and prints a failing case by its name,
  // which keeps unprintable bytes out of the log.
  friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  KeyEvent key;
  std::string text;
};
class PollKey : public ServicesTest, public ::testing::WithParamInterface<KeyCase> {};
// The second poll proves that the first used the key up, both bytes of it where the answer has
// two.
TEST_P(PollKey, CharacterOrCode0AndScanCode) {
  machine.type_key(GetParam().key);
  EXPECT_EQ(services->poll_key(), GetParam().text);
  EXPECT_EQ(services->poll_key(), "");
}
// 0x86 is written as a character because the plain integer would be a narrowing error inside the
// braces where char is signed; the other scan codes fit either way.
INSTANTIATE_TEST_SUITE_P(
    Keys, PollKey,
    ::testing::Values(KeyCase{"Lower", char_key('f'), "f"}, KeyCase{"Upper", char_key('Q'), "Q"},
                      KeyCase{"Enter", char_key(13), "\r"},
                      KeyCase{"Graphic", KeyEvent{0xDB, 0x00, false}, "\xDB"},
                      KeyCase{"Left", special_key(key::kLeft), std::string{'\0', 0x4B}},
                      KeyCase{"Right", special_key(key::kRight), std::string{'\0', 0x4D}},
                      KeyCase{"Home", special_key(key::kHome), std::string{'\0', 0x47}},
                      KeyCase{"F1", special_key(key::kF1), std::string{'\0', 0x3B}},
                      KeyCase{"F12", special_key(key::kF12), std::string{'\0', '\x86'}},
                      KeyCase{"AltX", special_key(key::alt_letter_scan_code('x')),
                              std::string{'\0', 0x2D}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ServicesTest, PollKeyNeverWaitsAndGivesKeysOldestFirst) {
  EXPECT_EQ(services->poll_key(), "");
  // Zero time passed means that the empty answer came at once, not after a wait for a key.
  EXPECT_EQ(machine.now(), MonoTime{0});
  machine.type_text("fgh");
  machine.type_key(char_key('x'), 1s);  // typed later: not there yet
  EXPECT_EQ(services->poll_key(), "f");
  EXPECT_EQ(services->poll_key(), "g");
  EXPECT_EQ(services->poll_key(), "h");
  EXPECT_EQ(services->poll_key(), "");
  EXPECT_EQ(machine.now(), MonoTime{0});
}

TEST_F(ServicesTest, BreakIsReportedFirstAsCode3AndOnlyOnce) {
  machine.type_text("ab");
  machine.press_break();
  EXPECT_EQ(services->poll_key(), "\x03");
  // The two letters were typed before the break but come after it, still oldest first.
  EXPECT_EQ(services->poll_key(), "a");
  EXPECT_EQ(services->poll_key(), "b");
  EXPECT_EQ(services->poll_key(), "");
}

TEST_F(ServicesTest, BreakCutsTheMusicOffAtOnce) {
  services->play_music("MB O4 L32 CDEFGAB");
  machine.advance_by(20ms);
  ASSERT_TRUE(machine.sounding());
  machine.press_break();
  EXPECT_EQ(services->poll_key(), "\x03");
  EXPECT_FALSE(machine.sounding());
  ASSERT_EQ(machine.played_tones().size(), 1u);
  EXPECT_LT(machine.played_tones()[0].cycles_played, 31 * kCyclesPerTick);
  // Six notes were still queued. A second later none has sounded, so the break emptied the queue
  // as well as stopping the tone.
  machine.advance_by(1s);
  EXPECT_EQ(machine.played_tones().size(), 1u);
}

TEST_F(ServicesTest, TypeAheadKeepsTheFirst4096KeysOfAFlood) {
  for (int i = 0; i < 5000; ++i)
    machine.type_key(char_key(static_cast<std::uint8_t>('a' + i % 26)));
  int taken = 0;
  // An empty answer ends the loop. Were the oldest keys dropped instead of the newest 904, the
  // first poll would give u (904 % 26 = 20) and not a.
  for (std::string k = services->poll_key(); !k.empty(); k = services->poll_key()) {
    ASSERT_EQ(k, std::string(1, static_cast<char>('a' + taken % 26))) << "key " << taken;
    ++taken;
  }
  EXPECT_EQ(taken, 4096);
  // Once there is room again, new keys are taken.
  machine.type_key(char_key('z'));
  EXPECT_EQ(services->poll_key(), "z");
}

}  // namespace
}  // namespace slope::testing
