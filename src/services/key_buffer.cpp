// SPDX-License-Identifier: MIT
#include "key_buffer.hpp"

namespace slope {

// A break is kept as a flag instead of a queued key, so it can be taken ahead of keys typed
// earlier, repeated breaks merge into one, and a full buffer cannot lose it.
bool KeyBuffer::add(const platform::KeyEvent& key) {
  if (key.is_break) {
    break_pending_ = true;
    return true;
  }
  if (keys_.size() < kCapacity) keys_.push_back(key);
  return false;
}

std::optional<platform::KeyEvent> KeyBuffer::take() {
  if (keys_.empty()) return std::nullopt;
  const auto key = keys_.front();
  keys_.pop_front();
  return key;
}

std::string key_text(const platform::KeyEvent& key) {
  if (key.character != 0) return std::string(1, static_cast<char>(key.character));
  return std::string{'\0', static_cast<char>(key.scan_code)};
}

}  // namespace slope
