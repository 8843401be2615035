// SPDX-License-Identifier: MIT
#include "host/scores.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

#include "message_text.hpp"
#include "system/file_calls.hpp"
#include "system/files.hpp"

namespace slope {

namespace {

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

const ControlName& control_name(ControlMode mode) {
  for (const auto& name : kControlNames) {
    if (name.mode == mode) return name;
  }
  return kControlNames[0];
}

std::optional<int> counting_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

bool is_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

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

constexpr const char* kNoPlace =
    "no place for the best scores: neither XDG_DATA_HOME nor HOME is set";

// The lock on scores.lock, held from its making to its end; `held` says whether it is.
class TableLock final {
 public:
  // Exclusive, to change the table: the lock file is made when it is not there. Shared, to read
  // it: only a lock file that is there is taken, so that reading makes nothing.
  TableLock(const std::filesystem::path& directory, bool exclusive)
      : fd_(::open((directory / "scores.lock").c_str(),
                   (exclusive ? O_RDWR | O_CREAT : O_RDONLY) | O_NONBLOCK | O_CLOEXEC, 0644)) {
    if (!fd_.ok()) {
      error_ = errno;
      return;
    }
    // The lock goes with the descriptor, also when the process is killed.
    while (::flock(fd_.get(), exclusive ? LOCK_EX : LOCK_SH) != 0) {
      if (errno != EINTR) {
        error_ = errno;
        return;
      }
    }
    held_ = true;
  }
  bool held() const { return held_; }
  int error() const { return error_; }

 private:
  FileDescriptor fd_;
  bool held_ = false;
  int error_ = 0;
};

// A free name beside `path` for what is moved aside: PATH.bad, else PATH.bad.2 and on. Only the
// lock's holder moves files aside, so the free name stays free.
std::filesystem::path aside_name(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path aside = path.string() + ".bad";
  for (int n = 2; std::filesystem::symlink_status(aside, error).type() !=
                  std::filesystem::file_type::not_found;
       ++n) {
    aside = path.string() + ".bad." + std::to_string(n);
  }
  return aside;
}

constexpr std::string_view kReplayPrefix = "replay-";
constexpr std::string_view kReplaySuffix = ".demo";

}  // namespace

bool is_replay_name(std::string_view name) {
  if (name.size() != kReplayPrefix.size() + 6 + kReplaySuffix.size()) return false;
  if (!name.starts_with(kReplayPrefix) || !name.ends_with(kReplaySuffix)) return false;
  for (const char c : name.substr(kReplayPrefix.size(), 6)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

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
            entry.date + " " + std::string(control_name(entry.controls).in_file);
    if (!entry.replay.empty()) text += " " + entry.replay;
    text += "\n";
  }
  return text;
}

Result<ScoreTable> parse_scores(std::string_view text) {
  ScoreTable table;
  int line_number = 0;
  bool seen_version = false;
  int version = kScoresFirstVersion;
  while (!text.empty()) {
    ++line_number;
    const auto end = text.find('\n');
    if (end == text.npos) return Failure{"line " + std::to_string(line_number) + " is cut short"};
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const auto at = [&](const std::string& what) {
      return Failure{"line " + std::to_string(line_number) + ": " + what};
    };
    const auto fields = words(line);
    if (!seen_version) {
      if (fields.size() != 2 || fields[0] != kScoresMagic) return at("no version line");
      const auto given = counting_number(fields[1]);
      if (!given || *given < kScoresFirstVersion || *given > kScoresVersion ||
          fields[1] != std::to_string(*given)) {
        return at("version " + std::string(fields[1]) + ", not " +
                  std::to_string(kScoresFirstVersion) + " to " + std::to_string(kScoresVersion));
      }
      version = *given;
      seen_version = true;
      continue;
    }
    const std::size_t most_fields = version >= 2 ? 5 : 4;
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
    const auto* name = std::find_if(kControlNames.begin(), kControlNames.end(),
                                    [&](const ControlName& n) { return n.in_file == fields[3]; });
    if (name == kControlNames.end()) return at("unknown controls '" + std::string(fields[3]) + "'");
    entry.score = *score;
    entry.survived_s = *survived;
    entry.date = std::string(fields[2]);
    entry.controls = name->mode;
    if (fields.size() == 5) {
      if (!is_replay_name(fields[4])) {
        return at("'" + std::string(fields[4]) + "' is not the name of a replay");
      }
      const auto same = [&](const ScoreEntry& e) { return e.replay == fields[4]; };
      if (std::any_of(table.begin(), table.end(), same)) {
        return at("the replay " + std::string(fields[4]) + " is named twice");
      }
      entry.replay = std::string(fields[4]);
    }
    if (table.size() == kScoresKept) return at("more than ten games");
    if (!table.empty() && table.back().score < entry.score) return at("not in order, best first");
    table.push_back(std::move(entry));
  }
  if (!seen_version) return Failure{"the file is empty"};
  return table;
}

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
  std::array<char, 16> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%d", &local);
  return text.data();
}

std::filesystem::path scores_directory(const char* xdg_data_home, const char* home) {
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/') {
    return std::filesystem::path(xdg_data_home) / "slope";
  }
  if (home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".local" / "share" / "slope";
  }
  return {};
}

std::string scores_table_text(const ScoreTable& table, const std::vector<int>& with_replay) {
  // The column of replays only when a game has one.
  const bool marks = !with_replay.empty();
  std::string text = " #  SCORE   TIME  DATE        CONTROLS";
  text += marks ? "   REPLAY\n" : "\n";
  int rank = 0;
  for (const auto& entry : table) {
    ++rank;
    const bool replay =
        std::find(with_replay.begin(), with_replay.end(), rank) != with_replay.end();
    std::array<char, 96> row{};
    std::snprintf(row.data(), row.size(), "%2d  %5d  %2d:%02d  %s  %-9s  %s", rank, entry.score,
                  entry.survived_s / 60, entry.survived_s % 60, entry.date.c_str(),
                  std::string(control_name(entry.controls).shown).c_str(), replay ? "yes" : "");
    std::string_view line = row.data();
    line = line.substr(0, line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
  }
  return text;
}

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

ScoreKeeper::ScoreKeeper(std::filesystem::path directory, ScoreFileHooks hooks)
    : directory_(std::move(directory)),
      file_(directory_.empty() ? std::filesystem::path{} : directory_ / "scores"),
      hooks_(std::move(hooks)) {}

std::optional<int> ScoreKeeper::add(const ScoreEntry& entry, std::string_view replay) {
  const bool best_yet = !session_.best_score || entry.score > *session_.best_score;
  if (best_yet) session_.best_score = entry.score;
  auto rank = add_locked(entry, replay);
  if (!rank) {
    warn(rank.error());
    if (best_yet) session_.best_rank.reset();
    session_.all_time_best.reset();
    return std::nullopt;
  }
  if (best_yet) session_.best_rank = rank.value();
  return rank.value();
}

Result<std::optional<int>> ScoreKeeper::add_locked(const ScoreEntry& entry,
                                                   std::string_view replay) {
  const std::string cannot_keep = "cannot keep the best scores in " + directory_.string() + ": ";
  if (directory_.empty()) return Failure{kNoPlace};
  std::error_code error;
  std::filesystem::create_directories(directory_, error);
  if (error) return Failure{cannot_keep + error.message()};
  const TableLock lock(directory_, true);
  if (!lock.held()) return Failure{cannot_keep + errno_text(lock.error())};

  auto read = read_table_file(file_);
  if (!read) {
    const TableFault& fault = read.error();
    // A table that could not be read is left as it is: it may be a good one.
    if (!fault.found_bad) return Failure{fault.message};
  }
  ScoreTable table = read ? std::move(read).value() : ScoreTable{};
  if (!read) {
    // Never written over, nor is a table moved aside before: the player may want what was in
    // them.
    const auto aside = aside_name(file_);
    if (::rename(file_.c_str(), aside.c_str()) != 0) {
      return Failure{read.error().message + "; it could not be moved aside: " + errno_text(errno)};
    }
    if (hooks_.changed) {
      hooks_.changed(aside);
      hooks_.changed(file_);
    }
    warn(read.error().message + "; it is moved aside to " + aside.string());
  }
  session_.all_time_best.reset();
  ScoreEntry kept = entry;
  kept.replay.clear();
  const auto rank = insert_score(table, kept);
  if (rank) {
    std::string& name = table[static_cast<std::size_t>(*rank - 1)].replay;
    if (!replay.empty()) {
      // Without its replay the game is still kept.
      if (auto written = write_replay(replay)) {
        name = written.value();
      } else {
        warn("cannot keep the replay of a game in " + directory_.string() + ": " + written.error());
      }
    }
    if (auto written = write_table(table); !written) {
      if (!name.empty() && ::unlink((directory_ / name).c_str()) == 0 && hooks_.changed) {
        hooks_.changed(directory_ / name);
      }
      return Failure{cannot_keep + written.error()};
    }
    remove_replays_not_in(table);
  }
  if (!table.empty()) session_.all_time_best = table.front().score;
  return rank;
}

Result<std::string> ScoreKeeper::write_replay(std::string_view text) {
  // A name no replay had before, made by the system so that none is taken twice; the file is
  // whole and on the disk before the table names it.
  std::string path =
      (directory_ / (std::string(kReplayPrefix) + "XXXXXX")).string() + std::string(kReplaySuffix);
  FileDescriptor fd(::mkstemps(path.data(), static_cast<int>(kReplaySuffix.size())));
  if (!fd.ok()) return Failure{errno_text(errno)};
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd.get(), 0644 & ~mask);
  if (!write_all(fd.get(), text) || platform::system::file_calls().fsync(fd.get()) != 0 ||
      !fd.close()) {
    const int why = errno;
    ::unlink(path.c_str());
    return Failure{errno_text(why)};
  }
  if (hooks_.changed) hooks_.changed(path);
  return std::filesystem::path(path).filename().string();
}

void ScoreKeeper::remove_replays_not_in(const ScoreTable& table) {
  std::error_code error;
  std::vector<std::filesystem::path> unnamed;
  for (const auto& file : std::filesystem::directory_iterator(directory_, error)) {
    const std::string name = file.path().filename().string();
    if (!is_replay_name(name)) continue;
    const auto named = [&](const ScoreEntry& e) { return e.replay == name; };
    if (std::none_of(table.begin(), table.end(), named)) unnamed.push_back(file.path());
  }
  for (const auto& path : unnamed) {
    if (::unlink(path.c_str()) == 0 && hooks_.changed) hooks_.changed(path);
  }
}

Result<std::vector<KeptGame>> ScoreKeeper::read_kept(std::size_t replay_limit) const {
  using platform::system::ReadFailure;
  if (file_.empty()) return Failure{kNoPlace};
  // Without a lock file no game was ever added here: there is nothing to wait for.
  const TableLock lock(directory_, false);
  auto table = read_table_file(file_);
  if (!table) return Failure{table.error().message};
  std::vector<KeptGame> games;
  for (auto& entry : table.value()) {
    KeptGame game{static_cast<int>(games.size()) + 1, std::move(entry), std::nullopt, {}, false};
    if (!game.entry.replay.empty()) {
      auto text = platform::system::read_regular_file((directory_ / game.entry.replay).string(),
                                                      replay_limit);
      if (text) {
        game.replay = std::move(text).value();
      } else {
        const ReadFailure& why = text.error();
        game.replay_missing = why.kind == ReadFailure::Kind::system && why.error == ENOENT;
        game.replay_fault = platform::system::describe(why);
      }
    }
    games.push_back(std::move(game));
  }
  return games;
}

Result<std::vector<KeptGame>> ScoreKeeper::read_checked(std::size_t replay_limit,
                                                        const ReplayCheck& check) {
  auto games = read_kept(replay_limit);
  if (!games) return games;
  for (auto& game : games.value()) {
    if (game.entry.replay.empty()) continue;
    const std::string where = (directory_ / game.entry.replay).string();
    std::string why;
    if (game.replay) {
      if (const auto checked = check(game); !checked)
        why = "does not play back: " + checked.error();
    } else if (game.replay_missing) {
      why = "is missing";
    } else {
      // A file that could not be read may be a good one: it is left where it is.
      warn("the replay of the " + ordinal(game.rank) + " best game, " + where +
           ", cannot be read (" + game.replay_fault + ")");
    }
    if (why.empty()) continue;
    game.replay.reset();
    auto aside = set_replay_aside(game.entry.replay, why);
    if (!aside) {
      warn("the replay of the " + ordinal(game.rank) + " best game, " + where + ", " + why +
           "; it could not be set aside: " + aside.error());
    } else if (aside.value()) {
      warn(*aside.value());
    }
  }
  return games;
}

Result<std::optional<std::string>> ScoreKeeper::set_replay_aside(const std::string& name,
                                                                 const std::string& why) {
  const TableLock lock(directory_, true);
  if (!lock.held()) return Failure{errno_text(lock.error())};
  auto read = read_table_file(file_);
  if (!read) return Failure{read.error().message};
  ScoreTable table = std::move(read).value();
  const auto named = std::find_if(table.begin(), table.end(),
                                  [&](const ScoreEntry& e) { return e.replay == name; });
  // Another session has changed the table since: what was read is no longer there.
  if (named == table.end()) return std::optional<std::string>{};
  const auto rank = static_cast<int>(named - table.begin()) + 1;
  const std::filesystem::path path = directory_ / name;
  std::string said =
      "the replay of the " + ordinal(rank) + " best game, " + path.string() + ", " + why;
  std::error_code error;
  if (std::filesystem::symlink_status(path, error).type() !=
      std::filesystem::file_type::not_found) {
    const auto aside = aside_name(path);
    if (::rename(path.c_str(), aside.c_str()) != 0) return Failure{errno_text(errno)};
    if (hooks_.changed) {
      hooks_.changed(aside);
      hooks_.changed(path);
    }
    said += "; it is moved aside to " + aside.string();
  }
  named->replay.clear();
  if (auto written = write_table(table); !written) return Failure{written.error()};
  return std::optional<std::string>{said};
}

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
    const int why = errno;
    ::unlink(temporary.c_str());
    return Failure{errno_text(why)};
  };
  if (!write_all(fd.get(), bytes.substr(0, bytes.size() / 2))) return fail();
  if (hooks_.mid_write) hooks_.mid_write();
  if (!write_all(fd.get(), bytes.substr(bytes.size() / 2))) return fail();
  const auto& calls = platform::system::file_calls();
  if (calls.fsync(fd.get()) != 0 || !fd.close()) return fail();
  if (calls.rename(temporary.c_str(), file_.c_str()) != 0) return fail();
  // The rename itself reaches the disk with the directory.
  const FileDescriptor directory(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.ok()) ::fsync(directory.get());
  if (hooks_.changed) hooks_.changed(file_);
  return {};
}

Result<ScoreTable> ScoreKeeper::read() const {
  if (file_.empty()) return Failure{kNoPlace};
  auto table = read_table_file(file_);
  if (!table) return Failure{table.error().message};
  return std::move(table).value();
}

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

int print_scores(const std::filesystem::path& directory, std::FILE* out, std::FILE* err,
                 const ScoreKeeper::ReplayCheck& check, std::size_t replay_limit) {
  ScoreKeeper keeper(directory);
  ScoreTable table;
  std::vector<int> with_replay;
  if (check) {
    auto games = keeper.read_checked(replay_limit, check);
    for (const auto& warning : keeper.take_warnings()) platform::print_message(err, warning);
    if (!games) {
      platform::print_message(err, games.error());
      return 2;
    }
    for (auto& game : games.value()) {
      if (game.replay) with_replay.push_back(game.rank);
      table.push_back(std::move(game.entry));
    }
  } else {
    auto read = keeper.read();
    if (!read) {
      platform::print_message(err, read.error());
      return 2;
    }
    table = std::move(read).value();
  }
  const std::string file = platform::printable(keeper.file().string());
  if (table.empty()) {
    std::fprintf(out, "No games kept yet: the ten best will be kept in %s\n", file.c_str());
  } else {
    std::fprintf(out, "The ten best games, from %s\n\n%s", file.c_str(),
                 scores_table_text(table, with_replay).c_str());
    if (!with_replay.empty()) {
      std::fputs("\nslope --replay N plays the Nth game again; slope --share best:N links to it.\n",
                 out);
    }
  }
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    platform::print_message(err, "cannot write on standard output");
    return 1;
  }
  return 0;
}

}  // namespace slope
