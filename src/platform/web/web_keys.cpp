// SPDX-License-Identifier: MIT
#include "web/web_keys.hpp"

#include <SDL_keyboard.h>

#include <array>
#include <cstdint>

#include "sdl/window_keys.hpp"

namespace slope::platform::web {

namespace {

struct NamedKey {
  std::string_view name;
  SDL_Keycode sdl = SDLK_UNKNOWN;
};

// The browser's names of the keys that type no character.
constexpr std::array<NamedKey, 29> kNamedKeys = {{
    {"Enter", SDLK_RETURN},
    {"Backspace", SDLK_BACKSPACE},
    {"Tab", SDLK_TAB},
    {"Escape", SDLK_ESCAPE},
    {"F1", SDLK_F1},
    {"F2", SDLK_F2},
    {"F3", SDLK_F3},
    {"F4", SDLK_F4},
    {"F5", SDLK_F5},
    {"F6", SDLK_F6},
    {"F7", SDLK_F7},
    {"F8", SDLK_F8},
    {"F9", SDLK_F9},
    {"F10", SDLK_F10},
    {"F11", SDLK_F11},
    {"F12", SDLK_F12},
    {"Home", SDLK_HOME},
    {"ArrowUp", SDLK_UP},
    {"PageUp", SDLK_PAGEUP},
    {"ArrowLeft", SDLK_LEFT},
    {"ArrowRight", SDLK_RIGHT},
    {"End", SDLK_END},
    {"ArrowDown", SDLK_DOWN},
    {"PageDown", SDLK_PAGEDOWN},
    {"Insert", SDLK_INSERT},
    {"Delete", SDLK_DELETE},
    {"Pause", SDLK_PAUSE},
    {"Cancel", SDLK_CANCEL},
    {"ScrollLock", SDLK_SCROLLLOCK},
}};

// The key's name as one character, or 0 when it names a key.
char32_t single_character(std::string_view utf8) {
  if (utf8.empty()) return 0;
  const auto lead = static_cast<unsigned char>(utf8[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (utf8.size() != length) return 0;
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  }
  return cp;
}

SDL_Keycode sdl_key_of(std::string_view key, unsigned modifiers) {
  if (key == "Enter" && (modifiers & kModKeypad) != 0) return SDLK_KP_ENTER;
  // The keypad's 5 without Num Lock.
  if (key == "Clear") return SDLK_KP_5;
  for (const auto& named : kNamedKeys) {
    if (named.name == key) return named.sdl;
  }
  const char32_t c = single_character(key);
  if (c >= 'A' && c <= 'Z') return static_cast<SDL_Keycode>(c - 'A' + 'a');
  if (c > 0 && c < 0x80) return static_cast<SDL_Keycode>(c);
  return SDLK_UNKNOWN;
}

}  // namespace

PageKeyPress translate_page_key(std::string_view key, unsigned modifiers) {
  Uint16 sdl_modifiers = KMOD_NONE;
  if ((modifiers & kModCtrl) != 0) sdl_modifiers |= KMOD_LCTRL;
  if ((modifiers & kModAlt) != 0) sdl_modifiers |= KMOD_LALT;
  if ((modifiers & kModAltGraph) != 0) sdl_modifiers |= KMOD_MODE;
  if ((modifiers & kModNumLock) != 0) sdl_modifiers |= KMOD_NUM;

  PageKeyPress out;
  const auto press = sdl::translate_key_press(sdl_key_of(key, modifiers), sdl_modifiers);
  switch (press.action) {
    case sdl::KeyPressAction::kKey:
      out.keys.push_back(press.key);
      return out;
    case sdl::KeyPressAction::kToggleFullScreen:
      out.toggle_full_screen = true;
      return out;
    case sdl::KeyPressAction::kNone:
      break;
  }
  // A key that types: its character, as the window's text input gives it. Ctrl with a key that is
  // no letter types nothing, as in the window.
  if (single_character(key) != 0 && ((modifiers & kModCtrl) == 0 || (modifiers & kModAltGraph))) {
    out.keys = sdl::translate_text(key);
  }
  return out;
}

}  // namespace slope::platform::web
