// SPDX-License-Identifier: MIT
#include "system/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "system/file_calls.hpp"

namespace slope::platform::system {

// Reads whole files up to a size limit and writes whole buffers, reporting failures as values.
// read_regular_file opens and checks a file, then read_all fills the text and its errno value
// becomes a ReadFailure that describe can word. The descriptor's owner closes it on every return
// path.
FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileDescriptor::close() {
  // The number is given up even if closing fails, so the destructor cannot close it a second time.
  return ::close(std::exchange(fd_, -1)) == 0;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = file_calls().write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

Result<std::string, int> read_all(int fd, std::size_t limit_bytes) {
  // Read straight into the text, which doubles as it fills: a file of a few hundred bytes costs
  // one read into a small block, not a large buffer to clear first.
  constexpr std::size_t kFirstRead = 4096;
  std::string text(kFirstRead, '\0');
  std::size_t used = 0;
  for (;;) {
    // A full buffer must grow first: a read of zero bytes returns 0, which would pass for the end
    // of the file.
    if (used == text.size()) text.resize(text.size() * 2);
    const ssize_t got = ::read(fd, text.data() + used, text.size() - used);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure<int>{errno};
    }
    used += static_cast<std::size_t>(got);
    // Checked after each read, so exactly limit_bytes is accepted and one byte more is not.
    if (used > limit_bytes) return Failure<int>{EFBIG};
  }
  text.resize(used);
  return text;
}

std::string describe(const ReadFailure& failure) {
  switch (failure.kind) {
    case ReadFailure::Kind::not_regular:
      return "not a regular file";
    case ReadFailure::Kind::too_big:
      return "far too big";
    case ReadFailure::Kind::system:
      break;
  }
  return std::strerror(failure.error);
}

Result<std::string, ReadFailure> read_regular_file(const std::string& path,
                                                   std::size_t limit_bytes) {
  using Kind = ReadFailure::Kind;
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open; the type is checked on the
  // open descriptor, so the file checked is the file read.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) return Failure<ReadFailure>{{Kind::system, errno}};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Failure<ReadFailure>{{Kind::system, errno}};
  if (S_ISDIR(info.st_mode)) return Failure<ReadFailure>{{Kind::system, EISDIR}};
  if (!S_ISREG(info.st_mode)) return Failure<ReadFailure>{{Kind::not_regular, 0}};
  // Refuses early by the stated size; read_all still counts, as a file can grow meanwhile.
  if (static_cast<std::uint64_t>(info.st_size) > limit_bytes) {
    return Failure<ReadFailure>{{Kind::too_big, 0}};
  }
  auto text = read_all(fd.get(), limit_bytes);
  if (!text) {
    if (text.error() == EFBIG) return Failure<ReadFailure>{{Kind::too_big, 0}};
    return Failure<ReadFailure>{{Kind::system, text.error()}};
  }
  return std::move(text).value();
}

void open_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // Going upwards matters: with 0 and 2 closed, 0 is filled first, so the next open gives 2.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free number: the one just found closed.
    const int null_fd = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

}  // namespace slope::platform::system
