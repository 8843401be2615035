// SPDX-License-Identifier: MIT
#include "scores.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

#include "message_text.hpp"
#include "system/files.hpp"

namespace slope {

namespace {

// `in_file` is part of the file format: changing one makes tables already written unreadable, and
// it must hold no space, as words() splits there. `shown` is for the printed table alone and may
// have spaces.
struct ControlName {
  ControlMode mode;
  std::string_view in_file;
  std::string_view shown;
};
constexpr std::array<ControlName, 3> kControlNames{{
    {ControlMode::keyboard, "keyboard", "keys"},
    {ControlMode::keyboard_easy, "keyboard-easy", "easy keys"},
    {ControlMode::joystick, "joystick", "joystick"},
}};

// A mode missing from the table is taken as the first entry, the keyboard.
const ControlName& control_name(ControlMode mode) {
  for (const auto& name : kControlNames) {
    if (name.mode == mode) return name;
  }
  return kControlNames[0];
}

// The whole text must be a number from 0 up to the largest int. from_chars takes a minus sign,
// hence the check below zero; "12x", an empty text and an overflowing number give nothing.
std::optional<int> counting_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// Looks at the shape alone: ten characters, dashes at positions 4 and 7, digits elsewhere. A month
// of 13 passes.
bool is_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

// Runs of spaces count as one, and those at either end give no empty word. The words are views
// into `line`, so they hold just as long as its text does.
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

std::string errno_text(int error) {
  return std::generic_category().message(error);
}

using platform::system::FileDescriptor;
using platform::system::write_all;

// A table of ten lines is far smaller than this.
constexpr std::size_t kMaxTableBytes = 1u << 20;

// Why there is no table to read: a message, and whether the file was read and found not to be
// a table (only such a file is moved aside; one that could not be read is left alone).
struct TableFault {
  std::string message;
  bool found_bad = false;
};

// The table in the file at `path`; no file is an empty table.
Result<ScoreTable, TableFault> read_table_file(const std::filesystem::path& path) {
  using platform::system::ReadFailure;
  // Sets found_bad, which lets add_locked() move the file aside; the failure built further down
  // for a file that could not be read leaves it unset.
  const auto not_a_table = [&](const std::string& why) {
    return Failure<TableFault>{
        {path.string() + " is not a table of best scores (" + why + ")", true}};
  };
  auto text = platform::system::read_regular_file(path.string(), kMaxTableBytes);
  if (!text) {
    const ReadFailure& why = text.error();
    if (why.kind == ReadFailure::Kind::system && why.error == ENOENT) return ScoreTable{};
    // What stands there is seen not to be a table without reading it: a folder, a pipe, a device.
    if (why.kind != ReadFailure::Kind::system || why.error == EISDIR) {
      return not_a_table(platform::system::describe(why));
    }
    return Failure<TableFault>{
        {path.string() + " cannot be read (" + platform::system::describe(why) + ")", false}};
  }
  auto table = parse_scores(text.value());
  if (!table) return not_a_table(table.error());
  return std::move(table).value();
}

// 11, 12 and 13 take "th" in every hundred, so the last two digits are looked at before the last
// one: 21 is 21st, but 111 is 111th.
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

constexpr const char* kNoPlace =
    "no place for the best scores: neither XDG_DATA_HOME nor HOME is set";

}  // namespace

std::string format_scores(const ScoreTable& table) {
  std::string text = std::string(kScoresMagic) + " " + std::to_string(kScoresVersion) + "\n";
  for (const auto& entry : table) {
    text += std::to_string(entry.score) + " " + std::to_string(entry.survived_s) + " " +
            entry.date + " " + std::string(control_name(entry.controls).in_file) + "\n";
  }
  return text;
}

// Wants the version line first, then one line a game, best first. The first thing wrong fails the
// whole table, with its line number, so no half-read table reaches a caller that may write it
// back.
Result<ScoreTable> parse_scores(std::string_view text) {
  ScoreTable table;
  int line_number = 0;
  bool seen_version = false;
  while (!text.empty()) {
    ++line_number;
    const auto end = text.find('\n');
    // Each line must end in a newline, the last one too, so a file cut off in the middle of a line
    // is noticed.
    if (end == text.npos) return Failure{"line " + std::to_string(line_number) + " is cut short"};
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const auto at = [&](const std::string& what) {
      return Failure{"line " + std::to_string(line_number) + ": " + what};
    };
    const auto fields = words(line);
    if (!seen_version) {
      if (fields.size() != 2 || fields[0] != kScoresMagic) return at("no version line");
      if (fields[1] != std::to_string(kScoresVersion)) {
        return at("version " + std::string(fields[1]) + ", not " + std::to_string(kScoresVersion));
      }
      seen_version = true;
      continue;
    }
    if (fields.size() != 4) return at("expected score, seconds, date and controls");
    ScoreEntry entry;
    const auto score = counting_number(fields[0]);
    const auto survived = counting_number(fields[1]);
    if (!score) return at("the score is not a number");
    if (!survived) return at("the time is not a number of seconds");
    if (!is_date(fields[2])) return at("the date is not YYYY-MM-DD");
    const auto* name = std::find_if(kControlNames.begin(), kControlNames.end(),
                                    [&](const ControlName& n) { return n.in_file == fields[3]; });
    if (name == kControlNames.end()) return at("unknown controls '" + std::string(fields[3]) + "'");
    entry.score = *score;
    entry.survived_s = *survived;
    entry.date = std::string(fields[2]);
    entry.controls = name->mode;
    if (table.size() == kScoresKept) return at("more than ten games");
    // Equal scores may follow one another; insert_score() relies on this order to find a place.
    if (!table.empty() && table.back().score < entry.score) return at("not in order, best first");
    table.push_back(std::move(entry));
  }
  if (!seen_version) return Failure{"the file is empty"};
  return table;
}

// The new game goes before the first lower score, so it stands behind older games with the same
// score: 40 put into 50, 40, 30 takes place 3. In a full table with no lower score it gets no
// place and the table is left as it was.
std::optional<int> insert_score(ScoreTable& table, const ScoreEntry& entry) {
  const auto place = std::find_if(table.begin(), table.end(),
                                  [&](const ScoreEntry& e) { return e.score < entry.score; });
  const auto rank = static_cast<std::size_t>(place - table.begin());
  if (rank >= kScoresKept) return std::nullopt;
  table.insert(place, entry);
  // An insertion into a full table makes one too many, and the lowest game drops off the end.
  if (table.size() > kScoresKept) table.resize(kScoresKept);
  return static_cast<int>(rank) + 1;
}

std::string local_date(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  std::array<char, 16> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%d", &local);
  return text.data();
}

// A relative XDG_DATA_HOME is passed over in favour of HOME, as the XDG rules ask. An empty path
// means there is no place, which ScoreKeeper reports when it is asked to add or read.
std::filesystem::path scores_directory(const char* xdg_data_home, const char* home) {
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/') {
    return std::filesystem::path(xdg_data_home) / "slope";
  }
  if (home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".local" / "share" / "slope";
  }
  return {};
}

std::string scores_table_text(const ScoreTable& table) {
  std::string text = " #  SCORE   TIME  DATE        CONTROLS\n";
  int rank = 0;
  for (const auto& entry : table) {
    std::array<char, 96> row{};
    std::snprintf(row.data(), row.size(), "%2d  %5d  %2d:%02d  %s  %s\n", ++rank, entry.score,
                  entry.survived_s / 60, entry.survived_s % 60, entry.date.c_str(),
                  std::string(control_name(entry.controls).shown).c_str());
    text += row.data();
  }
  return text;
}

// No line before the first game has ended. A missing all-time best means that the last add()
// failed, since every successful one leaves a table with at least one game.
std::optional<std::string> session_line(const SessionScores& session) {
  if (!session.best_score) return std::nullopt;
  std::string line = "Best this session " + std::to_string(*session.best_score);
  if (!session.all_time_best) return line + "; the best scores could not be kept";
  if (session.best_rank) {
    line += ", " + ordinal(*session.best_rank) + " of your ten best";
  } else {
    line += ", not in your ten best";
  }
  return line + "; all-time best " + std::to_string(*session.all_time_best);
}

// file_ is built from directory_, not from the moved parameter, so directory_ has to be declared
// first in the class. With no directory file_ stays empty too.
ScoreKeeper::ScoreKeeper(std::filesystem::path directory, ScoreFileHooks hooks)
    : directory_(std::move(directory)),
      file_(directory_.empty() ? std::filesystem::path{} : directory_ / "scores"),
      hooks_(std::move(hooks)) {}

std::optional<int> ScoreKeeper::add(const ScoreEntry& entry) {
  // A tie is not a new best, so the rank kept is that of the first game to reach the session's
  // best score.
  const bool best_yet = !session_.best_score || entry.score > *session_.best_score;
  if (best_yet) session_.best_score = entry.score;
  auto rank = add_locked(entry);
  if (!rank) {
    warn(rank.error());
    // The session's best score stays, but the rank of an earlier, lower game must not be shown
    // with it.
    if (best_yet) session_.best_rank.reset();
    session_.all_time_best.reset();
    return std::nullopt;
  }
  if (best_yet) session_.best_rank = rank.value();
  return rank.value();
}

// Reads, changes and writes the table under one lock, so that two programs adding a game at once
// cannot each write a table without the other's. The lock lasts until the function returns.
Result<std::optional<int>> ScoreKeeper::add_locked(const ScoreEntry& entry) {
  const std::string cannot_keep = "cannot keep the best scores in " + directory_.string() + ": ";
  if (directory_.empty()) return Failure{kNoPlace};
  std::error_code error;
  std::filesystem::create_directories(directory_, error);
  if (error) return Failure{cannot_keep + error.message()};
  // The lock is on a file of its own because write_table() replaces the table by a rename: a lock
  // on the old table would not hold back a program that opens the new one.
  const FileDescriptor lock(::open((directory_ / "scores.lock").c_str(),
                                   O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!lock.ok()) return Failure{cannot_keep + errno_text(errno)};
  // The lock goes with the descriptor, also when the process is killed.
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return Failure{cannot_keep + errno_text(errno)};
  }

  auto read = read_table_file(file_);
  if (!read) {
    const TableFault& fault = read.error();
    // A table that could not be read is left as it is: it may be a good one.
    if (!fault.found_bad) return Failure{fault.message};
  }
  ScoreTable table = read ? std::move(read).value() : ScoreTable{};
  if (!read) {
    // Never written over, nor is a table moved aside before: the player may want what was in
    // them. Only the lock's holder moves tables aside, so the free name stays free.
    std::filesystem::path aside = file_.string() + ".bad";
    // The names tried are scores.bad, scores.bad.2, scores.bad.3 and so on. symlink_status() does
    // not follow links, so a link that leads nowhere also counts as a taken name.
    for (int n = 2; std::filesystem::symlink_status(aside, error).type() !=
                    std::filesystem::file_type::not_found;
         ++n) {
      aside = file_.string() + ".bad." + std::to_string(n);
    }
    if (::rename(file_.c_str(), aside.c_str()) != 0) {
      return Failure{read.error().message + "; it could not be moved aside: " + errno_text(errno)};
    }
    if (hooks_.changed) {
      hooks_.changed(aside);
      hooks_.changed(file_);
    }
    warn(read.error().message + "; it is moved aside to " + aside.string());
  }
  // Cleared before the write, so a failed one leaves no all-time best that was never kept.
  session_.all_time_best.reset();
  const auto rank = insert_score(table, entry);
  // A game without a place changes nothing, so the file is not written.
  if (rank) {
    if (auto written = write_table(table); !written) {
      return Failure{cannot_keep + written.error()};
    }
  }
  if (!table.empty()) session_.all_time_best = table.front().score;
  return rank;
}

// Writes the new table beside the old one and renames it into place. Whoever opens the table finds
// the old one or the new one whole, which is why read() needs no lock.
Result<void> ScoreKeeper::write_table(const ScoreTable& table) {
  // Only the lock's holder writes, so the one name for the new table is safe; one left by a
  // writer that was killed is written over.
  const std::filesystem::path temporary = directory_ / "scores.tmp";
  FileDescriptor fd(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!fd.ok()) return Failure{errno_text(errno)};
  const std::string text = format_scores(table);
  const std::string_view bytes = text;
  const auto fail = [&] {
    // unlink() may change errno, so the reason for the failure is saved first.
    const int why = errno;
    ::unlink(temporary.c_str());
    return Failure{errno_text(why)};
  };
  // Written in two halves so that the mid_write hook runs while the new file is incomplete and the
  // old table still stands.
  if (!write_all(fd.get(), bytes.substr(0, bytes.size() / 2))) return fail();
  if (hooks_.mid_write) hooks_.mid_write();
  if (!write_all(fd.get(), bytes.substr(bytes.size() / 2))) return fail();
  // The contents must be on disk before the rename, or a power loss could leave the table's name
  // on an empty or partial file. close() is checked as well, since it can report a late write
  // error.
  if (::fsync(fd.get()) != 0 || !fd.close()) return fail();
  if (::rename(temporary.c_str(), file_.c_str()) != 0) return fail();
  // The rename itself reaches the disk with the directory.
  const FileDescriptor directory(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Done if it can be, and its result is not looked at: the new table is already in place by now.
  if (directory.ok()) ::fsync(directory.get());
  if (hooks_.changed) hooks_.changed(file_);
  return {};
}

// Changes nothing on disk: a bad table is reported here but left for the next add() to move aside.
Result<ScoreTable> ScoreKeeper::read() const {
  if (file_.empty()) return Failure{kNoPlace};
  auto table = read_table_file(file_);
  if (!table) return Failure{table.error().message};
  return std::move(table).value();
}

// said_ remembers every message for the keeper's lifetime, while pending_ holds those not yet
// taken. A fault that comes back with each game is therefore told once, even after take_warnings()
// has emptied pending_.
void ScoreKeeper::warn(std::string message) {
  if (std::find(said_.begin(), said_.end(), message) != said_.end()) return;
  said_.push_back(message);
  pending_.push_back(std::move(message));
}

std::vector<std::string> ScoreKeeper::take_warnings() {
  return std::exchange(pending_, {});
}

void report_session(ScoreKeeper& keeper, std::FILE* out, std::FILE* err) {
  for (const auto& warning : keeper.take_warnings()) platform::print_message(err, warning);
  if (const auto line = session_line(keeper.session())) std::fprintf(out, "%s\n", line->c_str());
}

// Gives 2 when the table cannot be read, 1 when the output cannot be written, and 0 otherwise; a
// missing file reads as an empty table and is no failure.
int print_scores(const std::filesystem::path& directory, std::FILE* out, std::FILE* err) {
  const ScoreKeeper keeper(directory);
  const auto table = keeper.read();
  if (!table) {
    platform::print_message(err, table.error());
    return 2;
  }
  const std::string file = platform::printable(keeper.file().string());
  if (table.value().empty()) {
    std::fprintf(out, "No games kept yet: the ten best will be kept in %s\n", file.c_str());
  } else {
    std::fprintf(out, "The ten best games, from %s\n\n%s", file.c_str(),
                 scores_table_text(table.value()).c_str());
  }
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    platform::print_message(err, "cannot write on standard output");
    return 1;
  }
  return 0;
}

}  // namespace slope
