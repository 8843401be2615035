// SPDX-License-Identifier: MIT
#include "system/files.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace slope::platform::system {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileDescriptor::close() {
  return ::close(std::exchange(fd_, -1)) == 0;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

Result<std::string, int> read_all(int fd, std::size_t limit_bytes) {
  std::string text;
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) return text;
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure<int>{errno};
    }
    text.append(buffer.data(), static_cast<std::size_t>(got));
    if (text.size() > limit_bytes) return Failure<int>{EFBIG};
  }
}

}  // namespace slope::platform::system
