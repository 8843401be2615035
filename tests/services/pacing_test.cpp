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

TEST_F(ServicesTest, WaitForInputBlocksForOneClockTickWhenNothingComes) {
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

TEST_F(ServicesTest, WaitForInputLoopAdvancesTimeInsteadOfSpinning) {
  // A game-over style loop: every pass must cost virtual time.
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

}  // namespace
}  // namespace slope::testing
