// SPDX-License-Identifier: MIT
#include "system/stick_watch.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace slope::platform::system {
namespace {

// The capabilities of real devices, as sysfs lists them.
TEST(StickWatch, ToldFromTheDevicesCapabilities) {
  // Both bitmaps are hexadecimal words, the lowest word last. The joystick's key has five 64-bit
  // words, so its first covers bits 256 to 319; ffff00000000 sets bits 32 to 47 of it, which are
  // 288 to 303, and BTN_TRIGGER is 288.
  struct Case {
    const char* what;
    const char* key;
    const char* abs;
    bool stick;
  };
  // The refused rows each lack something: axes without a stick's buttons, or such buttons without
  // an axis, are not enough, and text that cannot be parsed counts as no stick.
  const Case cases[] = {
      {"a gamepad", "7fdb000000000000 0 0 0 0", "3003f", true},
      {"a joystick (BTN_TRIGGER)", "ffff00000000 0 0 0 0", "30027", true},
      {"a keyboard", "402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe", "0", false},
      {"a touchpad", "6420 30000 0 0 0 0", "260800000000003", false},
      {"an accelerometer", "0", "7", false},
      {"buttons without an axis", "ffff00000000 0 0 0 0", "0", false},
      {"nothing readable", "", "", false},
      {"not a bitmap", "zz", "1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(looks_like_a_stick(c.key, c.abs), c.stick) << c.what;
}

class InputFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart; tests within one process
    // reuse the path, so TearDown() must empty it.
    root_ = std::filesystem::temp_directory_path() / ("slope-input-" + std::to_string(::getpid()));
    dev_ = root_ / "dev";
    sys_ = root_ / "sys";
    std::filesystem::create_directories(dev_);
    std::filesystem::create_directories(sys_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  // Writes only below sys_, so a device added here can be recognised by its capabilities alone.
  void add_device(const std::string& name, const std::string& key, const std::string& abs) {
    const auto capabilities = sys_ / name / "device" / "capabilities";
    std::filesystem::create_directories(capabilities);
    std::ofstream(capabilities / "key") << key << "\n";
    std::ofstream(capabilities / "abs") << abs << "\n";
  }

  std::filesystem::path root_;
  std::filesystem::path dev_;
  std::filesystem::path sys_;
};

TEST_F(InputFolders, AStickIsAJoystickDeviceOrADeviceThatLooksLikeOne) {
  EXPECT_FALSE(sticks_may_be_plugged_in(dev_, sys_));
  add_device("event3", "402000000 3803078f800d001", "0");  // a keyboard
  EXPECT_FALSE(sticks_may_be_plugged_in(dev_, sys_));
  add_device("event7", "7fdb000000000000 0 0 0 0", "3003f");
  EXPECT_TRUE(sticks_may_be_plugged_in(dev_, sys_));
  std::filesystem::remove_all(sys_ / "event7");
  // With event7 gone, only this entry can make the answer true; the file is empty, so its name
  // decides.
  std::ofstream(dev_ / "js0") << "";
  EXPECT_TRUE(sticks_may_be_plugged_in(dev_, sys_));
  // Folders that are not there hold no stick.
  EXPECT_FALSE(sticks_may_be_plugged_in(root_ / "none", root_ / "none"));
}

TEST_F(InputFolders, TheWatchSeesADeviceComeOnce) {
  InputDeviceWatch watch(dev_);
  EXPECT_FALSE(watch.changed());
  // The watch has to exist before the file does. The first changed() reports the arrival and uses
  // it up, so the second is false.
  std::ofstream(dev_ / "event9") << "";
  EXPECT_TRUE(watch.changed());
  EXPECT_FALSE(watch.changed());
  InputDeviceWatch nothing(root_ / "none");
  EXPECT_FALSE(nothing.changed());
}

}  // namespace
}  // namespace slope::platform::system
