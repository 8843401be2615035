// SPDX-License-Identifier: MIT
#include <cmath>

#include "random.hpp"
#include "services_fixture.hpp"

namespace slope::testing {
namespace {

constexpr float kTwoTo24 = 16777216.0f;

TEST(Random, FirstValuesAfterSeeding0And1) {
  struct Case {
    int seed;
    float first;
  };
  for (const auto& c : {Case{0, 2814644 / kTwoTo24}, Case{1, 7270324 / kTwoTo24}}) {
    RandomGenerator random;
    random.seed(c.seed);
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
  restart();
  services->seed_random(0);
  EXPECT_EQ(services->random_int(26, 2), 6);  // floor(26 x 0.16777) + 2
  restart();
  services->seed_random(1);
  EXPECT_EQ(services->next_random(), 7270324 / kTwoTo24);
}

}  // namespace
}  // namespace slope::testing
