// SPDX-License-Identifier: MIT
#pragma once
// The few file operations every file the program keeps is made of: a descriptor closed on every
// way out, a write that goes on after an interruption, and a read of a whole file, which only
// ever reads a regular file.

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
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now, reporting what close() says: a write may only fail there (a full disk, late).
  bool close();

 private:
  int fd_;
};

// Writes all of `bytes` to a file, going on after an interrupted or short write; false, with errno
// set, when the system refuses. Through file_calls().
bool write_all(int fd, std::string_view bytes);

// The whole of what `fd` reads, or the errno that stopped it; EFBIG once more than `limit_bytes`
// come, so that a file far too big for what it should be cannot eat the memory.
Result<std::string, int> read_all(int fd, std::size_t limit_bytes);

// Why a file could not be read: the errno of the call that failed, or what stood there.
struct ReadFailure {
  enum class Kind { system, not_regular, too_big };
  Kind kind = Kind::system;
  int error = 0;  // for Kind::system
};
// In a message: "No such file or directory", "not a regular file", "far too big".
std::string describe(const ReadFailure& failure);

// The whole of the regular file at `path`. It is opened without blocking and looked at before a
// byte is read, so that a named pipe, a terminal or a device (/dev/zero) is refused at once
// instead of holding the program or filling its memory; more than `limit_bytes` is too big.
Result<std::string, ReadFailure> read_regular_file(const std::string& path,
                                                   std::size_t limit_bytes);

// Standard input, output and error open, each on /dev/null where it was closed, so that no file
// the program opens later takes one of their numbers and gets what was meant for them. First thing
// in main.
void open_standard_streams();

}  // namespace slope::platform::system
