// SPDX-License-Identifier: MIT
#pragma once
// The PC keyboard as the window and the page both see it: a key pressed, with the modifiers held,
// is a key of the PC's own (Enter, a cursor key, Ctrl or Alt with a letter, the break key), a
// change of full screen, or nothing, when the key types a character that comes as text. Each
// front end names its keys in this one vocabulary; neither knows the other's key codes.

#include <cstdint>
#include <string_view>
#include <vector>

#include "devices.hpp"

namespace slope::platform::vga {

// The keys a front end tells apart: the letter keys, and the keys that do something without
// typing a character. Any other key is `other`: what it types comes as text.
// clang-format off
enum class Key : std::uint8_t {
  other,
  a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  enter, keypad_enter, backspace, tab, escape,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  home, up, page_up, left, right, end, down, page_down, insert, del,
  pause, cancel, scroll_lock,
  // The keypad's keys, which move the cursor without Num Lock and type digits with it.
  keypad_0, keypad_1, keypad_2, keypad_3, keypad_4, keypad_5, keypad_6, keypad_7, keypad_8,
  keypad_9, keypad_period,
};
// clang-format on

// The letter key that bears `letter` (either case), or Key::other.
constexpr Key letter_key(char32_t letter) {
  if (letter >= 'A' && letter <= 'Z') letter += 'a' - 'A';
  if (letter < 'a' || letter > 'z') return Key::other;
  return static_cast<Key>(static_cast<int>(Key::a) + static_cast<int>(letter - 'a'));
}

struct Modifiers {
  bool ctrl = false;
  bool alt = false;
  bool alt_graph = false;  // AltGr, which types characters on many layouts: no Alt
  bool num_lock = false;
};

// What a key press means.
enum class KeyPressAction {
  kNone,              // a key that types a character: its text delivers it
  kKey,               // a key of its own (no character, a control character or the break key)
  kToggleFullScreen,  // F11 or Alt+Enter
};

struct KeyPress {
  KeyPressAction action = KeyPressAction::kNone;
  KeyEvent key{};
};

// The meaning of a key press with the modifiers held at that moment.
KeyPress translate_key_press(Key key, Modifiers modifiers);

// The code page 437 characters of typed text (UTF-8); characters code page 437 lacks are dropped.
std::vector<KeyEvent> translate_text(std::string_view utf8);

}  // namespace slope::platform::vga
