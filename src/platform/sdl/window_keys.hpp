// SPDX-License-Identifier: MIT
#pragma once
// The window's keyboard in the PC keyboard's terms: SDL's key codes and modifiers as the keys and
// modifiers the shared key table knows.

#include <SDL_keyboard.h>

#include "vga/keys.hpp"

namespace slope::platform::sdl {

// The key an SDL key code stands for; vga::Key::other for a key that only types.
vga::Key key_named(SDL_Keycode key);
vga::Modifiers modifiers_of(Uint16 modifiers);

}  // namespace slope::platform::sdl
