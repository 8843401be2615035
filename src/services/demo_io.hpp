#pragma once
// Demo files on disk: reading one whole, and writing one so that a crash, a kill or a full disk
// never leaves half a demo where the file should be.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "demo_file.hpp"

namespace slope {

// Exit status for a demo file that cannot be read or written, and for a demo that does not fit
// the game it is played on.
inline constexpr int kDemoFileStatus = 2;
inline constexpr int kDemoMismatchStatus = 3;

struct LoadedDemo {
  std::vector<DemoRun> runs;
  std::string error;  // one line, "FILE:LINE: what is wrong"; empty when the demo is good
};

LoadedDemo load_demo(const std::string& path);

// A demo being recorded: a temporary file beside the one asked for, which commit() renames into
// place; it is removed if the saver goes away without a commit.
class DemoSaver final {
 public:
  // Makes the temporary file. Fails, with a message in `error`, when `path` exists and `force` is
  // not given, or when the directory cannot take a file.
  static std::unique_ptr<DemoSaver> open(const std::string& path, bool force, std::string& error);
  ~DemoSaver();
  DemoSaver(const DemoSaver&) = delete;
  DemoSaver& operator=(const DemoSaver&) = delete;

  // Writes `text` and puts the file in place; "" or the message why it could not be done.
  std::string commit(std::string_view text);
  const std::string& temporary_path() const { return temporary_; }

 private:
  DemoSaver(std::string path, std::string temporary, int fd, bool force);

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  bool force_ = false;
  bool committed_ = false;
};

}  // namespace slope
