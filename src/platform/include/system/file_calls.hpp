// SPDX-License-Identifier: MIT
#pragma once
// The calls that write the files the program keeps and put them in place, write (write_all()),
// fsync, rename and link: here, so that a test can make them fail as a failing or full disk
// would, or have a file appear at the last moment. The program itself never changes them.

#include <unistd.h>

#include <cstdio>

namespace slope::platform::system {

struct FileCalls {
  int (*fsync)(int fd) = ::fsync;
  int (*rename)(const char* from, const char* to) = std::rename;
  int (*link)(const char* from, const char* to) = ::link;
  ssize_t (*write)(int fd, const void* bytes, size_t size) = ::write;
};

// The calls in use. A test that changes them puts them back before it ends.
inline FileCalls& file_calls() {
  static FileCalls calls;
  return calls;
}

}  // namespace slope::platform::system
