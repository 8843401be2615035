// SPDX-License-Identifier: MIT
#pragma once
// What a run writes on one of its streams, caught in a temporary file for a test to read.

#include <cstdio>
#include <string>

namespace slope {

// What a run says on `out` or `err`: a temporary file, read back whole.
class Captured final {
 public:
  Captured() : file_(std::tmpfile()) {}
  ~Captured() { std::fclose(file_); }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;
  std::FILE* get() { return file_; }
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    char buffer[512];
    while (const auto n = std::fread(buffer, 1, sizeof buffer, file_)) out.append(buffer, n);
    return out;
  }

 private:
  std::FILE* file_;
};

}  // namespace slope
