/*
 * Checks what a game gets back from the services for keys, stick axes, stick buttons and a request
 * to end the run. The tests feed events into a simulated machine, call the services and compare
 * the answers; some also look at the tones played. The machine's clock is simulated too and moves
 * on through advance_by or while a service waits, so a test can tell a call that waits from one
 * that does not. Order matters, since a poll uses up a key and a read can use up a button press.
 */
#include <functional>
#include <string>
#include <vector>

#include "key_buffer.hpp"
#include "services_fixture.hpp"

namespace slope::testing {
namespace {

namespace key = platform::key;

struct KeyCase {
  friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  KeyEvent key;
  // The whole answer to one poll. It is a std::string since some answers begin with a zero byte,
  // which a plain C string could not carry.
  std::string text;
};
class PollKey : public ServicesTest, public ::testing::WithParamInterface<KeyCase> {};
TEST_P(PollKey, CharacterOrCode0AndScanCode) {
  machine.type_key(GetParam().key);
  EXPECT_EQ(services->poll_key(), GetParam().text);
  EXPECT_EQ(services->poll_key(), "");
}
// The braces pick the initializer-list constructor, so the leading zero byte stays and each such
// string has length 2.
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

// The clock still at zero after both rounds of polls shows that neither an empty nor a successful
// poll waits.
TEST_F(ServicesTest, PollKeyNeverWaitsAndGivesKeysOldestFirst) {
  EXPECT_EQ(services->poll_key(), "");
  EXPECT_EQ(machine.now(), MonoTime{0});
  machine.type_text("fgh");
  machine.type_key(char_key('x'), 1s);  // typed later: not there yet
  EXPECT_EQ(services->poll_key(), "f");
  EXPECT_EQ(services->poll_key(), "g");
  EXPECT_EQ(services->poll_key(), "h");
  EXPECT_EQ(services->poll_key(), "");
  EXPECT_EQ(machine.now(), MonoTime{0});
}

// Break comes after both letters yet overtakes them, and they survive it in order: a break must
// not clear the type-ahead.
TEST_F(ServicesTest, BreakIsReportedFirstAsCode3AndOnlyOnce) {
  machine.type_text("ab");
  machine.press_break();
  EXPECT_EQ(services->poll_key(), "\x03");
  EXPECT_EQ(services->poll_key(), "a");
  EXPECT_EQ(services->poll_key(), "b");
  EXPECT_EQ(services->poll_key(), "");
}

TEST_F(ServicesTest, BreakCutsTheMusicOffAtOnce) {
  services->play_music("MB O4 L32 CDEFGAB");
  // 20 ms falls inside the first note, which lasts 31 ticks or about 53 ms, so the break has a
  // sounding tone to cut.
  machine.advance_by(20ms);
  ASSERT_TRUE(machine.sounding());
  machine.press_break();
  EXPECT_EQ(services->poll_key(), "\x03");
  EXPECT_FALSE(machine.sounding());
  ASSERT_EQ(machine.played_tones().size(), 1u);
  EXPECT_LT(machine.played_tones()[0].cycles_played, 31 * kCyclesPerTick);
  machine.advance_by(1s);
  EXPECT_EQ(machine.played_tones().size(), 1u);
}

// A closed window, a vanished terminal or an ending signal ends the run wherever the game is
// waiting: the status it asks for, the music cut off, the display given back.
struct EndCase {
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  int status;
  std::function<void(Services&)> wait;
};
class EndRequest : public ServicesTest, public ::testing::WithParamInterface<EndCase> {};
TEST_P(EndRequest, EndsTheRunWithItsStatusWhereverTheGameWaits) {
  services->play_music("MB O4 L4 CDEFGAB");  // half a second a note
  machine.request_end(GetParam().status, 200ms);
  const auto exit = exit_of([&] {
    // The request is due only after 200 ms, later than a single wait may last, hence the loop. Its
    // 100 rounds bound the frame cases if the end is never seen.
    for (int i = 0; i < 100; ++i) GetParam().wait(*services);
  });
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->status(), GetParam().status);
  EXPECT_TRUE(machine.restored());
  EXPECT_GE(machine.now(), 200ms);
  EXPECT_LT(machine.now(), 400ms) << "the request was not seen for a long time";
  const auto played = machine.played_tones();
  ASSERT_FALSE(played.empty());
  // By 400 ms the first note, 254 ticks or about 436 ms long, has not even ended, so three entries
  // would mean that the queue played on.
  EXPECT_LT(played.size(), 3U) << "the music went on after the end";
}
// 129 and 143 follow the shell convention of 128 plus the signal number: 1 for a hang-up, 15 for a
// termination. A closed window is an ordinary end with 0.
INSTANTIATE_TEST_SUITE_P(
    Waits, EndRequest,
    ::testing::Values(EndCase{"FrameClosed", 0, [](Services& s) { s.finish_frame(); }},
                      EndCase{"InputHangUp", 129, [](Services& s) { s.wait_for_input(); }},
                      EndCase{"LineTerm", 143, [](Services& s) { s.read_line("NAME"); }},
                      EndCase{"PollHangUp", 129,
                              [](Services& s) {
                                // A poll takes no time, so without the frame after it the clock
                                // would never reach the request at 200 ms.
                                s.poll_key();
                                s.finish_frame();
                              }}),
    [](const auto& p) { return std::string(p.param.name); });

// The letters repeat every 26 keys, so a lost or swapped key shows up as a wrong letter.
TEST_F(ServicesTest, TypeAheadKeepsTheFirst4096KeysOfAFlood) {
  for (int i = 0; i < 5000; ++i)
    machine.type_key(char_key(static_cast<std::uint8_t>('a' + i % 26)));
  int taken = 0;
  for (std::string k = services->poll_key(); !k.empty(); k = services->poll_key()) {
    ASSERT_EQ(k, std::string(1, static_cast<char>('a' + taken % 26))) << "key " << taken;
    ++taken;
  }
  EXPECT_EQ(taken, 4096);
  // Once there is room again, new keys are taken.
  machine.type_key(char_key('z'));
  EXPECT_EQ(services->poll_key(), "z");
}

TEST_F(ServicesTest, ReadStickMeasuresOnZeroAndKeepsReadingsWithoutSignal) {
  EXPECT_EQ(services->read_stick(0), 0);  // no stick: every axis 0
  machine.set_axes({std::uint8_t{200}, std::uint8_t{10}, std::uint8_t{30}, std::uint8_t{40}});
  // Readings 1-3 are the stored ones until stick 0 is measured again.
  EXPECT_EQ(services->read_stick(1), 0);
  EXPECT_EQ(services->read_stick(0), 200);
  EXPECT_EQ(services->read_stick(1), 10);
  EXPECT_EQ(services->read_stick(2), 30);
  EXPECT_EQ(services->read_stick(3), 40);
  // An empty optional is an axis without signal. The stored readings then go from 200, 10, 30, 40
  // to 5, 10, 30, 255, but only when stick 0 is read.
  machine.set_axes({std::uint8_t{5}, std::nullopt, std::nullopt, std::uint8_t{255}});
  EXPECT_EQ(services->read_stick(1), 10);
  EXPECT_EQ(services->read_stick(0), 5);
  EXPECT_EQ(services->read_stick(1), 10);  // no signal: the previous reading stays
  EXPECT_EQ(services->read_stick(2), 30);
  EXPECT_EQ(services->read_stick(3), 255);
}

// Button numbers: 0/1 first stick button 1, 2/3 second stick button 1, 4/5 first stick button 2,
// 6/7 second stick button 2; the device numbers them 0-3 in the same order.
class ButtonNumber : public ServicesTest, public ::testing::WithParamInterface<int> {};

// Even numbers read a latch: a press sets it, and the read answers -1 and clears it. The odd
// number beside it gives the live state, which is 0 here as the tap is over.
TEST_P(ButtonNumber, APressBetweenTwoReadsIsReportedOnceEvenAfterRelease) {
  const int n = GetParam();
  const int button = n / 2;
  services->enable_buttons();
  EXPECT_EQ(services->read_button(n), 0);
  machine.tap_button(button);
  EXPECT_EQ(services->read_button(n + 1), 0);  // not held now
  EXPECT_EQ(services->read_button(n), -1);
  EXPECT_EQ(services->read_button(n), 0);
  // Down at a sampling tick, released before the read.
  machine.set_button(button, true);
  machine.advance_by(100ms);
  machine.set_button(button, false);
  EXPECT_EQ(services->read_button(n), -1);
  EXPECT_EQ(services->read_button(n), 0);
  // The other buttons saw nothing.
  for (int other = 0; other < 8; other += 2) {
    if (other != n) {
      EXPECT_EQ(services->read_button(other), 0) << "button " << other;
    }
  }
}

TEST_P(ButtonNumber, OddNumberReportsTheButtonOnlyWhileHeld) {
  const int n = GetParam() + 1;
  // Integer division maps both numbers of a pair to one button, for example 4 and 5 to 2.
  const int button = n / 2;
  services->enable_buttons();
  EXPECT_EQ(services->read_button(n), 0);
  machine.set_button(button, true);
  EXPECT_EQ(services->read_button(n), -1);
  EXPECT_EQ(services->read_button(n), -1);
  machine.set_button(button, false);
  EXPECT_EQ(services->read_button(n), 0);
  machine.tap_button(button);
  EXPECT_EQ(services->read_button(n), 0);
  // Reading the live state does not use up the latch.
  EXPECT_EQ(services->read_button(n - 1), -1);
}

INSTANTIATE_TEST_SUITE_P(Buttons, ButtonNumber, ::testing::Values(0, 2, 4, 6));

TEST_F(ServicesTest, ReadingOneLatchKeepsTheOthers) {
  services->enable_buttons();
  machine.tap_button(0);
  machine.tap_button(3);
  EXPECT_EQ(services->read_button(0), -1);
  // The second that passes must not wipe the latch of button 3, which is read as number 6.
  machine.advance_by(1s);
  EXPECT_EQ(services->read_button(6), -1);
  EXPECT_EQ(services->read_button(6), 0);
  EXPECT_EQ(services->read_button(0), 0);
}

TEST_F(ServicesTest, PressesBeforeEnableButtonsAreNotLatched) {
  machine.tap_button(0);
  machine.set_button(1, true);
  machine.set_button(1, false);
  machine.set_button(2, true);  // still held when sampling starts
  services->enable_buttons();
  EXPECT_EQ(services->read_button(0), 0);
  EXPECT_EQ(services->read_button(2), 0);
  // A button held when sampling starts counts as a press, while presses that ended earlier are
  // forgotten.
  EXPECT_EQ(services->read_button(4), -1);
  machine.tap_button(0);
  services->enable_buttons();  // a second call changes nothing
  EXPECT_EQ(services->read_button(0), -1);
}

}  // namespace
}  // namespace slope::testing
