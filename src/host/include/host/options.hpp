// SPDX-License-Identifier: MIT
#pragma once
// The command line. Every option the program takes is parsed here, so main only acts on them.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace slope {

// Where the page is that links open, until the settings say otherwise: the project's own page.
inline constexpr std::string_view kDefaultShareUrl = SLOPE_SHARE_URL;

// Which keys steer in keyboard play: exactly F, G and H, or also f, g, h and the arrow keys.
enum class KeyMode { exact, easy };

struct Options {
  int frames_per_second = 15;
  bool frames_per_second_given = false;  // by --fps on the command line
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
  // Replays and links: --replay N plays the Nth best game again, --verify plays a demo unseen and
  // tells what it holds, --share prints a link to a demo (a file, or "best:N" for a kept replay).
  // --playdemo, --timedemo and --verify take a link, or a run's text, for a file too.
  int replay_rank = 0;  // 0: none
  std::string verify_path;
  std::string share_source;
  // The page a link opens (the settings file's share_url), before "#run=".
  std::string share_url = std::string(kDefaultShareUrl);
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

// What is wrong with `url` as the page a link opens, or "" when nothing is: it must be an
// http://, https:// or file:// address, without blanks, controls or a "#" of its own.
std::string share_url_fault(std::string_view url);

// "best:N", the Nth best game's replay, as --share and --verify take it: N, or nothing.
std::optional<int> best_game_named(std::string_view source);

std::string usage_text();

}  // namespace slope
