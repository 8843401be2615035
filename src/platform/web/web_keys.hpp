// SPDX-License-Identifier: MIT
#pragma once
// The browser's key presses as the window's keyboard sees them: a KeyboardEvent's key name turned
// into the key and modifiers it stands for, so both go through the one table of PC keys (vga/).

#include <string_view>
#include <vector>

#include "devices.hpp"

namespace slope::platform::web {

// The modifier bits the page sends with each key press.
inline constexpr unsigned kModCtrl = 1;
inline constexpr unsigned kModAlt = 2;
inline constexpr unsigned kModAltGraph = 4;
inline constexpr unsigned kModNumLock = 8;
inline constexpr unsigned kModKeypad = 16;

struct PageKeyPress {
  std::vector<KeyEvent> keys;  // what the game is given, in order
  bool toggle_full_screen = false;
};

// `key` is KeyboardEvent.key: the character typed (as UTF-8), or the key's name.
PageKeyPress translate_page_key(std::string_view key, unsigned modifiers);

}  // namespace slope::platform::web
