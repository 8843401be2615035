// SPDX-License-Identifier: MIT
#pragma once
// The game port on SDL's joystick subsystem: any device with axes is a stick, the first device the
// first stick and the second the second, picked up and dropped as they are plugged in and out.

#include <cstdint>
#include <memory>

#include "devices.hpp"
#include "result.hpp"

namespace slope::platform::sdl {

class SdlJoystick final : public Joystick {
 public:
  // Starts SDL's joystick subsystem, or says why it cannot be started. Having no device plugged
  // in is not a failure: the axes then give no signal until one is.
  static Result<std::unique_ptr<SdlJoystick>> open();
  ~SdlJoystick() override;
  SdlJoystick(const SdlJoystick&) = delete;
  SdlJoystick& operator=(const SdlJoystick&) = delete;

  // Each of these first brings SDL's joystick state up to date (and with it the devices plugged
  // in or out), so they also work when no window drives SDL's events.
  AxisReadings measure_axes() override;
  bool button_down(int button) override;
  // Presses come from SDL's button events, watched as they are raised: a press is counted even
  // when a window's event loop takes the event off SDL's queue before this is called.
  unsigned buttons_down_since_last_call() override;

 private:
  struct State;
  explicit SdlJoystick(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace slope::platform::sdl
