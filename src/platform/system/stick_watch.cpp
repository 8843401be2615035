// SPDX-License-Identifier: MIT
#include "system/stick_watch.hpp"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "system/files.hpp"

namespace slope::platform::system {

namespace {

// Tells whether a joystick or gamepad may be present without opening its device, and notices
// changes in the device folder. A node named js settles it at once; otherwise the key and abs
// capability bitmaps of the event devices are read as text, parsed into words and tested for an X
// axis plus a button in the stick range. InputDeviceWatch works apart from that: it holds an
// inotify descriptor, which changed() drains without blocking.
constexpr int kAbsX = 0x00;
// BTN_JOYSTICK to the last gamepad button: the buttons only sticks and pads have.
constexpr int kFirstStickButton = 0x120;
constexpr int kLastStickButton = 0x13F;
constexpr int kWordBits = 64;

// The bitmap's words, lowest first; nothing when it is not one.
std::vector<std::uint64_t> words_of(std::string_view bitmap) {
  std::vector<std::uint64_t> words;
  std::size_t i = 0;
  while (i < bitmap.size()) {
    while (i < bitmap.size() && std::isspace(static_cast<unsigned char>(bitmap[i]))) ++i;
    if (i == bitmap.size()) break;
    std::uint64_t word = 0;
    int digits = 0;
    for (; i < bitmap.size() && std::isxdigit(static_cast<unsigned char>(bitmap[i])); ++i) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(bitmap[i])));
      word = word << 4 | static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
      // Sixteen hex digits fill a word; a seventeenth would push the top one out, so the whole
      // text is refused.
      if (++digits > kWordBits / 4) return {};
    }
    // A character that is neither space nor hex digit is not consumed above; without this return
    // the outer loop would stay on it forever.
    if (digits == 0) return {};
    // The text has its highest word first, so each new word goes to the front: "3 0" gives
    // words[0] = 0 and words[1] = 3, which is bits 64 and 65.
    words.insert(words.begin(), word);
  }
  return words;
}

bool has_bit(const std::vector<std::uint64_t>& words, int bit) {
  // Button 0x120 is bit 288, so word 4, bit 32. A bitmap too short to have that word counts as
  // having the bit clear.
  const auto word = static_cast<std::size_t>(bit / kWordBits);
  return word < words.size() && ((words[word] >> (bit % kWordBits)) & 1) != 0;
}

// A capability's bitmap; empty when it cannot be read.
std::string bitmap_in(const std::filesystem::path& path) {
  constexpr std::size_t kLimitBytes = 4096;  // far more than any bitmap the kernel writes
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.ok()) return {};
  auto bytes = read_all(file.get(), kLimitBytes);
  return bytes ? std::move(bytes).value() : std::string();
}

}  // namespace

bool looks_like_a_stick(std::string_view key, std::string_view abs) {
  const auto keys = words_of(key);
  if (!has_bit(words_of(abs), kAbsX)) return false;
  for (int button = kFirstStickButton; button <= kLastStickButton; ++button) {
    if (has_bit(keys, button)) return true;
  }
  return false;
}

bool sticks_may_be_plugged_in(const std::filesystem::path& dev_input,
                              const std::filesystem::path& sys_input) {
  // With an error code passed in, a folder that cannot be opened gives an empty loop instead of an
  // exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dev_input, error)) {
    if (entry.path().filename().string().starts_with("js")) return true;
  }
  for (const auto& entry : std::filesystem::directory_iterator(sys_input, error)) {
    if (!entry.path().filename().string().starts_with("event")) continue;
    const auto capabilities = entry.path() / "device" / "capabilities";
    if (looks_like_a_stick(bitmap_in(capabilities / "key"), bitmap_in(capabilities / "abs"))) {
      return true;
    }
  }
  return false;
}

InputDeviceWatch::InputDeviceWatch(const std::filesystem::path& dev_input)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  // A device node is made, then given its owner and mode: either may let SDL open it.
  if (fd_ >= 0 && ::inotify_add_watch(fd_, dev_input.c_str(), IN_CREATE | IN_ATTRIB) < 0) {
    ::close(fd_);
    // A failed watch is marked by -1: changed() then reports false and the destructor closes
    // nothing.
    fd_ = -1;
  }
}

InputDeviceWatch::~InputDeviceWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool InputDeviceWatch::changed() {
  if (fd_ < 0) return false;
  bool any = false;
  // The events are read only to empty the queue, so several waiting ones give a single true.
  alignas(inotify_event) std::array<char, 4096> events{};
  while (::read(fd_, events.data(), events.size()) > 0) any = true;
  return any;
}

}  // namespace slope::platform::system
