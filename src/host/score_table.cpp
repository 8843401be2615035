// SPDX-License-Identifier: MIT
#include "host/score_table.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>
#include <utility>

#include "score_controls.hpp"

namespace slope {

namespace {

// Turns the table of best scores into text and back, and puts a new game in its place in that
// table. Reading goes through parse_table, which splits a line into words, checks them one by one
// and stops at the first fault with its line number. Writing goes through format_scores, which
// chooses the version line by whether a game has a replay. A table is ordered best score first and
// holds at most kScoresKept games: parse_table refuses text that breaks this, and insert_score
// relies on it.
std::optional<int> counting_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Empty text and a number too big for int come back as errors. The test of `end` refuses what
  // follows the digits: "12x" stops at the x.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// Checks the shape only, not the calendar. The length is tested first, so that text[4] and text[7]
// exist.
bool is_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

// Splits at runs of spaces; a tab stays part of a word. The views point into `line`, so its text
// must outlive them. "7  90 " gives "7" and "90": the last space leaves nothing to find, and the
// loop ends.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> found;
  while (true) {
    const auto start = line.find_first_not_of(' ');
    if (start == line.npos) break;
    line = line.substr(start);
    const auto end = line.find(' ');
    found.push_back(line.substr(0, end));
    if (end == line.npos) break;
    line = line.substr(end);
  }
  return found;
}

constexpr std::string_view kReplayPrefix = "replay-";
constexpr std::string_view kReplaySuffix = ".demo";

// The version a table's first line gives, or nothing for a line that gives none.
std::optional<int> version_of(std::string_view line) {
  const auto fields = words(line);
  if (fields.size() != 2 || fields[0] != kScoresMagic) return std::nullopt;
  const auto given = counting_number(fields[1]);
  // Only the plain spelling counts: "02" reads as 2, which is written "2", so the line gives no
  // version.
  if (!given || fields[1] != std::to_string(*given)) return std::nullopt;
  return given;
}

// The games of a table's text. A newer version's lines are read as this version's, whatever they
// hold after the fields this one knows.
Result<ScoreTable> parse_table(std::string_view text, bool newer) {
  ScoreTable table;
  int line_number = 0;
  bool seen_version = false;
  int version = kScoresFirstVersion;
  while (!text.empty()) {
    ++line_number;
    const auto end = text.find('\n');
    // Even the last line must end in a newline, so a file cut off in the middle of a line is not
    // taken for a whole one.
    if (end == text.npos) return Failure{"line " + std::to_string(line_number) + " is cut short"};
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const auto at = [&](const std::string& what) {
      return Failure{"line " + std::to_string(line_number) + ": " + what};
    };
    auto fields = words(line);
    if (!seen_version) {
      if (fields.size() != 2 || fields[0] != kScoresMagic) return at("no version line");
      const auto given = version_of(line);
      if (!given || *given < kScoresFirstVersion || (!newer && *given > kScoresVersion)) {
        return at("version " + std::string(fields[1]) + ", not " +
                  std::to_string(kScoresFirstVersion) + " to " + std::to_string(kScoresVersion));
      }
      // From here `version` only decides how many fields a line may have; a newer table gets the
      // layout of kScoresVersion.
      version = newer ? kScoresVersion : *given;
      seen_version = true;
      continue;
    }
    const std::size_t most_fields = version >= 2 ? 5 : 4;
    if (newer && fields.size() > most_fields) fields.resize(most_fields);
    if (fields.size() < 4 || fields.size() > most_fields) {
      return at(version >= 2 ? "expected score, seconds, date, controls and a replay's name"
                             : "expected score, seconds, date and controls");
    }
    ScoreEntry entry;
    const auto score = counting_number(fields[0]);
    const auto survived = counting_number(fields[1]);
    if (!score) return at("the score is not a number");
    if (!survived) return at("the time is not a number of seconds");
    if (!is_date(fields[2])) return at("the date is not YYYY-MM-DD");
    const auto controls = control_mode_named(fields[3]);
    if (!controls) return at("unknown controls '" + std::string(fields[3]) + "'");
    entry.score = *score;
    entry.survived_s = *survived;
    entry.date = std::string(fields[2]);
    entry.controls = *controls;
    if (fields.size() == 5) {
      if (!is_replay_name(fields[4])) {
        return at("'" + std::string(fields[4]) + "' is not the name of a replay");
      }
      // A replay belongs to one game: ScoreKeeper finds a game by its replay's name when it sets
      // that replay aside.
      const auto same = [&](const ScoreEntry& e) { return e.replay == fields[4]; };
      if (std::any_of(table.begin(), table.end(), same)) {
        return at("the replay " + std::string(fields[4]) + " is named twice");
      }
      entry.replay = std::string(fields[4]);
    }
    // Tested before the push, so a full table is fine and one game more is refused. Equal scores
    // pass the order test below.
    if (table.size() == kScoresKept) return at("more than ten games");
    if (!table.empty() && table.back().score < entry.score) return at("not in order, best first");
    table.push_back(std::move(entry));
  }
  // A first line either sets seen_version or returns, so only empty text gets here.
  if (!seen_version) return Failure{"the file is empty"};
  return table;
}

}  // namespace

// Accepts the prefix, six ASCII letters or digits and the suffix, as in "replay-aB3xY9.demo". The
// exact length is checked first, so the substr below covers the whole middle. A slash or a space
// cannot pass, which keeps the name a single word of a table's line.
bool is_replay_name(std::string_view name) {
  if (name.size() != kReplayPrefix.size() + 6 + kReplaySuffix.size()) return false;
  if (!name.starts_with(kReplayPrefix) || !name.ends_with(kReplaySuffix)) return false;
  for (const char c : name.substr(kReplayPrefix.size(), 6)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// 11, 12 and 13 take "th" in each hundred: 112 leaves 12 and gives "112th", while 121 leaves 21
// and gives "121st".
std::string ordinal(int n) {
  const int tens = n % 100;
  const char* suffix = "th";
  if (tens < 11 || tens > 13) {
    switch (n % 10) {
      case 1:
        suffix = "st";
        break;
      case 2:
        suffix = "nd";
        break;
      case 3:
        suffix = "rd";
        break;
      default:
        break;
    }
  }
  return std::to_string(n) + suffix;
}

std::string format_scores(const ScoreTable& table) {
  // The oldest version that holds the table, so that older programs read it.
  const bool replays = std::any_of(table.begin(), table.end(),
                                   [](const ScoreEntry& e) { return !e.replay.empty(); });
  std::string text = std::string(kScoresMagic) + " " +
                     std::to_string(replays ? kScoresVersion : kScoresFirstVersion) + "\n";
  for (const auto& entry : table) {
    text += std::to_string(entry.score) + " " + std::to_string(entry.survived_s) + " " +
            entry.date + " " + std::string(control_name_in_file(entry.controls));
    if (!entry.replay.empty()) text += " " + entry.replay;
    text += "\n";
  }
  return text;
}

Result<ScoreTable> parse_scores(std::string_view text) {
  return parse_table(text, false);
}

// Looks at the first line alone, so it answers even when the rest is in a form parse_table cannot
// read.
std::optional<int> newer_scores_version(std::string_view text) {
  const auto version = version_of(text.substr(0, text.find('\n')));
  if (!version || *version <= kScoresVersion) return std::nullopt;
  return version;
}

Result<ScoreTable> parse_newer_scores(std::string_view text) {
  return parse_table(text, true);
}

// Puts the entry before the first lower score, so a tie goes below the games already there: 40 put
// into 50, 40, 30 lands at index 2, and 3 is returned. Gives nothing, with the table unchanged,
// when that place is past the last one kept.
std::optional<int> insert_score(ScoreTable& table, const ScoreEntry& entry) {
  const auto place = std::find_if(table.begin(), table.end(),
                                  [&](const ScoreEntry& e) { return e.score < entry.score; });
  const auto rank = static_cast<std::size_t>(place - table.begin());
  if (rank >= kScoresKept) return std::nullopt;
  table.insert(place, entry);
  if (table.size() > kScoresKept) table.resize(kScoresKept);
  return static_cast<int>(rank) + 1;
}

std::string local_date(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  // Room for the ten characters of the date and the closing null.
  std::array<char, 16> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%d", &local);
  return text.data();
}

}  // namespace slope
