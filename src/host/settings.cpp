// SPDX-License-Identifier: MIT
#include "host/settings.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>

#include "message_text.hpp"
#include "system/files.hpp"

namespace slope {

namespace {

using platform::in_quotes;

// A settings file is a few lines; anything near this size is not one.
constexpr std::size_t kMaxSettingsBytes = 64u << 10;
// An editor may start a UTF-8 file with a byte order mark.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

enum class Setting { fps, mute, window, keys, hints, share_url, board_url, name };

struct SettingName {
  std::string_view name;
  Setting setting;
};
// parse_settings uses the position here as the index into its set_on_line, and the `setting` field
// to choose the case in apply. A new setting needs an entry here, a case there, and its name in
// the "unknown setting" message.
constexpr std::array<SettingName, 8> kSettings{{
    {"fps", Setting::fps},
    {"mute", Setting::mute},
    {"window", Setting::window},
    {"keys", Setting::keys},
    {"hints", Setting::hints},
    {"share_url", Setting::share_url},
    {"board_url", Setting::board_url},
    {"name", Setting::name},
}};

// Cuts blanks at both ends; text of blanks alone gives an empty view. The carriage return is among
// them, so lines ending in CR LF read like the others.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == text.npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::optional<int> frames_per_second(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole value must be digits: "30fps" stops at the f and is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < kMinFramesPerSecond || value > kMaxFramesPerSecond) return std::nullopt;
  return value;
}

// What is wrong with `key = value`, after it is applied to `o`; empty when nothing is.
std::string apply(Setting setting, std::string_view key, std::string_view value, Options& o) {
  const std::string quoted_value = in_quotes(value);
  switch (setting) {
    case Setting::fps:
      if (const auto fps = frames_per_second(value)) {
        o.frames_per_second = *fps;
        return {};
      }
      return "fps must be a whole number from 5 to 60, not " + quoted_value;
    case Setting::mute:
    case Setting::window:
    case Setting::hints:
      if (const auto on = yes_or_no(value)) {
        (setting == Setting::mute ? o.mute : setting == Setting::window ? o.window : o.hints) = *on;
        return {};
      }
      return std::string(key) + " must be yes or no, not " + quoted_value;
    case Setting::keys:
      if (const auto mode = key_mode_named(value)) {
        o.keys = *mode;
        return {};
      }
      return "keys must be exact or easy, not " + quoted_value;
    case Setting::share_url:
      // The fault is looked for before the option is assigned, so a refused address never reaches
      // `o`.
      if (std::string fault = share_url_fault(value); !fault.empty()) return "share_url: " + fault;
      o.share_url = std::string(value);
      return {};
    case Setting::board_url:
      if (std::string fault = board_url_fault(value); !fault.empty()) return "board_url: " + fault;
      o.board_url = std::string(value);
      return {};
    case Setting::name:
      // The board says what a name may be; it is sent as it is written here.
      o.name = std::string(value);
      return {};
  }
  // Each case above returns, so only a value outside the enum gets here.
  return "unknown setting";
}

}  // namespace

// XDG_CONFIG_HOME counts only as an absolute path; a relative or empty one falls through to the
// home folder. "/x" gives "/x/slope/slope.conf". With neither usable the path is empty, which
// load_settings takes as having no file.
std::filesystem::path settings_file_path(const char* xdg_config_home, const char* home) {
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/') {
    return std::filesystem::path(xdg_config_home) / "slope" / "slope.conf";
  }
  if (home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".config" / "slope" / "slope.conf";
  }
  return {};
}

// Applies the lines over a copy of `defaults`, so settings the text leaves out keep their default.
// The first fault ends the reading with the name and line number, and what was applied before it
// is dropped with the copy.
Result<Options> parse_settings(std::string_view text, std::string_view name,
                               const Options& defaults) {
  Options options = defaults;
  // Zero means not set yet, which works because lines count from 1. The line number is kept so
  // that a repeated setting can say where it was first given.
  std::array<int, kSettings.size()> set_on_line{};
  int line_number = 0;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    ++line_number;
    const auto end = text.find('\n');
    // Without a newline `end` is npos and the line is the whole rest, so the last line may lack
    // one.
    std::string_view line = text.substr(0, end);
    text = end == text.npos ? std::string_view{} : text.substr(end + 1);

    const auto fail = [&](const std::string& what) {
      return Failure{std::string(name) + ":" + std::to_string(line_number) + ": " + what};
    };
    // A '#' starts a comment wherever it stands, so a value cannot contain one.
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    // The first '=' divides the line, so a value may hold more of them: "name = a=b" sets name to
    // "a=b".
    const auto equals = line.find('=');
    if (equals == line.npos) return fail("expected 'key = value', not " + in_quotes(line));
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (key.empty()) return fail("no setting before '='");

    std::size_t index = 0;
    while (index < kSettings.size() && kSettings[index].name != key) ++index;
    if (index == kSettings.size()) {
      return fail("unknown setting " + in_quotes(key) +
                  " (there are fps, mute, window, keys, hints, share_url, board_url, name)");
    }
    if (set_on_line[index] != 0) {
      return fail(std::string(key) + " is already set on line " +
                  std::to_string(set_on_line[index]));
    }
    // An empty value is an error, not a way back to the default; for that the line has to be left
    // out.
    if (value.empty()) return fail(std::string(key) + " has no value");
    if (const std::string wrong = apply(kSettings[index].setting, key, value, options);
        !wrong.empty()) {
      return fail(wrong);
    }
    // Noted only after the value was accepted, though a refused one ends the reading anyway.
    set_on_line[index] = line_number;
  }
  return options;
}

// An empty path or a file that does not exist gives the defaults. Other failures to read are
// reported, so that a player's settings are not silently ignored.
Result<Options> load_settings(const std::filesystem::path& path, const Options& defaults) {
  if (path.empty()) return defaults;
  const auto text = platform::system::read_regular_file(path.string(), kMaxSettingsBytes);
  if (!text) {
    const auto& why = text.error();
    // No file, or no folder for it: the player has not made one.
    if (why.kind == platform::system::ReadFailure::Kind::system &&
        (why.error == ENOENT || why.error == ENOTDIR)) {
      return defaults;
    }
    return Failure{path.string() + ": cannot read it: " + platform::system::describe(why)};
  }
  // The path serves as the name in messages, which then begin with the path and line number.
  return parse_settings(text.value(), path.string(), defaults);
}

}  // namespace slope
