/*
 * Checks the random generator and the time-of-day clock against exact expected values. The
 * generator is tested first by itself, through its state and the fraction drawn from it, then
 * through Services, which scales a draw to a whole number. The clock tests move the headless
 * machine's virtual time and read back the text that Services rounds from it. A seed or time of
 * day must be in place before the draw or reading that depends on it.
 */
#include <cmath>
#include <string>

#include "game_clock.hpp"
#include "random.hpp"
#include "services_fixture.hpp"

namespace slope::testing {
namespace {

// States stay below 2^24 and fit a float's 24-bit significand, so scaling a draw back loses
// nothing and exact equality works.
constexpr float kTwoTo24 = 16777216.0f;

TEST(Random, FirstValuesAfterSeeding0And1) {
  struct Case {
    int seed;
    float first;
  };
  for (const auto& c : {Case{0, 2814644 / kTwoTo24}, Case{1, 7270324 / kTwoTo24}}) {
    RandomGenerator random;
    random.seed(c.seed);
    // With the low byte still at its initial 5, seed 1 gives 256 + 5 = 261, and the draw steps to
    // (261 x 214013 + 1744579) mod 2^24 = 7270324.
    EXPECT_EQ(random.state(), static_cast<std::uint32_t>(c.seed) * 256 + 5);
    EXPECT_EQ(random.next(), c.first) << "seed " << c.seed;
  }
}

TEST(Random, SeedingReplacesBits8To23AndKeepsBits0To7) {
  RandomGenerator random;
  random.next();  // state 2814644 = 0x2AF2B4
  random.seed(1);
  EXPECT_EQ(random.state(), 0x1B4u);
  EXPECT_EQ(random.next() * kTwoTo24, 11168167.0f);
  RandomGenerator negative;
  negative.seed(-1);  // the 16-bit pattern 0xFFFF
  EXPECT_EQ(negative.state(), 0xFFFF05u);
  EXPECT_EQ(negative.next() * kTwoTo24, 15136180.0f);
  RandomGenerator low;
  low.seed(-32768);
  EXPECT_EQ(low.state(), 0x800005u);
}

TEST(Random, LongRunOfStatesStaysOnTheKnownSequence) {
  // Expected value from a python3 one-off:
  //   s = 5
  //   for _ in range(1_000_000): s = (s * 214013 + 1744579) % (1 << 24)
  //   print(s)  # 12717381
  RandomGenerator random;
  for (int i = 0; i < 1'000'000; ++i) {
    const float r = random.next();
    // Each value is the new state over 2^24, exactly.
    ASSERT_EQ(r * kTwoTo24, static_cast<float>(random.state())) << "draw " << i;
    ASSERT_LT(r, 1.0f);
  }
  EXPECT_EQ(random.state(), 12717381u);
}

TEST_F(ServicesTest, RandomIntFormsTheProductInSinglePrecision) {
  // Seed 1038 gives the state 14076084: 1000 x 14076084 / 2^24 is 838.99998..., which single
  // precision rounds to 839 (found by a python3 search over the seeds with struct's 'f' packing).
  services->seed_random(1038);
  EXPECT_EQ(services->random_int(1000, 0), 839);
  // Reseeding alone would keep the low byte 180 left by the draw above, and seed 0 would then give
  // 12 instead of 6.
  restart();
  services->seed_random(0);
  EXPECT_EQ(services->random_int(26, 2), 6);  // floor(26 x 0.16777) + 2
  restart();
  services->seed_random(1);
  EXPECT_EQ(services->next_random(), 7270324 / kTwoTo24);
}

struct ClockCase {
  friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.hundredths; }
  std::int32_t hundredths;
  const char* text;
};
class ReadClock : public ServicesTest, public ::testing::WithParamInterface<ClockCase> {};
TEST_P(ReadClock, RoundsToTheNearestSecondWithCarry) {
  machine.set_time_of_day_cs(GetParam().hundredths);
  // The fixture built its Services before this body ran, so a new one is needed to start from the
  // time just set.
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

TEST_F(ServicesTest, ClockKeepsCountingPastMidnight) {
  machine.set_time_of_day_cs(8639990);
  restart();
  // The day wraps before rounding: 8639990 + 20 hundredths becomes 10, not 8640010, which would
  // read 24:00:00.
  machine.advance_by(200ms);  // 00:00:00.10
  EXPECT_EQ(services->read_clock(), "00:00:00");
  machine.advance_by(400ms);
  EXPECT_EQ(services->read_clock(), "00:00:01");
}

TEST_F(ServicesTest, SetClockThenAnHourLater) {
  machine.set_time_of_day_cs(4523478);  // 12:34:54.78
  restart();
  machine.advance_by(300ms);
  // The set falls 0.08 s into a machine second. Were that fraction kept, the reading 490 ms later
  // would stand at 0.57 s and round up to 1.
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
  const auto exit = exit_of([&] { services->set_clock(GetParam()); });
  // The optional is empty if the call returned, so the test must stop here before dereferencing
  // it.
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->status(), 1);
  EXPECT_EQ(exit->message(), "Illegal function call");
}
INSTANTIATE_TEST_SUITE_P(Clock, BadClockText,
                         ::testing::Values("", "24:00:00", "00:60:00", "00:00:60", "000:00:00",
                                           "00:00:00:00", "ab:cd:ef", "00-00-00", " 00:00:00",
                                           "00:00:0x", "-1:00:00", "00:", ":00", "00:00:"));

// Results are in hundredths of a second and omitted fields count as zero: 12:30 is 4320000 +
// 180000 = 4500000.
TEST(Clock, ShorterClockTextsSetHoursAndMinutes) {
  EXPECT_EQ(parse_clock_text("12"), 12 * 360000);
  EXPECT_EQ(parse_clock_text("12:30"), 12 * 360000 + 30 * 6000);
  EXPECT_EQ(parse_clock_text("23:59:59"), 8639900);
}

}  // namespace
}  // namespace slope::testing
