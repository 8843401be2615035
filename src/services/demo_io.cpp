/*
 * Reads a whole demo into memory and hands its text to parse_demo(), and saves a demo in two
 * stages so that the final name only ever gets a complete file. DemoSaver::open() creates the
 * temporary file before recording starts, which brings out an unwritable directory early.
 * DemoSaver::commit() then writes, syncs and closes it before giving it the final name. Failures
 * come back as message text, not exceptions, and the destructor cleans up whatever commit() did
 * not finish.
 */
#include "demo_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace slope {

namespace {

// Far more than hours of play; a bigger file is not a demo (and must not eat the memory).
constexpr std::size_t kMaxDemoBytes = 64u << 20;

// Reads errno, so it must run before any other call that could change it, close() included.
std::string system_error(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

LoadedDemo load_demo(const std::string& path) {
  LoadedDemo demo;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    demo.error = system_error(path);
    return demo;
  }
  struct stat info {};
  // Opening a directory for reading succeeds, so without this test the failure would only show up
  // at the first read, with a vaguer message.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    demo.error = path + ": is a directory, not a demo";
    return demo;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      demo.error = system_error(path);
      ::close(fd);
      return demo;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Tested after every chunk, so the text outgrows the limit by less than one buffer, even for a
    // pipe whose size is not known beforehand.
    if (text.size() > kMaxDemoBytes) {
      ::close(fd);
      demo.error = path + ":1: not a demo (far too big)";
      return demo;
    }
  }
  ::close(fd);
  auto parsed = parse_demo(text);
  if (parsed.error) {
    demo.error = path + ":" + std::to_string(parsed.error->line) + ": " + parsed.error->message;
    return demo;
  }
  demo.runs = std::move(parsed.runs);
  return demo;
}

DemoSaver::DemoSaver(std::string path, std::string temporary, int fd, bool force)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd), force_(force) {}

std::unique_ptr<DemoSaver> DemoSaver::open(const std::string& path, bool force,
                                           std::string& error) {
  struct stat info {};
  // lstat() does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  if (!force && ::lstat(path.c_str(), &info) == 0) {
    error = path + ": the file exists; give --force to write over it";
    return nullptr;
  }
  // Beside the file, so that the rename at the end stays on one file system.
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // For "runs/a.demo" the template is "runs/.a.demo.XXXXXX"; mkstemp() fills in the X's in place,
  // so the string then holds the real name.
  std::string temporary = dir + "." + base + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    error = system_error(path + ": cannot make a file beside it");
    return nullptr;
  }
  // mkstemp makes the file private; a demo gets the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  return std::unique_ptr<DemoSaver>(new DemoSaver(path, std::move(temporary), fd, force));
}

DemoSaver::~DemoSaver() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temporary_.c_str());
}

std::string DemoSaver::commit(std::string_view text) {
  // Once the descriptor is closed, a second call is refused.
  if (committed_ || fd_ < 0) return path_ + ": the demo was already written";
  std::size_t done = 0;
  // write() may take fewer bytes than asked, so the loop goes on from what was taken.
  while (done < text.size()) {
    const auto n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error(path_ + ": cannot write the demo");
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the name does, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
    fd_ = -1;
    return system_error(path_ + ": cannot write the demo");
  }
  fd_ = -1;
  if (force_) {
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
      return system_error(path_ + ": cannot put the demo in place");
    }
  } else {
    // A link does not replace a file that appeared while the run was being recorded.
    if (::link(temporary_.c_str(), path_.c_str()) != 0) {
      if (errno == EEXIST) {
        committed_ = true;  // keeps the recording rather than losing it
        return path_ + ": the file appeared while recording; the demo is left in " + temporary_;
      }
      return system_error(path_ + ": cannot put the demo in place");
    }
    ::unlink(temporary_.c_str());
  }
  committed_ = true;
  return {};
}

}  // namespace slope
