// SPDX-License-Identifier: MIT
#include "settings.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace slope {

namespace {

// Turns the text of a settings file into options, starting from the caller's defaults. Loading
// finds the text, parsing splits it into lines of key and value, and each value is checked as it
// is applied to a copy of the defaults. The first wrong line ends the parse with a failure naming
// file and line, so the caller gets either a complete set of options or none of the file's
// changes.
enum class Setting { fps, mute, window, keys };

struct SettingName {
  std::string_view name;
  Setting setting;
};
// An entry's place here is also its place in set_on_line. A new setting needs an entry, a case in
// apply() and a mention in the unknown-setting message, which lists the names by hand.
constexpr std::array<SettingName, 4> kSettings{{
    {"fps", Setting::fps},
    {"mute", Setting::mute},
    {"window", Setting::window},
    {"keys", Setting::keys},
}};

// Carriage returns count as blanks, so lines ending in CR LF parse like the others.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == text.npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::optional<int> frames_per_second(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Reading must stop exactly at the end of the text: "30x" stops at the x and is refused, as are
  // an empty text, "+30" and a number too large for an int.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < kMinFramesPerSecond || value > kMaxFramesPerSecond) return std::nullopt;
  return value;
}

// What is wrong with `key = value`, after it is applied to `o`; empty when nothing is.
std::string apply(Setting setting, std::string_view key, std::string_view value, Options& o) {
  // Built up rather than "'" + ...: GCC 12 warns of a false overlap in that at -O2.
  std::string quoted(1, '\'');
  quoted.append(value).push_back('\'');
  switch (setting) {
    case Setting::fps:
      if (const auto fps = frames_per_second(value)) {
        o.frames_per_second = *fps;
        return {};
      }
      // The range is spelled out here, so it must be changed along with the limits
      // frames_per_second() checks.
      return "fps must be a whole number from 5 to 60, not " + quoted;
    case Setting::mute:
    case Setting::window:
      if (const auto on = yes_or_no(value)) {
        (setting == Setting::mute ? o.mute : o.window) = *on;
        return {};
      }
      return std::string(key) + " must be yes or no, not " + quoted;
    case Setting::keys:
      if (const auto mode = key_mode_named(value)) {
        o.keys = *mode;
        return {};
      }
      return "keys must be exact or easy, not " + quoted;
  }
  return "unknown setting";
}

}  // namespace

std::filesystem::path settings_file_path(const char* xdg_config_home, const char* home) {
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME. With neither usable the path is
  // empty, which load_settings() takes as no file.
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/') {
    return std::filesystem::path(xdg_config_home) / "slope" / "slope.conf";
  }
  if (home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".config" / "slope" / "slope.conf";
  }
  return {};
}

Result<Options> parse_settings(std::string_view text, std::string_view name,
                               const Options& defaults) {
  Options options = defaults;
  // The line each setting was given on; 0 means not yet, which works because lines count from 1.
  std::array<int, kSettings.size()> set_on_line{};
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its newline: find() then gives npos, the line is all that remains,
    // and the empty text ends the loop.
    text = end == text.npos ? std::string_view{} : text.substr(end + 1);

    const auto fail = [&](const std::string& what) {
      return Failure{std::string(name) + ":" + std::to_string(line_number) + ": " + what};
    };
    // A '#' starts a comment wherever it stands, even within a value, so "fps = # 30" is left
    // without a value and fails below.
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    // Only the first '=' divides the line; later ones belong to the value.
    const auto equals = line.find('=');
    if (equals == line.npos) return fail("expected 'key = value', not '" + std::string(line) + "'");
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (key.empty()) return fail("no setting before '='");

    std::size_t index = 0;
    while (index < kSettings.size() && kSettings[index].name != key) ++index;
    if (index == kSettings.size()) {
      return fail("unknown setting '" + std::string(key) + "' (there are fps, mute, window, keys)");
    }
    if (set_on_line[index] != 0) {
      return fail(std::string(key) + " is already set on line " +
                  std::to_string(set_on_line[index]));
    }
    if (value.empty()) return fail(std::string(key) + " has no value");
    if (const std::string wrong = apply(kSettings[index].setting, key, value, options);
        !wrong.empty()) {
      return fail(wrong);
    }
    set_on_line[index] = line_number;
  }
  return options;
}

Result<Options> load_settings(const std::filesystem::path& path, const Options& defaults) {
  if (path.empty()) return defaults;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) {
    // No file, or no folder for it: the player has not made one.
    if (errno == ENOENT || errno == ENOTDIR) return defaults;
    return Failure{path.string() + ": cannot read it: " + std::strerror(errno)};
  }
  std::string text;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
    text.append(buffer.data(), got);
  }
  // fread() gives 0 both at the end and on an error; without this check a partly read file would
  // be parsed as if whole.
  if (std::ferror(file.get()) != 0) {
    return Failure{path.string() + ": cannot read it: " + std::strerror(errno)};
  }
  return parse_settings(text, path.string(), defaults);
}

}  // namespace slope
