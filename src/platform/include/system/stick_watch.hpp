// SPDX-License-Identifier: MIT
#pragma once
// Whether a joystick may be plugged in, told without SDL from what the kernel lists, so that
// SDL is loaded for the sticks only when there may be one; and a watch on the input devices, so
// that one plugged in later is looked for too.

#include <filesystem>
#include <string_view>

namespace slope::platform::system {

// An input device of the kernel's, as its capabilities in sysfs list them: `key` and `abs` are
// the bitmaps, hexadecimal words with the highest first. A stick has an x axis and a button of a
// joystick or a gamepad.
bool looks_like_a_stick(std::string_view key, std::string_view abs);

// Whether `dev_input` (/dev/input) holds a joystick device, or `sys_input` (/sys/class/input) a
// device that looks like a stick.
bool sticks_may_be_plugged_in(const std::filesystem::path& dev_input = "/dev/input",
                              const std::filesystem::path& sys_input = "/sys/class/input");

// Input devices coming and going in /dev/input; where there is none to watch, nothing ever does.
class InputDeviceWatch final {
 public:
  explicit InputDeviceWatch(const std::filesystem::path& dev_input = "/dev/input");
  ~InputDeviceWatch();
  InputDeviceWatch(const InputDeviceWatch&) = delete;
  InputDeviceWatch& operator=(const InputDeviceWatch&) = delete;

  // Whether a device came or changed since the last call; never blocks.
  bool changed();

 private:
  int fd_ = -1;
};

}  // namespace slope::platform::system
