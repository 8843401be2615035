// SPDX-License-Identifier: MIT
#pragma once
// Runs for the board's tests: the recorded demos, as links.

#include <fstream>
#include <sstream>
#include <string>

#include "demo_link.hpp"

namespace slope::board::testing {

inline std::string demo_text(const std::string& name) {
  std::ifstream in(std::string(SLOPE_DEMOS_DIR) + "/" + name + ".demo", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The run's text of a demo's text, "slope-run:...".
inline std::string run_of(const std::string& text) {
  const auto run = run_text_of_demo(text);
  return run ? run.value() : std::string("no zlib: ") + run.error();
}

}  // namespace slope::board::testing
