// SPDX-License-Identifier: MIT
#pragma once
// A run until the program ends: every test that plays until ProgramExit (the one way a run ends,
// thrown by Play::end_run) catches it here.

#include <functional>
#include <optional>

#include "program_exit.hpp"

namespace slope {

// Runs `action` until it ends the program: how it ended, or nothing when it returned.
inline std::optional<ProgramExit> exit_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const ProgramExit& e) {
    return e;
  }
  return std::nullopt;
}

// The status `action` ended the program with, or `otherwise` when it returned.
inline int exit_status_of(const std::function<void()>& action, int otherwise = -1) {
  const auto exit = exit_of(action);
  return exit ? exit->status() : otherwise;
}

}  // namespace slope
