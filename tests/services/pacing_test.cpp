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

}  // namespace
}  // namespace slope::testing
