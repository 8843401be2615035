// SPDX-License-Identifier: MIT
#pragma once
// The type-ahead buffer: every key typed, oldest first, and the break key's pending flag.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "devices.hpp"

namespace slope {

class KeyBuffer final {
 public:
  // Far more than the PC's 15 keys, so that a fast typist loses nothing; a flood past it is
  // dropped rather than grown without bound.
  static constexpr std::size_t kCapacity = 4096;

  // Takes a key from the keyboard device. Returns true when it was the break key.
  bool add(const platform::KeyEvent& key);
  bool empty() const { return keys_.empty() && !break_pending_; }
  std::optional<platform::KeyEvent> take();
  bool break_pending() const { return break_pending_; }
  void clear_break() { break_pending_ = false; }
  std::size_t size() const { return keys_.size(); }

 private:
  std::deque<platform::KeyEvent> keys_;
  bool break_pending_ = false;
};

// The key poll's text for a key: its character, or code 0 and the scan code.
std::string key_text(const platform::KeyEvent& key);

}  // namespace slope
