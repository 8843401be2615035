// SPDX-License-Identifier: MIT
#pragma once
// The calls that put a file written whole in its place, fsync, rename and link, as the files the
// program keeps make them: here, so that a test can make them fail as a failing disk would, or
// have a file appear at the last moment. The program itself never changes them.

#include <unistd.h>

#include <cstdio>

namespace slope::platform::system {

struct FileCalls {
  int (*fsync)(int fd) = ::fsync;
  int (*rename)(const char* from, const char* to) = std::rename;
  int (*link)(const char* from, const char* to) = ::link;
};

// The calls in use. A test that changes them puts them back before it ends.
inline FileCalls& file_calls() {
  static FileCalls calls;
  return calls;
}

}  // namespace slope::platform::system
