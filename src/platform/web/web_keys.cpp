// SPDX-License-Identifier: MIT
#include "web_keys.hpp"

#include <array>
#include <cstdint>

#include "vga/keys.hpp"

namespace slope::platform::web {

namespace {

using vga::Key;

struct NamedKey {
  std::string_view name;
  Key key = Key::other;
};

// The browser's names of the keys that type no character.
constexpr std::array<NamedKey, 29> kNamedKeys = {{
    {"Enter", Key::enter},
    {"Backspace", Key::backspace},
    {"Tab", Key::tab},
    {"Escape", Key::escape},
    {"F1", Key::f1},
    {"F2", Key::f2},
    {"F3", Key::f3},
    {"F4", Key::f4},
    {"F5", Key::f5},
    {"F6", Key::f6},
    {"F7", Key::f7},
    {"F8", Key::f8},
    {"F9", Key::f9},
    {"F10", Key::f10},
    {"F11", Key::f11},
    {"F12", Key::f12},
    {"Home", Key::home},
    {"ArrowUp", Key::up},
    {"PageUp", Key::page_up},
    {"ArrowLeft", Key::left},
    {"ArrowRight", Key::right},
    {"End", Key::end},
    {"ArrowDown", Key::down},
    {"PageDown", Key::page_down},
    {"Insert", Key::insert},
    {"Delete", Key::del},
    {"Pause", Key::pause},
    {"Cancel", Key::cancel},
    {"ScrollLock", Key::scroll_lock},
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

Key key_named(std::string_view key, unsigned modifiers) {
  if (key == "Enter" && (modifiers & kModKeypad) != 0) return Key::keypad_enter;
  // The keypad's 5 without Num Lock.
  if (key == "Clear") return Key::keypad_5;
  for (const auto& named : kNamedKeys) {
    if (named.name == key) return named.key;
  }
  return vga::letter_key(single_character(key));
}

}  // namespace

PageKeyPress translate_page_key(std::string_view key, unsigned modifiers) {
  const vga::Modifiers held{.ctrl = (modifiers & kModCtrl) != 0,
                            .alt = (modifiers & kModAlt) != 0,
                            .alt_graph = (modifiers & kModAltGraph) != 0,
                            .num_lock = (modifiers & kModNumLock) != 0};
  PageKeyPress out;
  const auto press = vga::translate_key_press(key_named(key, modifiers), held);
  switch (press.action) {
    case vga::KeyPressAction::kKey:
      out.keys.push_back(press.key);
      return out;
    case vga::KeyPressAction::kToggleFullScreen:
      out.toggle_full_screen = true;
      return out;
    case vga::KeyPressAction::kNone:
      break;
  }
  // A key that types: its character, as the window's text input gives it. Ctrl with a key that is
  // no letter types nothing, as in the window.
  if (single_character(key) != 0 && ((modifiers & kModCtrl) == 0 || (modifiers & kModAltGraph))) {
    out.keys = vga::translate_text(key);
  }
  return out;
}

}  // namespace slope::platform::web
