// SPDX-License-Identifier: MIT
#pragma once
// The command line. Every option the program takes is parsed here, so main only acts on them.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace slope {

// Which keys steer in keyboard play: exactly F, G and H, or also f, g, h and the arrow keys.
enum class KeyMode { exact, easy };

struct Options {
  int frames_per_second = 15;
  bool mute = false;
  bool show_help = false;
  bool show_version = false;
  bool show_scores = false;  // print the table of best games and exit
  KeyMode keys = KeyMode::exact;
  // Demos: --record FILE, --playdemo FILE, --timedemo FILE, and --dump-screen FILE for the
  // screen the run ends on; --force lets --record and --dump-screen write over a file.
  std::string record_path;
  bool force = false;
  std::string playdemo_path;
  std::string timedemo_path;
  std::string dump_screen_path;
  bool window = false;  // play in a window of its own instead of the terminal
};

inline constexpr int kMinFramesPerSecond = 5;
inline constexpr int kMaxFramesPerSecond = 60;

// The arguments after the program's name, over `defaults` (what the settings file chose): the
// options, or one line naming the option at fault.
Result<Options> parse_options(std::span<const std::string_view> arguments,
                              const Options& defaults = {});

// yes, true or on; no, false or off; nothing for any other word.
std::optional<bool> yes_or_no(std::string_view word);

// "exact" or "easy"; nothing for any other text.
std::optional<KeyMode> key_mode_named(std::string_view name);

std::string usage_text();

}  // namespace slope
