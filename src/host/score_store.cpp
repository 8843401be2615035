// SPDX-License-Identifier: MIT
#include "host/score_store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "host/score_table.hpp"
#include "system/file_calls.hpp"
#include "system/files.hpp"

namespace slope {

namespace {

namespace fs = std::filesystem;
using platform::system::FileDescriptor;
using platform::system::write_all;

constexpr const char* kNoPlace =
    "no place for the best scores: neither XDG_DATA_HOME nor HOME is set";
// A table of ten lines is far smaller than this.
constexpr std::size_t kMaxTableBytes = 1u << 20;
// What a change holds at once: the lock, the table read, a replay or the new table being
// written, and the folder, synced or listed.
constexpr int kChangeDescriptors = 4;
// How often a change looks again at a lock another holds.
constexpr std::chrono::milliseconds kLockLook{20};

std::string errno_text(int error) {
  return std::generic_category().message(error);
}

// What a read of the store's file `path` found; `replay`: a link at a replay's name that leads
// nowhere is something other than a replay, where the table's own name may be a link to a table
// yet to be written.
Result<std::string, StoreFault> read_store_file(const fs::path& path, std::size_t limit,
                                                bool replay) {
  using platform::system::ReadFailure;
  using Kind = StoreFault::Kind;
  auto text = platform::system::read_regular_file(path.string(), limit);
  if (text) return std::move(text).value();
  const ReadFailure& why = text.error();
  const auto fault = [&](Kind kind) {
    return Failure<StoreFault>{{kind, platform::system::describe(why)}};
  };
  switch (why.kind) {
    case ReadFailure::Kind::too_big:
      return fault(Kind::too_big);
    case ReadFailure::Kind::not_regular:
      return fault(Kind::not_a_file);
    case ReadFailure::Kind::system:
      break;
  }
  struct stat info {};
  if (why.error == ENOENT && replay && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    return Failure<StoreFault>{{Kind::not_a_file, "a symbolic link to nothing"}};
  }
  if (why.error == ENOENT) return fault(Kind::missing);
  if (why.error == EISDIR || why.error == ELOOP) return fault(Kind::not_a_file);
  return fault(Kind::unreadable);
}

// Whether anything stands at `path`, a link to nothing included.
bool stands(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// A free name beside `path` for what is moved aside: PATH.bad, else PATH.bad.2 and on. Only the
// lock's holder moves files aside, so the free name stays free. A name that cannot be looked at
// (too long for the system, a folder that cannot be searched) ends the search.
Result<fs::path> aside_name(const fs::path& path) {
  for (int n = 1;; ++n) {
    const fs::path aside = path.string() + ".bad" + (n == 1 ? "" : "." + std::to_string(n));
    struct stat info {};
    if (::lstat(aside.c_str(), &info) == 0) continue;
    if (errno == ENOENT) return aside;
    return Failure{"no name to move it aside to: " + errno_text(errno)};
  }
}

}  // namespace

std::filesystem::path scores_directory(const char* xdg_data_home, const char* home) {
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/') {
    return std::filesystem::path(xdg_data_home) / "slope";
  }
  if (home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".local" / "share" / "slope";
  }
  return {};
}

// The spare descriptors given up for as long as it lives, so that the read or the change it
// serves finds them free; taken back after.
class FolderScoreStore::Loan final {
 public:
  explicit Loan(const FolderScoreStore& store) : store_(store) {
    for (const int fd : store_.spares_) ::close(fd);
    store_.spares_.clear();
  }
  ~Loan() {
    while (static_cast<int>(store_.spares_.size()) < store_.spares_wanted_) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      store_.spares_.push_back(fd);
    }
  }
  Loan(const Loan&) = delete;
  Loan& operator=(const Loan&) = delete;

 private:
  const FolderScoreStore& store_;
};

class FolderScoreStore::Change final : public ScoreChange {
 public:
  Change(FolderScoreStore& store, std::unique_ptr<Loan> loan, FileDescriptor lock)
      : store_(store), loan_(std::move(loan)), lock_(std::move(lock)) {}

  Result<std::string, StoreFault> table() const override {
    return read_store_file(store_.file_, kMaxTableBytes, false);
  }

  Result<void> write_table(std::string_view text) override {
    // Only the lock's holder writes, so the one name for the new table is safe; one left by a
    // writer that was killed is written over.
    const fs::path temporary = store_.directory_ / "scores.tmp";
    FileDescriptor fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!fd.ok()) return Failure{errno_text(errno)};
    const auto fail = [&] {
      const int why = errno;
      ::unlink(temporary.c_str());
      return Failure{errno_text(why)};
    };
    const auto& calls = platform::system::file_calls();
    if (!write_all(fd.get(), text) || calls.fsync(fd.get()) != 0 || !fd.close()) return fail();
    if (calls.rename(temporary.c_str(), store_.file_.c_str()) != 0) return fail();
    // The rename itself reaches the disk with the directory.
    const FileDescriptor directory(
        ::open(store_.directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.ok()) ::fsync(directory.get());
    store_.tell(store_.file_);
    return {};
  }

  Result<std::string> write_replay(std::string_view text) override {
    // A name no replay had before, made by the system so that none is taken twice; the file is
    // whole and on the disk before the table names it.
    std::string path = (store_.directory_ / "replay-XXXXXX").string() + ".demo";
    FileDescriptor fd(::mkostemps(path.data(), 5, O_CLOEXEC));
    if (!fd.ok()) return Failure{errno_text(errno)};
    // The usual permissions of a new file, not mkstemp's private ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd.get(), 0644 & ~mask);
    if (!write_all(fd.get(), text) || platform::system::file_calls().fsync(fd.get()) != 0 ||
        !fd.close()) {
      const int why = errno;
      ::unlink(path.c_str());
      return Failure{errno_text(why)};
    }
    store_.tell(path);
    return fs::path(path).filename().string();
  }

  std::vector<std::string> replays() const override {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& file : fs::directory_iterator(store_.directory_, error)) {
      std::string name = file.path().filename().string();
      if (is_replay_name(name)) names.push_back(std::move(name));
    }
    return names;
  }

  void remove_replay(const std::string& name) override {
    const fs::path path = store_.directory_ / name;
    if (is_replay_name(name) && ::unlink(path.c_str()) == 0) store_.tell(path);
  }

  Result<std::optional<std::string>> set_table_aside() override { return set_aside(store_.file_); }

  Result<std::optional<std::string>> set_replay_aside(const std::string& name) override {
    if (!is_replay_name(name)) return std::optional<std::string>{};
    return set_aside(store_.directory_ / name);
  }

 private:
  Result<std::optional<std::string>> set_aside(const fs::path& path) {
    if (!stands(path)) return std::optional<std::string>{};
    const auto aside = aside_name(path);
    if (!aside) return Failure{aside.error()};
    if (::rename(path.c_str(), aside.value().c_str()) != 0) return Failure{errno_text(errno)};
    store_.tell(aside.value());
    store_.tell(path);
    return std::optional<std::string>{aside.value().string()};
  }

  FolderScoreStore& store_;
  std::unique_ptr<Loan> loan_;
  FileDescriptor lock_;
};

FolderScoreStore::FolderScoreStore(std::filesystem::path directory, Changed changed)
    : directory_(std::move(directory)),
      file_(directory_.empty() ? fs::path{} : directory_ / "scores"),
      changed_(std::move(changed)) {}

FolderScoreStore::~FolderScoreStore() {
  for (const int fd : spares_) ::close(fd);
}

std::string FolderScoreStore::replay_name(const std::string& name) const {
  return (directory_ / name).string();
}

Result<void> FolderScoreStore::prepare() {
  if (directory_.empty()) return {};
  spares_wanted_ = kChangeDescriptors;
  { const Loan taken(*this); }
  if (static_cast<int>(spares_.size()) == spares_wanted_) return {};
  for (const int fd : std::exchange(spares_, {})) ::close(fd);
  spares_wanted_ = 0;
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  return Failure{"ulimit -n " + std::to_string(limit.rlim_cur) +
                 " leaves too few file descriptors to keep the best scores"};
}

Result<std::string, StoreFault> FolderScoreStore::table() const {
  if (directory_.empty()) return Failure<StoreFault>{{StoreFault::Kind::unreadable, kNoPlace}};
  const Loan loan(*this);
  return read_store_file(file_, kMaxTableBytes, false);
}

Result<std::string, StoreFault> FolderScoreStore::replay(const std::string& name,
                                                         std::size_t limit) const {
  if (directory_.empty()) return Failure<StoreFault>{{StoreFault::Kind::unreadable, kNoPlace}};
  const Loan loan(*this);
  return read_store_file(directory_ / name, limit, true);
}

Result<std::unique_ptr<ScoreChange>, ChangeFault> FolderScoreStore::change(
    std::chrono::milliseconds wait) {
  using Fault = Failure<ChangeFault>;
  if (directory_.empty()) return Fault{{false, kNoPlace}};
  auto loan = std::make_unique<Loan>(*this);
  std::error_code error;
  fs::create_directories(directory_, error);
  if (error) return Fault{{false, error.message()}};
  FileDescriptor lock(::open((directory_ / "scores.lock").c_str(),
                             O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!lock.ok()) return Fault{{false, errno_text(errno)}};
  // Looked at again and again rather than waited for, so that the wait has an end.
  const auto until = std::chrono::steady_clock::now() + wait;
  while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return Fault{{false, errno_text(errno)}};
    if (std::chrono::steady_clock::now() >= until) return Fault{{true, {}}};
    std::this_thread::sleep_for(kLockLook);
  }
  return std::unique_ptr<ScoreChange>(
      std::make_unique<Change>(*this, std::move(loan), std::move(lock)));
}

void FolderScoreStore::tell(const std::filesystem::path& path) const {
  if (changed_) changed_(path);
}

}  // namespace slope
