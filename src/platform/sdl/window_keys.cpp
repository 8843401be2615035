// SPDX-License-Identifier: MIT
#include "window_keys.hpp"

#include <array>
#include <cstdint>

#include "charset/cp437.hpp"
#include "charset/utf8.hpp"
#include "pc_keys.hpp"

namespace slope::platform::sdl {

namespace {

struct NamedKey {
  SDL_Keycode sdl = SDLK_UNKNOWN;
  KeyEvent key{};
};

// Keys with a scan code and no character, and the keys that type a control character.
constexpr std::array<NamedKey, 28> kNamedKeys = {{
    {SDLK_RETURN, {key::kEnter, key::kScanEnter, false}},
    {SDLK_KP_ENTER, {key::kEnter, key::kScanKeypadEnter, false}},
    {SDLK_BACKSPACE, {key::kBackspace, key::kScanBackspace, false}},
    {SDLK_TAB, {key::kTab, key::kScanTab, false}},
    {SDLK_ESCAPE, {key::kEscape, key::kScanEscape, false}},
    {SDLK_F1, {0, key::kF1, false}},
    {SDLK_F2, {0, key::kF1 + 1, false}},
    {SDLK_F3, {0, key::kF1 + 2, false}},
    {SDLK_F4, {0, key::kF1 + 3, false}},
    {SDLK_F5, {0, key::kF1 + 4, false}},
    {SDLK_F6, {0, key::kF1 + 5, false}},
    {SDLK_F7, {0, key::kF1 + 6, false}},
    {SDLK_F8, {0, key::kF1 + 7, false}},
    {SDLK_F9, {0, key::kF1 + 8, false}},
    {SDLK_F10, {0, key::kF1 + 9, false}},
    {SDLK_F12, {0, key::kF12, false}},
    {SDLK_HOME, {0, key::kHome, false}},
    {SDLK_UP, {0, key::kUp, false}},
    {SDLK_PAGEUP, {0, key::kPageUp, false}},
    {SDLK_LEFT, {0, key::kLeft, false}},
    {SDLK_RIGHT, {0, key::kRight, false}},
    {SDLK_END, {0, key::kEnd, false}},
    {SDLK_DOWN, {0, key::kDown, false}},
    {SDLK_PAGEDOWN, {0, key::kPageDown, false}},
    {SDLK_INSERT, {0, key::kInsert, false}},
    {SDLK_DELETE, {0, key::kDelete, false}},
    {SDLK_PAUSE, {0, key::kPause, false}},  // with Ctrl it is the break key, as on the PC
    {SDLK_CANCEL, {0, 0, true}},
}};

// The keypad without Num Lock: its keys move the cursor.
constexpr std::array<NamedKey, 11> kKeypadKeys = {{
    {SDLK_KP_7, {0, key::kHome, false}},
    {SDLK_KP_8, {0, key::kUp, false}},
    {SDLK_KP_9, {0, key::kPageUp, false}},
    {SDLK_KP_4, {0, key::kLeft, false}},
    {SDLK_KP_6, {0, key::kRight, false}},
    {SDLK_KP_1, {0, key::kEnd, false}},
    {SDLK_KP_2, {0, key::kDown, false}},
    {SDLK_KP_3, {0, key::kPageDown, false}},
    {SDLK_KP_0, {0, key::kInsert, false}},
    {SDLK_KP_PERIOD, {0, key::kDelete, false}},
    {SDLK_KP_5, {0, key::kKeypad5, false}},
}};

KeyPress key_of(const KeyEvent& key) {
  return KeyPress{KeyPressAction::kKey, key};
}

}  // namespace

KeyPress translate_key_press(SDL_Keycode sdl_key, Uint16 modifiers) {
  // AltGr types characters on many layouts; only a plain Alt makes the PC's Alt keys.
  const bool alt = (modifiers & KMOD_ALT) != 0 && (modifiers & KMOD_MODE) == 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0 && !alt;

  if (sdl_key == SDLK_F11 || ((sdl_key == SDLK_RETURN || sdl_key == SDLK_KP_ENTER) && alt)) {
    return KeyPress{KeyPressAction::kToggleFullScreen, {}};
  }
  if ((sdl_key == SDLK_SCROLLLOCK || sdl_key == SDLK_PAUSE) && ctrl) {
    return key_of(KeyEvent{0, 0, true});  // Ctrl+Break
  }
  for (const auto& named : kNamedKeys) {
    if (named.sdl == sdl_key) return key_of(named.key);
  }
  if ((modifiers & KMOD_NUM) == 0) {
    for (const auto& named : kKeypadKeys) {
      if (named.sdl == sdl_key) return key_of(named.key);
    }
  }
  if (sdl_key >= SDLK_a && sdl_key <= SDLK_z) {
    const char letter = static_cast<char>('a' + (sdl_key - SDLK_a));
    const std::uint8_t scan_code = key::alt_letter_scan_code(letter);
    if (ctrl && letter == 'c') return key_of(KeyEvent{0, 0, true});
    if (ctrl)
      return key_of(KeyEvent{static_cast<std::uint8_t>(letter - 'a' + 1), scan_code, false});
    if (alt) return key_of(KeyEvent{0, scan_code, false});
  }
  return KeyPress{};
}

std::vector<KeyEvent> translate_text(std::string_view utf8) {
  std::vector<KeyEvent> keys;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto typed = charset::decode_utf8(utf8, at);
    at += typed.length;
    if (!typed.valid) continue;
    if (const auto code = charset::cp437_from_unicode(typed.code_point)) {
      keys.push_back(KeyEvent{*code, 0, false});
    }
  }
  return keys;
}

}  // namespace slope::platform::sdl
