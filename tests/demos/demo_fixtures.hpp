// SPDX-License-Identifier: MIT
#pragma once
// Where the recorded demos and their expected endings live, and how an ending is written down.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "demo_session.hpp"

namespace slope::demos {

inline std::string demos_dir() {
  return SLOPE_DEMOS_DIR;
}
inline std::string demo_path(const std::string& name) {
  return demos_dir() + "/" + name + ".demo";
}
inline std::string ending_path(const std::string& name) {
  return demos_dir() + "/" + name + ".ending";
}

// SLOPE_REWRITE_DEMOS=1 records the demos again and writes their endings: for a deliberate
// change of the game, never to make a failing check pass unseen.
inline bool rewriting() {
  const char* v = std::getenv("SLOPE_REWRITE_DEMOS");
  return v != nullptr && std::string(v) == "1";
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// How a run ended: its counts and score, then the final screen's characters and attributes.
inline std::string ending(const RunCounts& counts, int score, const platform::ScreenImage& screen) {
  return "frames " + std::to_string(counts.frames) + ", games " + std::to_string(counts.games) +
         ", final score " + std::to_string(score) + "\n" + screen_dump(screen);
}

}  // namespace slope::demos
