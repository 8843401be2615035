// SPDX-License-Identifier: MIT
#pragma once
// How each way of steering is named: in the table's text, and where the table is shown.

#include <array>
#include <optional>
#include <string_view>

#include "host/score_table.hpp"

namespace slope {

struct ControlName {
  ControlMode mode;
  std::string_view in_file;
  std::string_view shown;
};
inline constexpr std::array<ControlName, 3> kControlNames{{
    {ControlMode::keyboard, "keyboard", "keys"},
    {ControlMode::keyboard_easy, "keyboard-easy", "easy keys"},
    {ControlMode::joystick, "joystick", "joystick"},
}};

constexpr const ControlName& control_name(ControlMode mode) {
  for (const auto& name : kControlNames) {
    if (name.mode == mode) return name;
  }
  return kControlNames[0];
}

constexpr std::string_view control_name_in_file(ControlMode mode) {
  return control_name(mode).in_file;
}

constexpr std::optional<ControlMode> control_mode_named(std::string_view in_file) {
  for (const auto& name : kControlNames) {
    if (name.in_file == in_file) return name.mode;
  }
  return std::nullopt;
}

}  // namespace slope
