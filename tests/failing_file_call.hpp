// SPDX-License-Identifier: MIT
#pragma once
// The calls that put a written file in place, replaced for a test: failing as on a failing disk,
// or letting a file appear at the last moment.

#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "system/file_calls.hpp"

namespace slope {

// For as long as it lives, the file calls are the ones it is given.
class ReplacedFileCalls final {
 public:
  explicit ReplacedFileCalls(const platform::system::FileCalls& calls)
      : saved_(platform::system::file_calls()) {
    platform::system::file_calls() = calls;
  }
  ~ReplacedFileCalls() { platform::system::file_calls() = saved_; }
  ReplacedFileCalls(const ReplacedFileCalls&) = delete;
  ReplacedFileCalls& operator=(const ReplacedFileCalls&) = delete;

 private:
  platform::system::FileCalls saved_;
};

enum class FileCall { fsync, rename };

// The calls with the fsync or the rename failing with EIO, as on a failing disk.
inline platform::system::FileCalls failing(FileCall call) {
  platform::system::FileCalls calls;
  if (call == FileCall::fsync) {
    calls.fsync = [](int) {
      errno = EIO;
      return -1;
    };
  } else {
    calls.rename = [](const char*, const char*) {
      errno = EIO;
      return -1;
    };
  }
  return calls;
}

// For as long as it lives, the fsync or the rename that puts a written file in place fails.
class FailingFileCall final {
 public:
  explicit FailingFileCall(FileCall call) : replaced_(failing(call)) {}

 private:
  ReplacedFileCalls replaced_;
};

// For as long as it lives, the files written share a disk with `room` bytes free: a write that
// would go past it writes what fits, and the next fails with ENOSPC, as on a disk that filled.
class FullDisk final {
 public:
  explicit FullDisk(std::size_t room) : replaced_(calls()) { room_ = room; }
  static std::size_t room() { return room_; }

 private:
  static platform::system::FileCalls calls() {
    platform::system::FileCalls calls;
    calls.write = [](int fd, const void* bytes, std::size_t size) -> ssize_t {
      if (room_ == 0) {
        errno = ENOSPC;
        return -1;
      }
      const ssize_t wrote = ::write(fd, bytes, size < room_ ? size : room_);
      if (wrote > 0) room_ -= static_cast<std::size_t>(wrote);
      return wrote;
    };
    return calls;
  }

  static inline std::size_t room_ = 0;
  ReplacedFileCalls replaced_;
};

}  // namespace slope
