// SPDX-License-Identifier: MIT
#include <string>

#include "game_clock.hpp"
#include "services_fixture.hpp"

namespace slope::testing {
namespace {

// Checks the clock both ways: the time of day read out as text, rounded to the nearest second, and
// text set as the new time. The tests set the machine's time of day in hundredths of a second,
// call restart() so the services begin from it, then advance the machine and read the clock again.
struct ClockCase {
  // GoogleTest finds this by argument lookup and uses it to print the parameter.
  friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.hundredths; }
  std::int32_t hundredths;
  const char* text;
};
class ReadClock : public ServicesTest, public ::testing::WithParamInterface<ClockCase> {};
// The carry can run through every place: 359950 is 3599.50 s, which rounds to 3600 and reads
// 01:00:00.
TEST_P(ReadClock, RoundsToTheNearestSecondWithCarry) {
  machine.set_time_of_day_cs(GetParam().hundredths);
  restart();
  EXPECT_EQ(services->read_clock(), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(
    Clock, ReadClock,
    ::testing::Values(ClockCase{0, "00:00:00"}, ClockCase{49, "00:00:00"},
                      ClockCase{50, "00:00:01"}, ClockCase{5949, "00:00:59"},
                      ClockCase{5950, "00:01:00"}, ClockCase{359950, "01:00:00"},
                      ClockCase{4523417, "12:33:54"}, ClockCase{8639949, "23:59:59"},
                      // The last half second of a day reads hour 24.
                      ClockCase{8639950, "24:00:00"}, ClockCase{8639999, "24:00:00"}));

// Starts 0.10 s before midnight; the second advance brings it to 0.50 s past, which rounds up.
TEST_F(ServicesTest, ClockKeepsCountingPastMidnight) {
  machine.set_time_of_day_cs(8639990);
  restart();
  machine.advance_by(200ms);  // 00:00:00.10
  EXPECT_EQ(services->read_clock(), "00:00:00");
  machine.advance_by(400ms);
  EXPECT_EQ(services->read_clock(), "00:00:01");
}

TEST_F(ServicesTest, SetClockThenAnHourLater) {
  machine.set_time_of_day_cs(4523478);  // 12:34:54.78
  restart();
  machine.advance_by(300ms);
  // The count starts afresh here: a leftover 0.08 s from the old time would make the next reading
  // 0.57 s and show 00:00:01 too early.
  services->set_clock("00:00:00");
  EXPECT_EQ(services->read_clock(), "00:00:00");
  machine.advance_by(490ms);
  EXPECT_EQ(services->read_clock(), "00:00:00");
  machine.advance_by(10ms);
  EXPECT_EQ(services->read_clock(), "00:00:01");
  machine.advance_to(machine.now() + 3598s + 990ms);  // 00:59:59.49 after the set
  EXPECT_EQ(services->read_clock(), "00:59:59");
  machine.advance_by(10ms);
  EXPECT_EQ(services->read_clock(), "01:00:00");
  machine.advance_by(3600s);
  EXPECT_EQ(services->read_clock(), "02:00:00");
}

class BadClockText : public ServicesTest, public ::testing::WithParamInterface<const char*> {};
TEST_P(BadClockText, IsTheRunTimeError) {
  EXPECT_TRUE(is_illegal_function_call([&] { services->set_clock(GetParam()); }));
}
// Hour 24 is refused as input, although the clock itself can read it.
INSTANTIATE_TEST_SUITE_P(Clock, BadClockText,
                         ::testing::Values("", "24:00:00", "00:60:00", "00:00:60", "000:00:00",
                                           "00:00:00:00", "ab:cd:ef", "00-00-00", " 00:00:00",
                                           "00:00:0x", "-1:00:00", "00:", ":00", "00:00:"));

// Results are in hundredths: an hour is 360000 and a minute 6000.
TEST(Clock, ShorterClockTextsSetHoursAndMinutes) {
  EXPECT_EQ(parse_clock_text("12"), 12 * 360000);
  EXPECT_EQ(parse_clock_text("12:30"), 12 * 360000 + 30 * 6000);
  EXPECT_EQ(parse_clock_text("23:59:59"), 8639900);
}

}  // namespace
}  // namespace slope::testing
