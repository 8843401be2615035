// SPDX-License-Identifier: MIT
// The demo session of a run: what it refuses before play, and what it writes however the process
// ends.

#include "demo_session.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "headless/headless_machine.hpp"

namespace slope {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "slope-session-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

TEST_F(Session, AProcessThatEndsByExitStillWritesTheRecordingAndTheScreen) {
  const DemoOptions options{DemoMode::record, at("run.demo"), false, at("run.screen")};
  // As a lost display server ends a window: exit() in the middle of the run.
  EXPECT_EXIT(
      {
        DemoSession demo(options);
        if (!demo.prepare()) std::_Exit(10);
        platform::headless::HeadlessMachine machine;
        Services services(machine.devices(), {});
        demo.attach(services);
        services.set_up_text_screen();
        services.write_text("LAST WORDS", true);
        services.read_clock();
        std::exit(7);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_THAT(read("run.demo"), HasSubstr("\nclock "));
  EXPECT_TRUE(parse_demo(read("run.demo")));
  EXPECT_THAT(read("run.screen"), HasSubstr("LAST WORDS"));
}

TEST_F(Session, RefusesBeforePlayWhatItCouldNotWriteOrRead) {
  std::ofstream(at("exists")) << "x";
  const struct {
    DemoOptions options;
    const char* message;
  } cases[] = {
      {{DemoMode::record, at("exists"), false, ""}, "the file exists"},
      {{DemoMode::record, at("new.demo"), false, at("exists")}, "the file exists"},
      {{DemoMode::record, at("none/new.demo"), true, ""}, "none: no such folder"},
      {{DemoMode::play, at("missing.demo"), false, ""}, "No such file"},
      {{DemoMode::play, at("exists"), false, ""}, ":1: not a demo"},
      {{DemoMode::none, "", false, at("none/screen")}, "none: no such folder"},
  };
  for (const auto& c : cases) {
    DemoSession demo(c.options);
    const auto prepared = demo.prepare();
    ASSERT_FALSE(prepared) << c.message;
    EXPECT_THAT(prepared.error(), HasSubstr(c.message));
  }
  EXPECT_EQ(read("exists"), "x");
}

}  // namespace
}  // namespace slope
