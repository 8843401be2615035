// SPDX-License-Identifier: MIT
// The files a run reads and writes: what may stand where a file is to be written, and how it is
// put in place.

#include "demo_io.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../failing_file_call.hpp"
#include "../temp_folder.hpp"

namespace slope {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A folder of its own for each test, removed after it.
class Folder : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(at(name), std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The names in the folder that a write left behind besides the ones it was asked for.
  int temporaries() const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      n += entry.path().filename().string().starts_with(".slope-") ? 1 : 0;
    }
    return n;
  }

  TempFolder temp_{"slope-io"};
  fs::path dir_ = temp_.path();
};

struct Target {
  const char* what;
  const char* name;  // in the test's folder
  bool force;
  const char* fault;  // "" when the file may be written, else the start of the message
};

void PrintTo(const Target& t, std::ostream* os) {
  *os << t.what << (t.force ? " with --force" : "");
}

class OutputTarget : public Folder, public ::testing::WithParamInterface<Target> {};

TEST_P(OutputTarget, IsAcceptedOnlyWhereARegularFileMayBeWritten) {
  write("regular", "kept");
  fs::create_symlink("regular", at("link"));
  fs::create_symlink("nowhere", at("dangling"));
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  fs::create_directory(at("folder"));
  write("plain", "");

  const auto& t = GetParam();
  const std::string path = at(t.name);
  const auto checked = check_output_file(path, t.force);
  if (*t.fault == '\0') {
    EXPECT_TRUE(checked) << checked.error();
  } else {
    ASSERT_FALSE(checked);
    EXPECT_THAT(checked.error(), HasSubstr(t.fault));
    EXPECT_EQ(checked.error().find('\n'), std::string::npos);
  }
  // The check never leaves anything behind, and never changes what is there.
  EXPECT_EQ(temporaries(), 0);
  EXPECT_EQ(read("regular"), "kept");
  EXPECT_TRUE(fs::is_fifo(at("pipe")));
  EXPECT_TRUE(fs::is_symlink(at("link")));
}

const std::string kLongest(255, 'n');
const std::string kTooLong(256, 'n');

INSTANTIATE_TEST_SUITE_P(
    Files, OutputTarget,
    ::testing::Values(Target{"nothing there", "new", false, ""},
                      Target{"a regular file", "regular", false, "the file exists; give --force"},
                      Target{"a regular file", "regular", true, ""},
                      Target{"a link", "link", false, "the file exists"},
                      Target{"a link", "link", true, ""},
                      Target{"a dangling link", "dangling", false, "the file exists"},
                      Target{"a named pipe", "pipe", false, "not a regular file"},
                      Target{"a named pipe", "pipe", true, "not a regular file"},
                      Target{"a directory", "folder", true, "folder: is a directory"},
                      Target{"a name ending in a slash", "folder/", true, "is a directory"},
                      Target{"a missing folder", "missing/new", false, "missing: no such folder"},
                      Target{"a folder that is a file", "plain/new", false, "plain: not a folder"},
                      Target{"a 255-byte name", kLongest.c_str(), false, ""},
                      Target{"a 256-byte name", kTooLong.c_str(), false, "File name too long"}));

TEST_F(Folder, AWriteReplacesALinkAndNeverWhatItPointsTo) {
  write("target", "kept");
  fs::create_symlink("target", at("link"));
  ASSERT_TRUE(write_output_file(at("link"), "new text", true));
  EXPECT_FALSE(fs::is_symlink(at("link")));
  EXPECT_EQ(read("link"), "new text");
  EXPECT_EQ(read("target"), "kept");
  EXPECT_EQ(temporaries(), 0);
}

TEST_F(Folder, AWriteGivesTheFileTheUsualPermissions) {
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(write_output_file(at("new"), "text", false));
  ::umask(mask);
  EXPECT_EQ(fs::status(at("new")).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::group_read |
                                                     fs::perms::others_read);
  EXPECT_EQ(read("new"), "text");
}

TEST_F(Folder, AFileThatAppearedDuringTheRunIsKeptAndTheTextIsNotLost) {
  ASSERT_TRUE(check_output_file(at("late"), false));
  write("late", "theirs");
  const auto written = write_output_file(at("late"), "ours", false);
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error().message, HasSubstr("the file exists"));
  EXPECT_EQ(read("late"), "theirs");
  ASSERT_EQ(temporaries(), 1);
  const auto kept = written.error().message.substr(written.error().message.rfind(' ') + 1);
  EXPECT_THAT(written.error().message, HasSubstr("what was written is in " + kept));
  EXPECT_TRUE(written.error().text_kept);
  EXPECT_EQ(read(fs::path(kept).filename().string()), "ours");
}

// A file that appears after the last look, just before the new one is linked in place, is kept,
// and so is the text.
TEST_F(Folder, AFileThatAppearsAtTheLastMomentIsKeptAndTheTextIsNotLost) {
  platform::system::FileCalls calls;
  calls.link = [](const char* from, const char* to) {
    std::ofstream(to, std::ios::binary) << "theirs";
    return ::link(from, to);
  };
  Result<void, OutputFault> written;
  {
    const ReplacedFileCalls replaced(calls);
    written = write_output_file(at("late"), "ours", false);
  }
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error().message,
              StartsWith(at("late") + ": the file appeared during the run"));
  EXPECT_TRUE(written.error().text_kept);
  EXPECT_EQ(read("late"), "theirs");
  ASSERT_EQ(temporaries(), 1);
  const auto kept = written.error().message.substr(written.error().message.rfind(' ') + 1);
  EXPECT_EQ(read(fs::path(kept).filename().string()), "ours");
}

int g_syncs = 0;

// On a file system without hard links the new file is made where it goes: with the text, no
// temporary left; a file that appears meanwhile is kept with the text beside it; a file that
// cannot be written whole there is taken away again.
TEST_F(Folder, WithoutHardLinksTheFileIsMadeInPlace) {
  const auto refused = [](const char*, const char*) {
    errno = EPERM;
    return -1;
  };
  struct Case {
    const char* what;
    platform::system::FileCalls calls;
    const char* fault;  // nullptr when the write succeeds
    const char* there;  // what stands at the name afterwards; nullptr for nothing
    int temporaries;
  };
  platform::system::FileCalls plain;
  plain.link = refused;
  platform::system::FileCalls appearing;
  appearing.link = [](const char*, const char* to) {
    std::ofstream(to, std::ios::binary) << "theirs";
    errno = EPERM;
    return -1;
  };
  platform::system::FileCalls failing_there;
  failing_there.link = refused;
  failing_there.fsync = [](int fd) {
    if (++g_syncs == 2) {
      errno = EIO;
      return -1;
    }
    return ::fsync(fd);
  };
  const Case cases[] = {
      {"made in place", plain, nullptr, "ours", 0},
      {"a file appeared", appearing, "the file appeared during the run", "theirs", 1},
      {"cannot be written there", failing_there, "cannot write it: Input/output error", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    g_syncs = 0;
    Result<void, OutputFault> written;
    {
      const ReplacedFileCalls replaced(c.calls);
      written = write_output_file(at("new"), "ours", false);
    }
    if (c.fault == nullptr) {
      EXPECT_TRUE(written) << written.error().message;
    } else {
      ASSERT_FALSE(written);
      EXPECT_THAT(written.error().message, HasSubstr(c.fault));
      EXPECT_EQ(written.error().text_kept, c.temporaries == 1);
    }
    if (c.there == nullptr) {
      EXPECT_FALSE(fs::exists(at("new")));
    } else {
      EXPECT_EQ(read("new"), c.there);
    }
    EXPECT_EQ(temporaries(), c.temporaries);
  }
}

TEST_F(Folder, SomethingElseThatAppearedDuringTheRunIsNeverReplacedAndTheTextIsKept) {
  ASSERT_TRUE(check_output_file(at("late"), true));
  ASSERT_EQ(::mkfifo(at("late").c_str(), 0600), 0);
  const auto written = write_output_file(at("late"), "ours", true);
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error().message, HasSubstr("not a regular file"));
  EXPECT_TRUE(written.error().text_kept);
  EXPECT_TRUE(fs::is_fifo(at("late")));
  EXPECT_EQ(temporaries(), 1) << "the text is kept beside it";
}

// The fsync or the rename that puts a file in place fails as on a failing disk: one line naming
// the file and the error, what stood there kept as it was, and no temporary left behind.
TEST_F(Folder, AFailingSyncOrRenameKeepsWhatWasThere) {
  struct Case {
    FileCall call;
    bool force;  // over the file "old"; without, a new file
    std::string message;
  };
  const Case cases[] = {
      {FileCall::fsync, false, at("new") + ": cannot write it: Input/output error"},
      {FileCall::fsync, true, at("old") + ": cannot write it: Input/output error"},
      {FileCall::rename, true, at("old") + ": cannot put it in place: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    write("old", "kept");
    Result<void, OutputFault> written;
    {
      const FailingFileCall failing(c.call);
      written = write_output_file(at(c.force ? "old" : "new"), "ours", c.force);
    }
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, c.message);
    EXPECT_FALSE(written.error().text_kept);
    EXPECT_EQ(read("old"), "kept");
    EXPECT_FALSE(fs::exists(at("new")));
    EXPECT_EQ(temporaries(), 0);
  }
}

TEST_F(Folder, LoadingNamesTheFileAndTheLineAtFault) {
  write("good.demo", "slope-demo 1\nclock 12:00:00\nend 1\n");
  write("bad.demo", "slope-demo 1\nclock 25:00:00\nend 1\n");
  fs::create_directory(at("folder.demo"));
  // Neither a pipe nor a device is read: a pipe with no writer would hold the program for good,
  // and /dev/zero would never end.
  ASSERT_EQ(::mkfifo(at("pipe.demo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", at("zero.demo"));
  const auto good = load_demo(at("good.demo"));
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(good.value().runs.size(), 1u);
  // One byte more than a demo may be, as a file of holes.
  {
    std::ofstream(at("huge.demo"), std::ios::binary) << "slope-demo 1\n";
    fs::resize_file(at("huge.demo"), (64u << 20) + 1);
  }
  for (const auto& [name, message] :
       {std::pair{"bad.demo", ":2: bad line"}, std::pair{"missing.demo", ": No such file"},
        std::pair{"folder.demo", ": is a directory"},
        std::pair{"pipe.demo", ": not a regular file"},
        std::pair{"zero.demo", ": not a regular file"},
        std::pair{"huge.demo", ":1: not a demo (far too big)"}}) {
    const auto loaded = load_demo(at(name));
    ASSERT_FALSE(loaded) << name;
    EXPECT_THAT(loaded.error(), StartsWith(at(name) + message));
  }
}

}  // namespace
}  // namespace slope
