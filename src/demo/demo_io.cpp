// SPDX-License-Identifier: MIT
#include "demo_io.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "system/ending_signals.hpp"
#include "system/file_calls.hpp"
#include "system/files.hpp"

namespace slope {

namespace {

Failure<> system_error(const std::string& what) {
  return Failure{what + ": " + std::strerror(errno)};
}

using platform::system::FileDescriptor;

struct PathParts {
  std::string folder;  // "" for the current one, else ending in '/'
  std::string name;
};

PathParts split_path(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The folder as messages name it: without its trailing slash, "/" for the root.
std::string folder_name(const std::string& folder) {
  if (folder.empty()) return ".";
  if (folder.size() == 1) return folder;
  return folder.substr(0, folder.size() - 1);
}

// What may stand at `path` for it to be written: nothing, or with `force` a regular file or a
// symbolic link (which is replaced itself).
Result<void> check_what_is_there(const std::string& path, bool force) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    // Nothing there, or no folder to hold it: the folder is looked at next.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return system_error(path);
  }
  if (S_ISDIR(info.st_mode)) return Failure{path + ": is a directory"};
  if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    return Failure{path + ": not a regular file; only a regular file is ever written"};
  }
  if (!force) return Failure{path + ": the file exists; give --force to write over it"};
  return {};
}

// What link() says on a file system that has no hard links at all.
bool links_refused(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// A temporary file with a short name in `folder`, made private by mkstemp and given the usual
// permissions of a new file; its name is written into `name`.
int make_temporary(const std::string& folder, std::string& name) {
  name = folder + ".slope-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return fd;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  return fd;
}

}  // namespace

Result<ParsedDemo> load_demo(const std::string& path) {
  using platform::system::ReadFailure;
  auto text = platform::system::read_regular_file(path, kMaxDemoBytes);
  if (!text) {
    const ReadFailure& why = text.error();
    if (why.kind == ReadFailure::Kind::too_big)
      return Failure{path + ":1: not a demo (far too big)"};
    if (why.kind == ReadFailure::Kind::system && why.error == EISDIR) {
      return Failure{path + ": is a directory, not a demo"};
    }
    return Failure{path + ": " + platform::system::describe(why)};
  }
  auto parsed = parse_demo(text.value());
  if (!parsed) {
    return Failure{path + ":" + std::to_string(parsed.error().line) + ": " +
                   parsed.error().message};
  }
  return std::move(parsed).value();
}

Result<void> check_output_file(const std::string& path, bool force) {
  if (auto there = check_what_is_there(path, force); !there) return there;
  const auto [folder, name] = split_path(path);
  if (name.empty()) return Failure{path + ": is a directory"};
  struct stat info {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) {
    if (errno == ENOENT) return Failure{folder_name(folder) + ": no such folder"};
    if (errno == ENOTDIR) return Failure{folder_name(folder) + ": not a folder"};
    return system_error(folder_name(folder));
  }
  if (!S_ISDIR(info.st_mode)) return Failure{folder_name(folder) + ": not a folder"};
  if (name.size() > NAME_MAX) return Failure{path + ": " + std::strerror(ENAMETOOLONG)};
  // The folder must take a new file: one is made and removed at once.
  const platform::system::HeldEndingSignals held;
  std::string temporary;
  const int fd = make_temporary(folder, temporary);
  if (fd < 0) return system_error(folder_name(folder) + ": cannot make a file there");
  ::close(fd);
  ::unlink(temporary.c_str());
  return {};
}

Result<void, OutputFault> write_output_file(const std::string& path, std::string_view text,
                                            bool force) {
  // A signal that would end the program waits until the file is in place and the temporary
  // name gone.
  const platform::system::HeldEndingSignals held;
  const auto folder = split_path(path).folder;
  std::string temporary;
  FileDescriptor fd(make_temporary(folder, temporary));
  const auto system_error = [](const std::string& what) {
    return Failure<OutputFault>{{what + ": " + std::strerror(errno)}};
  };
  if (fd.get() < 0) return system_error(folder_name(folder) + ": cannot make a file there");
  // Removes the temporary name on every way out but the ones that keep it.
  struct Remover {
    const std::string& name;
    bool keep = false;
    ~Remover() {
      if (!keep) ::unlink(name.c_str());
    }
  } remover{temporary};
  // When something now stands where the file should go that must not be replaced, the text is
  // kept rather than lost.
  const auto kept = [&](const std::string& why) {
    remover.keep = true;
    return Failure<OutputFault>{{why + "; what was written is in " + temporary, true}};
  };

  if (!platform::system::write_all(fd.get(), text)) return system_error(path + ": cannot write it");
  const auto& calls = platform::system::file_calls();
  if (calls.fsync(fd.get()) != 0 || !fd.close()) return system_error(path + ": cannot write it");
  // What stands there may have changed since the run began.
  if (auto there = check_what_is_there(path, force); !there) return kept(there.error());
  if (force) {
    if (calls.rename(temporary.c_str(), path.c_str()) != 0) {
      return system_error(path + ": cannot put it in place");
    }
    remover.keep = true;  // the name is gone: it is the file now
    return {};
  }
  // A link does not replace a file that appeared since the check.
  if (calls.link(temporary.c_str(), path.c_str()) == 0) return {};
  if (errno == EEXIST) return kept(path + ": the file appeared during the run");
  if (!links_refused(errno)) return system_error(path + ": cannot put it in place");
  // A file system without hard links (exFAT, FAT): the file is made where it goes, by a create
  // that fails if one appeared meanwhile, and removed again if it cannot be written whole.
  FileDescriptor there(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!there.ok()) {
    if (errno == EEXIST) return kept(path + ": the file appeared during the run");
    return system_error(path + ": cannot put it in place");
  }
  if (!platform::system::write_all(there.get(), text) || calls.fsync(there.get()) != 0 ||
      !there.close()) {
    const int why = errno;
    ::unlink(path.c_str());
    errno = why;
    return system_error(path + ": cannot write it");
  }
  return {};
}

Result<GrowingFile> GrowingFile::make(const std::string& path) {
  const auto [folder, name] = split_path(path);
  constexpr std::string_view kSuffix = ".XXXXXX.part";
  std::string made =
      folder + (name.size() + kSuffix.size() <= NAME_MAX ? name : "slope") + std::string(kSuffix);
  const int fd = ::mkostemps(made.data(), 5, O_CLOEXEC);
  if (fd < 0) return system_error(folder_name(folder) + ": cannot make a file there");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  return GrowingFile(std::move(made), fd);
}

GrowingFile::GrowingFile(GrowingFile&& other) noexcept
    : name_(std::move(other.name_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      waiting_(std::move(other.waiting_)) {}

GrowingFile::~GrowingFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool GrowingFile::append(std::string_view text) {
  waiting_ += text;
  if (waiting_.empty()) return true;
  // After a write cut short the text goes again from where the last append ended, over what got
  // out of it, which is taken back at once where it can be.
  if (::lseek(fd_, size_, SEEK_SET) != size_ || !platform::system::write_all(fd_, waiting_)) {
    const int why = errno;
    [[maybe_unused]] const int cut = ::ftruncate(fd_, size_);
    errno = why;
    return false;
  }
  size_ += static_cast<off_t>(waiting_.size());
  waiting_.clear();
  return true;
}

bool GrowingFile::sync() {
  return platform::system::file_calls().fsync(fd_) == 0;
}

bool GrowingFile::named() const {
  struct stat info {};
  return ::fstat(fd_, &info) == 0 && info.st_nlink > 0;
}

void GrowingFile::remove() {
  ::unlink(name_.c_str());
}

bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  // Not both there yet: the same name, however it is spelt.
  std::error_code error;
  const auto canonical = [&error](const std::string& name) {
    return std::filesystem::weakly_canonical(std::filesystem::absolute(name, error), error);
  };
  const auto canonical_a = canonical(a);
  if (error) return false;
  const auto canonical_b = canonical(b);
  return !error && canonical_a == canonical_b;
}

}  // namespace slope
