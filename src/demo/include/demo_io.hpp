// SPDX-License-Identifier: MIT
#pragma once
// Demo files on disk, and the other files a run writes (the screen it ends on): reading a demo
// whole, and writing a file so that a crash, a kill or a full disk never leaves half of it where
// the file should be, and nothing but a regular file is ever replaced.

#include <sys/types.h>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "demo_file.hpp"
#include "result.hpp"

namespace slope {

// Exit status for a file that cannot be read or written, and for a demo that does not fit the
// game it is played on.
inline constexpr int kDemoFileStatus = 2;
inline constexpr int kDemoMismatchStatus = kInputMismatchStatus;
// Far more than hours of play; a bigger file is not a demo (and must not eat the memory).
inline constexpr std::size_t kMaxDemoBytes = 64u << 20;

// The demo in `path`, or one line, "FILE:LINE: what is wrong". Only a regular file is read.
Result<ParsedDemo> load_demo(const std::string& path);

// Before a run: whether `path` may be written when it ends. It may when nothing is there, or a
// regular file (or a link) is there and `force` is given, and its folder exists and takes files.
// Never a directory, a device, a pipe or a socket.
Result<void> check_output_file(const std::string& path, bool force);

// How write_output_file() failed: the line that says so, and whether the text was kept all the
// same, in the temporary file the line names.
struct OutputFault {
  std::string message;
  bool text_kept = false;
};

// Writes `text` to a short temporary name in the folder of `path`, then puts it in place in one
// step: a rename with `force` (a link is replaced, never what it points to), else a hard link
// that fails if a file appeared meanwhile; where the file system has no hard links, a create
// that fails the same way, written there. The temporary name never outlives the call, except
// when something that must not be replaced appeared at `path` during the run: then it keeps the
// text, and the message says where.
Result<void, OutputFault> write_output_file(const std::string& path, std::string_view text,
                                            bool force);

// A recording's file as the run goes, made in the folder of the file it becomes under a name of
// its own, "NAME.XXXXXX.part" (or "slope-XXXXXX.part" where that is too long), so that whatever
// ends the program without a word (SIGKILL, the OOM killer) leaves what was recorded until then.
// Each text appended is written at once, and a write that fails (a full disk) is taken back, so
// that the file always ends where an append ended, in whole lines; the text then waits, and goes
// out with the next append. The file stays when this goes, unless it was removed.
class GrowingFile final {
 public:
  // Made with the usual permissions of a new file, or why it cannot be.
  static Result<GrowingFile> make(const std::string& path);
  GrowingFile(GrowingFile&& other) noexcept;
  GrowingFile& operator=(GrowingFile&&) = delete;
  GrowingFile(const GrowingFile&) = delete;
  GrowingFile& operator=(const GrowingFile&) = delete;
  ~GrowingFile();

  const std::string& name() const { return name_; }
  // False, with errno set, when it could not all be written; what could not waits.
  bool append(std::string_view text);
  // Every text appended is in the file.
  bool complete() const { return waiting_.empty(); }
  // On the disk, as a file that outlives the run must be; false with errno set.
  bool sync();
  // Still under its name: nothing removed it meanwhile.
  bool named() const;
  void remove();

 private:
  GrowingFile(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}

  std::string name_;
  int fd_;
  off_t size_ = 0;
  std::string waiting_;
};

// Whether two names are one file: the same file (a hard or symbolic link to it too), or, when
// they are not both there, one name spelt two ways.
bool same_file(const std::string& a, const std::string& b);

}  // namespace slope
