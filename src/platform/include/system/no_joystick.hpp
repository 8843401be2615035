// SPDX-License-Identifier: MIT
#pragma once
// The game port with nothing plugged in.

#include "devices.hpp"

namespace slope::platform::system {

class NoJoystick final : public Joystick {
 public:
  // No stick answers: every axis is empty, so the services keep their stored readings.
  AxisReadings measure_axes() override { return {}; }
  bool button_down(int /*button*/) override { return false; }
  unsigned buttons_down_since_last_call() override { return 0; }
};

}  // namespace slope::platform::system
