// SPDX-License-Identifier: MIT
#pragma once
// A Services object running on the headless machine, and helpers for reading what it shows.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "../program_exit_of.hpp"
#include "devices.hpp"
#include "headless/headless_machine.hpp"
#include "pc_keys.hpp"
#include "services.hpp"

namespace slope::testing {

using platform::KeyEvent;
using platform::MonoTime;
using platform::headless::HeadlessMachine;
using namespace std::chrono_literals;

// One music tick in timer cycles, and a virtual time as timer cycles (the headless machine counts
// its tones in whole cycles and rounds times up to them).
inline constexpr std::uint64_t kCyclesPerTick = platform::kTimerCyclesPerTick;
inline std::uint64_t to_cycles(MonoTime t) {
  return platform::time_to_timer_cycles_up(t);
}

inline KeyEvent special_key(std::uint8_t scan_code) {
  return KeyEvent{0, scan_code, false};
}
inline KeyEvent char_key(std::uint8_t character) {
  return KeyEvent{character, 0, false};
}

class ServicesTest : public ::testing::Test {
 protected:
  HeadlessMachine machine;
  std::unique_ptr<Services> services =
      std::make_unique<Services>(machine.devices(), ServicesOptions{});

  // A fresh Services object, as at program start (after the machine's time of day was set).
  void restart(ServicesOptions options = {}) {
    services.reset();
    services = std::make_unique<Services>(machine.devices(), options);
  }
  const platform::ScreenImage& image() const { return services->screen_image(); }
  std::string row(int r, int first = 1, int last = platform::kColumns) const {
    return platform::headless::row_text(image(), r, first, last);
  }
  std::string shown_row(int r, int first = 1, int last = platform::kColumns) const {
    return platform::headless::row_text(machine.screen(), r, first, last);
  }
};

inline constexpr std::string_view kIllegalFunctionCall = "Illegal function call";

// Whether `action` stopped the program with the run-time error a value out of range gives.
inline ::testing::AssertionResult is_illegal_function_call(const std::function<void()>& action) {
  const auto exit = exit_of(action);
  if (!exit) return ::testing::AssertionFailure() << "the call returned";
  if (exit->status() != 1 || exit->message() != kIllegalFunctionCall) {
    return ::testing::AssertionFailure()
           << "ended with status " << exit->status() << " and \"" << exit->message() << '"';
  }
  return ::testing::AssertionSuccess();
}

}  // namespace slope::testing
