// SPDX-License-Identifier: MIT
#include "host/options.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "message_text.hpp"

namespace slope {

namespace {

using platform::in_quotes;

// Turns the command line into one Options value, or into a one-line failure naming the first fault
// found. Small readers for words, numbers and addresses come first, each reporting a bad text
// through an empty optional or a non-empty fault string. parse_options works in two stages: a loop
// reads the arguments over a copy of the defaults, and checks after the loop judge combinations,
// so the order in which options are given does not matter to those checks. Runs that exclude each
// other are counted as they are read, while a race or today's slope is held in locals until it can
// be joined with a recording. The help text stands apart at the end and is written by hand.
struct BoolWord {
  std::string_view word;
  bool value;
};
// Words match exactly, so "Yes" is not one. The size must equal the number of rows: a spare row
// would hold an empty word and make an empty text read as false.
constexpr std::array<BoolWord, 6> kBoolWords{{
    {"yes", true},
    {"no", false},
    {"true", true},
    {"false", false},
    {"on", true},
    {"off", false},
}};

// The options that each ask for a run of their own, of which one is given at a time.
constexpr std::array<std::string_view, 7> kRunModeOptions = {
    "--record", "--playdemo", "--timedemo", "--verify", "--share", "--submit", "--replay"};

// Builds the list from the array, so an option added there shows up in the message: commas between
// names, " and " before the last, as in "'--submit' and '--replay'". --race and --daily are not in
// it because they may be joined with --record.
std::string one_at_a_time() {
  std::string names;
  for (std::size_t i = 0; i < kRunModeOptions.size(); ++i) {
    names += i == 0 ? "" : i + 1 == kRunModeOptions.size() ? " and " : ", ";
    names += "'" + std::string(kRunModeOptions[i]) + "'";
  }
  return "options " + names + " go one at a time";
}

// The whole text must be the number: "12" gives 12, while "12x", " 12", "+12", an empty text and a
// value too large for an int give nothing. A minus sign is accepted, so "-3" gives -3 and callers
// check the range themselves.
std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops without an error at the first character that is no digit, so the end pointer has
  // to be compared too; otherwise "20fps" would pass as 20.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// Nothing means the word is not known, which differs from false: test the optional before using
// what it holds.
std::optional<bool> yes_or_no(std::string_view word) {
  for (const auto& [name, value] : kBoolWords) {
    if (name == word) return value;
  }
  return std::nullopt;
}

std::optional<KeyMode> key_mode_named(std::string_view name) {
  if (name == "exact") return KeyMode::exact;
  if (name == "easy") return KeyMode::easy;
  return std::nullopt;
}

std::string share_url_fault(std::string_view url) {
  if (!url.starts_with("https://") && !url.starts_with("http://") && !url.starts_with("file://")) {
    return "an http://, https:// or file:// address is needed, not " + in_quotes(url);
  }
  // What a terminal could act on (a C0 or C1 control, DEL, a byte of no UTF-8 character) is
  // found as messages find it: --share prints the address as it is.
  if (url.find(' ') != url.npos || platform::printable(url) != url) {
    return "an address has no blanks or controls: " + in_quotes(url);
  }
  // A link carries its run after a '#', and an address has only one fragment, so one already
  // present would swallow the run's.
  if (url.find('#') != url.npos) {
    return "the link adds its own #run=: the address may not have a '#'";
  }
  return {};
}

std::string board_url_fault(std::string_view url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    return "a board's address starts with http:// or https://";
  }
  for (const char c : url) {
    // Where char is signed, a byte above 127 is negative and would compare as below a blank; the
    // cast keeps such bytes out of the control range.
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 127) return "a board's address holds no blank or control character";
    if (c == '#' || c == '?') return "a board's address holds no '#' or '?'";
  }
  return {};
}

// Reads "best:N" with N from 1 to 10: "best:3" gives 3. "best:", "best:0", "best:11" and "best:3x"
// give nothing, just as a text without the prefix does.
std::optional<int> best_game_named(std::string_view source) {
  if (!source.starts_with("best:")) return std::nullopt;
  const auto rank = whole_number(source.substr(5));
  if (!rank || *rank < 1 || *rank > 10) return std::nullopt;
  return rank;
}

Result<Options> parse_options(std::span<const std::string_view> arguments,
                              const Options& defaults) {
  // Starting from the defaults means an option that is not given keeps its value from there, and
  // one that is given overwrites it.
  Options o = defaults;
  // --help, --version and --scores win over the run asked for; of the runs, one is asked for.
  bool help = false;
  bool version = false;
  bool scores = false;
  // Counts changes of run rather than options: "--record a --record b" counts one and keeps b,
  // while "--record a --verify b" counts two and is refused after the loop.
  int runs_asked = 0;
  // --race RUN [--game N] and --daily, which a --record may go with.
  std::optional<std::string> race_run;
  std::optional<int> race_game;
  bool daily = false;
  // The same option again is taken at its last value, as any other option is.
  const auto ask = [&](Mode run) {
    // The count is tested before the index because o.mode still holds the default's mode until a
    // first run is asked for; comparing with that alone could leave the first run uncounted.
    if (runs_asked == 0 || run.index() != o.mode.index()) ++runs_asked;
    o.mode = std::move(run);
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    std::optional<std::string_view> value;
    // Only the first '=' splits, so "--record=a=b" names the file "a=b". Arguments without the
    // leading "--" stay whole.
    if (const auto equals = argument.find('=');
        argument.starts_with("--") && equals != argument.npos) {
      value = argument.substr(equals + 1);
      argument = argument.substr(0, equals);
    }
    // Moves the loop's own index past the argument it takes, so a branch calls it once at most.
    // The next argument is taken whatever it looks like, even when it begins with "--". A value
    // after '=' wins and leaves the next argument alone.
    const auto take_value = [&]() -> std::optional<std::string_view> {
      if (value) return value;
      if (i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    const auto given_a_value = [&] {
      return Failure{"option '" + std::string(argument) + "' takes no value"};
    };
    const auto is_switch = [&](std::string_view name) { return argument == name; };
    // A switch the settings file can set too: =no undoes the file's yes, so the command line wins.
    const auto setting_switch = [&]() -> Result<bool> {
      // The value is read only from after '=', never from the next argument: "--mute=no" turns the
      // sound on, while in "--mute no" the "no" is read as an argument of its own and fails as
      // unknown.
      if (!value) return true;
      if (const auto on = yes_or_no(*value)) return *on;
      return Failure{"option '" + std::string(argument) + "': " + in_quotes(*value) +
                     " is not yes or no"};
    };

    if (is_switch("--help") || is_switch("-h")) {
      if (value) return given_a_value();
      help = true;
    } else if (is_switch("--version")) {
      if (value) return given_a_value();
      version = true;
    } else if (is_switch("--window")) {
      const auto on = setting_switch();
      if (!on) return Failure{on.error()};
      o.window = on.value();
    } else if (is_switch("--scores")) {
      if (value) return given_a_value();
      scores = true;
    } else if (argument == "--keys") {
      const auto text = take_value();
      if (!text) return Failure{"option '--keys' needs 'exact' or 'easy'"};
      const auto keys = key_mode_named(*text);
      if (!keys) {
        return Failure{"option '--keys': " + in_quotes(*text) + " is not 'exact' or 'easy'"};
      }
      o.keys = *keys;
    } else if (is_switch("--mute")) {
      const auto on = setting_switch();
      if (!on) return Failure{on.error()};
      o.mute = on.value();
    } else if (is_switch("--force")) {
      if (value) return given_a_value();
      o.force = true;
    } else if (argument == "--fps") {
      const auto text = take_value();
      if (!text) return Failure{"option '--fps' needs a number of frames a second (5-60)"};
      const auto fps = whole_number(*text);
      if (!fps || *fps < kMinFramesPerSecond || *fps > kMaxFramesPerSecond) {
        return Failure{"option '--fps': " + in_quotes(*text) + " is not a number from 5 to 60"};
      }
      o.frames_per_second = *fps;
      // Kept beside the rate because a rate equal to the default would not show that it had been
      // asked for.
      o.frames_per_second_given = true;
    } else if (argument == "--replay") {
      const auto text = take_value();
      if (!text) return Failure{"option '--replay' needs the place of a best game (1-10)"};
      const auto rank = whole_number(*text);
      if (!rank || *rank < 1 || *rank > 10) {
        return Failure{"option '--replay': " + in_quotes(*text) + " is not a place from 1 to 10"};
      }
      ask(mode::Replay{*rank});
    } else if (argument == "--race") {
      const auto source = take_value();
      if (!source || source->empty()) {
        return Failure{"option '--race' needs a demo file, a link or best:N"};
      }
      // Held back rather than passed to ask(), which would count the race as a run of its own and
      // refuse it beside --record.
      race_run = std::string(*source);
    } else if (argument == "--game") {
      const auto text = take_value();
      // A missing value and a bad one end in the same message, so both are folded into nothing
      // here.
      const auto game = text ? whole_number(*text) : std::nullopt;
      if (!game || *game < 1) {
        return Failure{"option '--game' needs the place of a game in the raced run, from 1"};
      }
      race_game = *game;
    } else if (is_switch("--daily")) {
      if (value) return given_a_value();
      daily = true;
    } else if (argument == "--verify" || argument == "--share" || argument == "--submit") {
      const auto source = take_value();
      if (!source || source->empty()) {
        return Failure{"option '" + std::string(argument) +
                       "' needs a demo file, a link or best:N"};
      }
      if (argument == "--verify") {
        ask(mode::Verify{std::string(*source)});
      } else if (argument == "--share") {
        ask(mode::Share{std::string(*source)});
      } else {
        ask(mode::Submit{std::string(*source)});
      }
    } else if (argument == "--name") {
      const auto name = take_value();
      if (!name || name->empty())
        return Failure{"option '--name' needs the name to send runs under"};
      o.name = std::string(*name);
    } else if (argument == "--record" || argument == "--playdemo" || argument == "--timedemo" ||
               argument == "--dump-screen") {
      const auto file = take_value();
      if (!file || file->empty()) {
        return Failure{"option '" + std::string(argument) + "' needs a file"};
      }
      std::string path(*file);
      if (argument == "--record") {
        ask(mode::Record{std::move(path)});
      } else if (argument == "--playdemo") {
        ask(mode::PlayDemo{std::move(path)});
      } else if (argument == "--timedemo") {
        ask(mode::TimeDemo{std::move(path)});
      } else {
        o.dump_screen_path = std::move(path);
      }
    } else {
      // Quotes the argument as it was typed, with any "=value" that was split off. The index has
      // not moved, as no value was taken on the way here.
      return Failure{"unknown option " + in_quotes(arguments[i]) + " (try 'slope --help')"};
    }
  }
  if (runs_asked > 1) return Failure{one_at_a_time()};
  // A race and today's slope are the player's own games, which --record may keep.
  if (race_run && daily) {
    return Failure{
        "options '--race' and '--daily' go one at a time: a race is on its raced "
        "game's slope"};
  }
  // Can only be judged after the loop, since --game may come before its --race.
  if (race_game && !race_run) {
    return Failure{"option '--game' picks the game '--race' races: it needs '--race RUN'"};
  }
  if (race_run || daily) {
    std::string record;
    // A recording is folded into the race or the day: "--race best:2 --game 3 --record r.demo"
    // becomes a Race of "best:2", game 3, recorded to "r.demo". Without --record the name stays
    // empty, which means nothing is recorded.
    if (const auto* recorded = std::get_if<mode::Record>(&o.mode)) {
      record = recorded->file;
    } else if (runs_asked > 0) {
      // Naming one option is enough, as a race together with --daily has been refused above.
      return Failure{std::string("option '") + (daily ? "--daily" : "--race") +
                     "' plays a game of your own: it goes with '--record', not with a playback"};
    }
    if (race_run) {
      o.mode = mode::Race{*race_run, race_game, std::move(record)};
    } else {
      o.mode = mode::Daily{std::move(record)};
    }
  }
  if (std::holds_alternative<mode::Share>(o.mode) && !o.dump_screen_path.empty()) {
    return Failure{"option '--dump-screen' does not go with '--share', which plays nothing"};
  }
  if (std::holds_alternative<mode::Submit>(o.mode) && !o.dump_screen_path.empty()) {
    return Failure{"option '--dump-screen' does not go with '--submit', which plays nothing"};
  }
  // Has to run after the folding above: by then a --record given with --race or --daily is no
  // longer a mode::Record but a file name inside the other mode, and looking for mode::Record
  // alone would refuse --force there.
  const bool records = [&o] {
    if (const auto* race = std::get_if<mode::Race>(&o.mode)) return !race->record.empty();
    if (const auto* day = std::get_if<mode::Daily>(&o.mode)) return !day->record.empty();
    return std::holds_alternative<mode::Record>(o.mode);
  }();
  if (o.force && !records && o.dump_screen_path.empty()) {
    return Failure{"option '--force' goes with '--record' or '--dump-screen'"};
  }
  // Replaces the mode only after the checks, so a faulty combination fails even beside --help.
  // When several are given, --help comes before --version, and --version before --scores.
  if (help) {
    o.mode = mode::Help{};
  } else if (version) {
    o.mode = mode::Version{};
  } else if (scores) {
    o.mode = mode::Scores{};
  }
  return o;
}

// The ranges, defaults and exit statuses here are plain text, not taken from the constants, so a
// change to an option or its limits has to be made here as well. The pieces are joined into one
// literal, and each line needs its own "\n".
std::string usage_text() {
  return "Usage: slope [OPTION]...\n"
         "Ski down the slope, dodge the trees and catch the 100 flag.\n"
         "\n"
         "  --fps N      frames a second, 5 to 60 (default 15)\n"
         "  --mute       no sound (--mute=no and --window=no undo the settings file's yes)\n"
         "  --keys exact|easy  exact (the default): only F, G and H steer; easy: f, g, h and the\n"
         "               Left, Down and Right arrow keys steer too\n"
         "  --record FILE    record the run to FILE\n"
         "  --force          let --record and --dump-screen write over a file that exists\n"
         "  --playdemo DEMO  play a recorded run back on screen (its keys below); DEMO is a\n"
         "               file, a link or a run's text (slope-run:...)\n"
         "  --timedemo DEMO  play it back unseen as fast as it goes and print the speed\n"
         "  --dump-screen FILE  write the screen the run ends on to FILE\n"
         "  --replay N       play the Nth best game again, from its kept replay\n"
         "  --verify DEMO    play a demo unseen; print each game's score, frames and time\n"
         "  --share DEMO     print a link that plays the demo in a browser (or --playdemo);\n"
         "               DEMO is a file, best:N for the Nth best game's replay, or a link\n"
         "  --race RUN       race a game of RUN (a file, a link or best:N) on its own slope,\n"
         "               its skier beside you as a ghost: RUN's best game, or with --game N\n"
         "               its Nth (slope --verify RUN lists them)\n"
         "  --daily          today's slope: the first game is the same for everyone today (UTC)\n"
         "  --submit RUN     send a run (a file, a link or best:N) to the settings' board_url,\n"
         "               which replays it: print its verified rank, or the board's refusal\n"
         "  --name NAME      the name --submit sends a run under (else the settings' name)\n"
         "  --window         play in a window of its own (F11 or Alt+Enter: full screen)\n"
         "  --scores     show the ten best games and exit\n"
         "  --help       show this help and exit\n"
         "  --version    show the version and exit\n"
         "\n"
         "Settings: $XDG_CONFIG_HOME/slope/slope.conf (default ~/.config/slope/slope.conf) holds\n"
         "'key = value' lines for fps, mute, window, keys, hints (no: none on the screen),\n"
         "share_url (the page a link opens), board_url (the board --submit sends to) and name;\n"
         "the command line wins over it.\n"
         "Best scores: $XDG_DATA_HOME/slope/scores (default ~/.local/share/slope/scores), with\n"
         "the best games' replays beside them.\n"
         "\n"
         "The question: Y then Enter for the joystick, N then Enter for the keys.\n"
         "Keys: F left, G straight on, H right. At \"YOUR DEAD\" any key plays again, Q quits.\n"
         "P, p, Pause or Esc pauses play: any key goes on, Q quits. Ctrl-C is the break key;\n"
         "Ctrl-Z suspends.\n"
         "In a playback (--playdemo, --replay): P or the space bar pauses it, 1, 2 and 4 set its\n"
         "speed, R starts it again, Q or Ctrl-C stops it; its last screen stands until a key.\n"
         "SLOPE_SOUND=silent plays no sound; SLOPE_SOUND=sdl insists on the sound card.\n"
         "Exit status: 0 when you quit, 1 on a run-time error, 2 for a bad option, a bad line in\n"
         "the settings file, no terminal, a demo file or link that cannot be read or written or\n"
         "a game with no replay, 3 for a demo that does not fit the game, 130 after the break\n"
         "key at the question.\n";
}

}  // namespace slope
