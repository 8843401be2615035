// SPDX-License-Identifier: MIT
#include "window_keys.hpp"

#include <array>
#include <utility>

namespace slope::platform::sdl {

namespace {

using vga::Key;

// Searched from the front, so the order matters only for speed. The size must follow the entries:
// with more than 41 it does not compile, and with fewer the spare pairs would be zero and match
// SDLK_UNKNOWN, which is 0.
constexpr std::array<std::pair<SDL_Keycode, Key>, 41> kKeys = {{
    {SDLK_RETURN, Key::enter},
    {SDLK_KP_ENTER, Key::keypad_enter},
    {SDLK_BACKSPACE, Key::backspace},
    {SDLK_TAB, Key::tab},
    {SDLK_ESCAPE, Key::escape},
    {SDLK_F1, Key::f1},
    {SDLK_F2, Key::f2},
    {SDLK_F3, Key::f3},
    {SDLK_F4, Key::f4},
    {SDLK_F5, Key::f5},
    {SDLK_F6, Key::f6},
    {SDLK_F7, Key::f7},
    {SDLK_F8, Key::f8},
    {SDLK_F9, Key::f9},
    {SDLK_F10, Key::f10},
    {SDLK_F11, Key::f11},
    {SDLK_F12, Key::f12},
    {SDLK_HOME, Key::home},
    {SDLK_UP, Key::up},
    {SDLK_PAGEUP, Key::page_up},
    {SDLK_LEFT, Key::left},
    {SDLK_RIGHT, Key::right},
    {SDLK_END, Key::end},
    {SDLK_DOWN, Key::down},
    {SDLK_PAGEDOWN, Key::page_down},
    {SDLK_INSERT, Key::insert},
    {SDLK_DELETE, Key::del},
    {SDLK_PAUSE, Key::pause},
    {SDLK_CANCEL, Key::cancel},
    {SDLK_SCROLLLOCK, Key::scroll_lock},
    {SDLK_KP_0, Key::keypad_0},
    {SDLK_KP_1, Key::keypad_1},
    {SDLK_KP_2, Key::keypad_2},
    {SDLK_KP_3, Key::keypad_3},
    {SDLK_KP_4, Key::keypad_4},
    {SDLK_KP_5, Key::keypad_5},
    {SDLK_KP_6, Key::keypad_6},
    {SDLK_KP_7, Key::keypad_7},
    {SDLK_KP_8, Key::keypad_8},
    {SDLK_KP_9, Key::keypad_9},
    {SDLK_KP_PERIOD, Key::keypad_period},
}};

}  // namespace

Key key_named(SDL_Keycode key) {
  // SDL's letter keys are their lower-case letters.
  if (key >= SDLK_a && key <= SDLK_z) return vga::letter_key(static_cast<char32_t>(key));
  for (const auto& [sdl, named] : kKeys) {
    if (sdl == key) return named;
  }
  // SDLK_1 and SDLK_SPACE, for example, have no entry and end here; what they type reaches the
  // window as SDL_TEXTINPUT instead.
  return Key::other;
}

// KMOD_CTRL and KMOD_ALT each hold a left and a right bit, so the test is for non-zero and either
// key counts. AltGr arrives as KMOD_MODE and stays apart from Alt. Shift is not passed on.
vga::Modifiers modifiers_of(Uint16 modifiers) {
  return {.ctrl = (modifiers & KMOD_CTRL) != 0,
          .alt = (modifiers & KMOD_ALT) != 0,
          .alt_graph = (modifiers & KMOD_MODE) != 0,
          .num_lock = (modifiers & KMOD_NUM) != 0};
}

}  // namespace slope::platform::sdl
