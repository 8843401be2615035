// SPDX-License-Identifier: MIT
// The game port's reading of a stick position, as the window's joysticks and the page's gamepads
// give it.

#include "vga/stick_axis.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace slope::platform::vga {
namespace {

TEST(AxisReading, SpansTheWholeRangeInEqualSteps) {
  struct Case {
    std::int16_t position;
    int reading;
  };
  constexpr Case kCases[] = {{-32768, 0},  {-32513, 0},  {-32512, 1},  {-1, 127},
                             {0, 128},     {255, 128},   {256, 129},   {32767, 255},
                             {-14849, 69}, {-14848, 70}, {-14593, 70}, {-14592, 71},
                             {10751, 169}, {10752, 170}, {11007, 170}, {11008, 171}};
  for (const auto& c : kCases) EXPECT_EQ(axis_reading(c.position), c.reading) << c.position;
}

TEST(AxisReading, AGamepadsFractionReadsAsTheNearestPosition) {
  struct Case {
    double position;
    int reading;
  };
  constexpr Case kCases[] = {{-1.0, 0},     {-0.5, 64},    {0.0, 128},    {0.5, 192}, {1.0, 255},
                             {-0.4531, 70}, {0.3281, 169}, {0.3282, 170}, {-7.0, 0},  {7.0, 255}};
  for (const auto& c : kCases) {
    EXPECT_EQ(axis_reading_of_fraction(c.position), c.reading) << c.position;
  }
}

}  // namespace
}  // namespace slope::platform::vga
