// SPDX-License-Identifier: MIT
#pragma once
// How the window's keyboard turns SDL's key and text events into the keys of a PC keyboard.

#include <SDL_keyboard.h>

#include <optional>
#include <string_view>
#include <vector>

#include "devices.hpp"

namespace slope::platform::sdl {

// What a key press means to the window.
enum class KeyPressAction {
  kNone,              // a key that types a character: its text event delivers it
  kKey,               // a key of its own (no character, a control character or the break key)
  kToggleFullScreen,  // F11 or Alt+Enter
};

struct KeyPress {
  KeyPressAction action = KeyPressAction::kNone;
  KeyEvent key{};
};

// The meaning of a key press with the modifiers held at that moment.
KeyPress translate_key_press(SDL_Keycode key, Uint16 modifiers);

// The code page 437 characters of typed text (UTF-8); characters code page 437 lacks are dropped.
std::vector<KeyEvent> translate_text(std::string_view utf8);

}  // namespace slope::platform::sdl
