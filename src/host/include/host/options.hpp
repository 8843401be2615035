// SPDX-License-Identifier: MIT
#pragma once
// The command line. Every option the program takes is parsed here, so main only acts on them.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "result.hpp"

namespace slope {

// Where the page is that links open, until the settings say otherwise: the project's own page.
inline constexpr std::string_view kDefaultShareUrl = SLOPE_SHARE_URL;

// Which keys steer in keyboard play: exactly F, G and H, or also f, g, h and the arrow keys.
enum class KeyMode { exact, easy };

// What the command line asks the program to do, one thing at a time: a mode. A new mode is one
// more alternative here, one more branch of the parser, and one more case of the run plan.
namespace mode {
struct Play {};     // the player's own games
struct Help {};     // --help
struct Version {};  // --version
struct Scores {};   // --scores: print the table of best games
// --record FILE: the run, recorded to FILE.
struct Record {
  std::string file;
};
// --playdemo DEMO: a recorded run played back on screen. DEMO is a file, a link or a run's text.
struct PlayDemo {
  std::string demo;
};
// --timedemo DEMO: played back unseen, as fast as it goes.
struct TimeDemo {
  std::string demo;
};
// --replay N: the Nth best game played again, from its kept replay.
struct Replay {
  int rank = 1;
};
// --verify DEMO: played unseen, and what it holds told. DEMO may also be best:N.
struct Verify {
  std::string source;
};
// --share DEMO: a link that plays it.
struct Share {
  std::string source;
};
// --race RUN [--game N]: the player's games on the slope of a game of RUN (a file, a link or
// best:N), its best unless `game` picks another, with that game's skier beside them as a ghost;
// with --record FILE, recorded to `record` too.
struct Race {
  std::string run;
  std::optional<int> game;
  std::string record;  // "" for none
};
// --daily: the player's games, the first on today's slope; with --record FILE, recorded too.
struct Daily {
  std::string record;  // "" for none
};
// --submit RUN: the run sent to a board, which replays and ranks it. RUN may also be best:N.
struct Submit {
  std::string source;
};
}  // namespace mode
using Mode = std::variant<mode::Play, mode::Help, mode::Version, mode::Scores, mode::Record,
                          mode::PlayDemo, mode::TimeDemo, mode::Replay, mode::Verify, mode::Share,
                          mode::Submit, mode::Race, mode::Daily>;

struct Options {
  Mode mode;
  int frames_per_second = 15;
  bool frames_per_second_given = false;  // by --fps on the command line
  bool mute = false;
  KeyMode keys = KeyMode::exact;
  // --dump-screen FILE for the screen the run ends on; --force lets --record and --dump-screen
  // write over a file.
  bool force = false;
  std::string dump_screen_path;
  bool window = false;  // play in a window of its own instead of the terminal
  // The hints on the screen for a new player (how to answer the question, how to pause and quit,
  // the Caps Lock hint); the settings file's `hints = no` turns them off.
  bool hints = true;
  // The page a link opens (the settings file's share_url), before "#run=".
  std::string share_url = std::string(kDefaultShareUrl);
  // The board --submit sends runs to (the settings' board_url), and the name they go under
  // (--name, or the settings' name); "" for none.
  std::string board_url;
  std::string name;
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

// What is wrong with `url` as a board's address, or "" when nothing is: an http:// or https://
// address without blanks, controls, a query or a "#".
std::string board_url_fault(std::string_view url);

// "best:N", the Nth best game's replay, as --share and --verify take it: N, or nothing.
std::optional<int> best_game_named(std::string_view source);

std::string usage_text();

}  // namespace slope
