// SPDX-License-Identifier: MIT
#pragma once
// From what curses reads to the keys of the PC's keyboard service. Pure: no terminal needed.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "devices.hpp"

namespace slope::platform::terminal {

// One read from curses: a character (a byte, before CharacterDecoder), or a function key code
// (KEY_*).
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

// From the bytes curses reads to characters, in UTF-8 or in the C library's locale. A byte that
// cannot start or go on with a character is dropped alone, so that the key typed after it still
// counts; a character split between two reads is put together. Function keys pass as they are,
// and end a character begun before them.
class CharacterDecoder {
 public:
  enum class Encoding { utf8, locale };
  explicit CharacterDecoder(Encoding encoding) : encoding_(encoding) {}
  std::vector<RawKey> characters_of(std::span<const RawKey> reads);

 private:
  Encoding encoding_;
  std::string pending_;  // the bytes of a character not complete yet
};

// Takes the terminal's reports out of what it types, however late they come and whoever asked
// for them: every whole control sequence (ESC [ ... final), operating system command (ESC ] ...
// BEL or ESC \) and device control or application string (ESC P or ESC _ ... ESC \). The
// answers to our own queries are read: the device attributes (ESC [ ? ... c) and the report of a
// private mode (ESC [ ? N ; S $ y). A report split over two bursts is held back until it is
// complete, once three of its characters have come; a shorter start is let through at the end
// of a burst, so the Escape key is never held.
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
