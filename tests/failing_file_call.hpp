// SPDX-License-Identifier: MIT
#pragma once
// For as long as it lives, the fsync or the rename that puts a written file in place fails with
// EIO, as on a failing disk.

#include <cerrno>

#include "system/file_calls.hpp"

namespace slope {

enum class FileCall { fsync, rename };

class FailingFileCall final {
 public:
  explicit FailingFileCall(FileCall call) : saved_(platform::system::file_calls()) {
    auto& calls = platform::system::file_calls();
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
  }
  ~FailingFileCall() { platform::system::file_calls() = saved_; }
  FailingFileCall(const FailingFileCall&) = delete;
  FailingFileCall& operator=(const FailingFileCall&) = delete;

 private:
  platform::system::FileCalls saved_;
};

}  // namespace slope
