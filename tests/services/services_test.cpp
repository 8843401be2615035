// SPDX-License-Identifier: MIT
#include <functional>
#include <string>

#include "services_fixture.hpp"

namespace slope::testing {
namespace {

constexpr MonoTime kPeriod{1'000'000'000 / 15};

TEST_F(ServicesTest, FramesKeepAbsoluteDeadlinesWithoutDrift) {
  machine.advance_by(3ms);  // the first frame's own work
  services->finish_frame();
  const MonoTime first = machine.now();
  EXPECT_EQ(first, MonoTime{3ms} + kPeriod);
  for (int i = 1; i <= 10'000; ++i) {
    // Each frame's work takes a different time, up to most of a period.
    machine.advance_by(MonoTime{(i * 7919 % 50) * 1'000'000});
    services->finish_frame();
    ASSERT_EQ(machine.now(), first + i * kPeriod) << "frame " << i;
  }
  EXPECT_GE(machine.presents(), 10'001);
}

TEST_F(ServicesTest, AFrameLateByLessThanAPeriodKeepsTheGrid) {
  services->finish_frame();
  const MonoTime start = machine.now();
  machine.advance_by(kPeriod + kPeriod / 2);  // a long frame
  services->finish_frame();
  EXPECT_EQ(machine.now(), start + kPeriod + kPeriod / 2);  // no sleep: it is late
  services->finish_frame();
  EXPECT_EQ(machine.now(), start + 2 * kPeriod);  // back on the grid
}

TEST_F(ServicesTest, AStallStartsANewDeadlineInsteadOfABurstOfFrames) {
  services->finish_frame();
  services->finish_frame();
  machine.advance_by(5 * kPeriod + 1ms);  // the computer stalled
  const MonoTime after_stall = machine.now();
  services->finish_frame();
  EXPECT_EQ(machine.now(), after_stall);
  for (int i = 1; i <= 3; ++i) {
    services->finish_frame();
    EXPECT_EQ(machine.now(), after_stall + i * kPeriod) << "frame " << i << " after the stall";
  }
}

TEST_F(ServicesTest, FramesPerSecondOptionSetsThePeriod) {
  restart(ServicesOptions{20});
  services->finish_frame();
  services->finish_frame();
  EXPECT_EQ(machine.now(), 2 * MonoTime{50ms});
}

// With a stick answering and its buttons sampled, a wait lasts one clock tick of the PC, so that
// a press is seen; a key cuts it short.
TEST_F(ServicesTest, WaitForInputWithAStickBlocksForOneClockTick) {
  machine.set_axes({128, 128, std::nullopt, std::nullopt});
  services->enable_buttons();
  const int presents = machine.presents();
  services->wait_for_input();
  EXPECT_EQ(machine.now(), MonoTime{54'925'493});  // 65536 / 1193180 s
  EXPECT_EQ(machine.presents(), presents + 1);
  EXPECT_EQ(machine.key_waits(), 1);
}

TEST_F(ServicesTest, WaitForInputReturnsWhenAKeyComes) {
  machine.type_key(char_key('q'), 10ms);
  services->wait_for_input();
  EXPECT_EQ(machine.now(), MonoTime{10ms});
  // A key already waiting: no wait at all.
  services->wait_for_input();
  EXPECT_EQ(machine.now(), MonoTime{10ms});
  EXPECT_EQ(machine.key_waits(), 1);
  EXPECT_EQ(services->poll_key(), "q");
}

TEST_F(ServicesTest, WaitForInputLoopWithAStickAdvancesTimeInsteadOfSpinning) {
  // A game-over style loop: every pass must cost virtual time.
  machine.set_axes({128, 128, std::nullopt, std::nullopt});
  services->enable_buttons();
  machine.type_key(char_key('x'), 2s);
  int passes = 0;
  while (services->poll_key().empty() && services->read_button(0) == 0) {
    services->wait_for_input();
    ASSERT_LT(++passes, 100);
  }
  EXPECT_EQ(machine.now(), MonoTime{2s});
  EXPECT_EQ(passes, 37);  // 2 s of 54.9 ms ticks, the last one cut short by the key
}

// Where nothing but a key can end the wait, the program sleeps until the key comes: one wait,
// not one a tick (or a tenth of a second at the question).
struct SleepCase {
  const char* name;
  bool stick = false;
  bool buttons = false;
  bool question = false;  // the line editor's wait rather than the game-over one
};

TEST_F(ServicesTest, WithoutAStickToPressAWaitLastsUntilTheKey) {
  const SleepCase cases[] = {
      {"game over, keyboard only", false, true, false},
      {"stick attached, buttons never sampled", true, false, false},
      {"keyboard only, buttons never sampled", false, false, false},
      {"the question, keyboard only", false, false, true},
      {"the question, stick attached", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart(ServicesOptions{});
    const MonoTime start = machine.now();
    machine.set_axes(c.stick ? platform::AxisReadings{128, 128, std::nullopt, std::nullopt}
                             : platform::AxisReadings{});
    if (c.buttons) services->enable_buttons();
    const int waits = machine.key_waits();
    const int sleeps = machine.sleeps();
    if (c.question) {
      machine.type_text("N\r", start + 5s);
      EXPECT_EQ(services->read_line("ARE YOU GOING TO USE A JOYSTICK"), "N");
    } else {
      machine.type_key(char_key('x'), start + 5s);
      while (services->poll_key().empty()) services->wait_for_input();
    }
    EXPECT_EQ(machine.now(), start + 5s);
    EXPECT_EQ(machine.key_waits() - waits, 1);
    EXPECT_EQ(machine.sleeps() - sleeps, 0);
  }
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
    for (int i = 0; i < 100; ++i) GetParam().wait(*services);
  });
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->status(), GetParam().status);
  EXPECT_TRUE(machine.given_back());
  EXPECT_GE(machine.now(), 200ms);
  EXPECT_LT(machine.now(), 400ms) << "the request was not seen for a long time";
  const auto played = machine.played_tones();
  ASSERT_FALSE(played.empty());
  EXPECT_LT(played.size(), 3U) << "the music went on after the end";
}
INSTANTIATE_TEST_SUITE_P(
    Waits, EndRequest,
    ::testing::Values(EndCase{"FrameClosed", 0, [](Services& s) { s.finish_frame(); }},
                      EndCase{"InputHangUp", 129, [](Services& s) { s.wait_for_input(); }},
                      EndCase{"LineTerm", 143, [](Services& s) { s.read_line("NAME"); }},
                      EndCase{"PollHangUp", 129,
                              [](Services& s) {
                                s.poll_key();
                                s.finish_frame();
                              }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ServicesTest, ReadStickMeasuresOnZeroAndKeepsReadingsWithoutSignal) {
  EXPECT_EQ(services->read_stick(0), 0);  // no stick: every axis 0
  machine.set_axes({std::uint8_t{200}, std::uint8_t{10}, std::uint8_t{30}, std::uint8_t{40}});
  // Readings 1-3 are the stored ones until stick 0 is measured again.
  EXPECT_EQ(services->read_stick(1), 0);
  EXPECT_EQ(services->read_stick(0), 200);
  EXPECT_EQ(services->read_stick(1), 10);
  EXPECT_EQ(services->read_stick(2), 30);
  EXPECT_EQ(services->read_stick(3), 40);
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
  EXPECT_EQ(services->read_button(4), -1);
  machine.tap_button(0);
  services->enable_buttons();  // a second call changes nothing
  EXPECT_EQ(services->read_button(0), -1);
}

}  // namespace
}  // namespace slope::testing
