// SPDX-License-Identifier: MIT
#pragma once
// The calls that put a written file in place, replaced for a test: failing as on a failing disk,
// or letting a file appear at the last moment.

#include <cerrno>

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

}  // namespace slope
