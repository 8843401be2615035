// SPDX-License-Identifier: MIT
#pragma once
// The few file operations every file the program keeps is made of: a descriptor closed on every
// way out, a write that goes on after an interruption, and a read of a whole file.

#include <cstddef>
#include <string>
#include <string_view>

#include "result.hpp"

namespace slope::platform::system {

// A file descriptor, closed when it goes.
class FileDescriptor final {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now, reporting what close() says: a write may only fail there (a full disk, late).
  bool close();

 private:
  int fd_;
};

// Writes all of `bytes`, going on after an interrupted or short write; false, with errno set, when
// the system refuses.
bool write_all(int fd, std::string_view bytes);

// The whole of what `fd` reads, or the errno that stopped it; EFBIG once more than `limit_bytes`
// come, so that a file far too big for what it should be cannot eat the memory.
Result<std::string, int> read_all(int fd, std::size_t limit_bytes);

}  // namespace slope::platform::system
