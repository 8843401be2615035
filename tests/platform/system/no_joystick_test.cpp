// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "system/no_joystick.hpp"

namespace slope::platform::system {
namespace {

// The first loop covers whatever axes measure_axes() returns, the second buttons 0 to kButtons -
// 1, and the mask must agree with both.
TEST(NoJoystick, NoAxisAnswersAndNoButtonIsDown) {
  NoJoystick stick;
  for (const auto& axis : stick.measure_axes()) EXPECT_FALSE(axis.has_value());
  for (int b = 0; b < kButtons; ++b) EXPECT_FALSE(stick.button_down(b));
  EXPECT_EQ(stick.buttons_down_since_last_call(), 0U);
}

}  // namespace
}  // namespace slope::platform::system
