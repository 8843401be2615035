#pragma once
// From what curses reads to the keys of the PC's keyboard service. Pure: no terminal needed.

#include <span>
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

}  // namespace slope::platform::terminal
