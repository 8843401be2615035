// SPDX-License-Identifier: MIT
#pragma once
// From what curses reads to the keys of the PC's keyboard service. Pure: no terminal needed.

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "devices.hpp"

namespace slope::platform::terminal {

// One read from curses' wide-character input: a character, or a function key code (KEY_*).
struct RawKey {
  int code = 0;
  bool is_function_key = false;  // get_wch returned KEY_CODE_YES
  friend bool operator==(const RawKey&, const RawKey&) = default;
};

// The key one read stands for, or nothing for input no PC key gives (a mouse report, a
// character code page 437 lacks, a shifted function key, a resize).
std::optional<KeyEvent> decode_key(const RawKey& raw);

// The keys of a burst of reads, in order. An Escape read immediately followed by a letter is
// Alt with that letter, as terminals send it; any other Escape is the Escape key.
std::vector<KeyEvent> decode_keys(std::span<const RawKey> raws);

// Takes the terminal's answers to our own queries out of what it types, however late they come:
// the device attributes (ESC [ ? ... c) and the report of a private mode (ESC [ ? N ; S $ y).
// An answer split over two bursts is held back until it is complete, once its ESC [ ? has come;
// a shorter start is let through at the end of a burst, so the Escape key is never held.
class ReplyFilter {
 public:
  // The reads of `raws` that are keys; the answers found are noted.
  std::vector<RawKey> keys_of(std::span<const RawKey> raws);
  // Whether an answer of the device attributes has come.
  bool attributes_answered() const { return attributes_answered_; }
  // The state the terminal reported for `mode` (1 set, 2 reset, 3 and 4 permanently set and
  // reset, 0 unknown), or nothing while it has not answered.
  std::optional<int> mode_state(int mode) const;

 private:
  void finish(std::vector<RawKey>& keys, bool complete);

  std::vector<RawKey> held_;
  bool attributes_answered_ = false;
  std::vector<std::pair<int, int>> modes_;  // mode, state
};

}  // namespace slope::platform::terminal
