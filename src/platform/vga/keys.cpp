// SPDX-License-Identifier: MIT
#include "vga/keys.hpp"

#include <array>
#include <cstdint>

#include "charset/cp437.hpp"
#include "charset/utf8.hpp"
#include "pc_keys.hpp"

namespace slope::platform::vga {

namespace {

// Turns key presses and typed text into the PC's KeyEvents. A press goes through
// translate_key_press, which tries full screen, the break key, two lookup tables and then the
// letter keys, and the first match wins. A press that matches nothing returns kNone, and its
// character is expected through translate_text instead, so one keystroke is not delivered twice.
// Nothing is kept between calls.
struct NamedKey {
  Key name = Key::other;
  KeyEvent key{};
};

// Keys with a scan code and no character, and the keys that type a control character.
constexpr std::array<NamedKey, 28> kNamedKeys = {{
    {Key::enter, {key::kEnter, key::kScanEnter, false}},
    {Key::keypad_enter, {key::kEnter, key::kScanKeypadEnter, false}},
    {Key::backspace, {key::kBackspace, key::kScanBackspace, false}},
    {Key::tab, {key::kTab, key::kScanTab, false}},
    {Key::escape, {key::kEscape, key::kScanEscape, false}},
    {Key::f1, {0, key::kF1, false}},
    {Key::f2, {0, key::kF1 + 1, false}},
    {Key::f3, {0, key::kF1 + 2, false}},
    {Key::f4, {0, key::kF1 + 3, false}},
    {Key::f5, {0, key::kF1 + 4, false}},
    {Key::f6, {0, key::kF1 + 5, false}},
    {Key::f7, {0, key::kF1 + 6, false}},
    {Key::f8, {0, key::kF1 + 7, false}},
    {Key::f9, {0, key::kF1 + 8, false}},
    {Key::f10, {0, key::kF1 + 9, false}},
    {Key::f12, {0, key::kF12, false}},
    {Key::home, {0, key::kHome, false}},
    {Key::up, {0, key::kUp, false}},
    {Key::page_up, {0, key::kPageUp, false}},
    {Key::left, {0, key::kLeft, false}},
    {Key::right, {0, key::kRight, false}},
    {Key::end, {0, key::kEnd, false}},
    {Key::down, {0, key::kDown, false}},
    {Key::page_down, {0, key::kPageDown, false}},
    {Key::insert, {0, key::kInsert, false}},
    {Key::del, {0, key::kDelete, false}},
    {Key::pause, {0, key::kPause, false}},  // with Ctrl it is the break key, as on the PC
    {Key::cancel, {0, 0, true}},
}};

// The keypad without Num Lock: its keys move the cursor.
constexpr std::array<NamedKey, 11> kKeypadKeys = {{
    {Key::keypad_7, {0, key::kHome, false}},
    {Key::keypad_8, {0, key::kUp, false}},
    {Key::keypad_9, {0, key::kPageUp, false}},
    {Key::keypad_4, {0, key::kLeft, false}},
    {Key::keypad_6, {0, key::kRight, false}},
    {Key::keypad_1, {0, key::kEnd, false}},
    {Key::keypad_2, {0, key::kDown, false}},
    {Key::keypad_3, {0, key::kPageDown, false}},
    {Key::keypad_0, {0, key::kInsert, false}},
    {Key::keypad_period, {0, key::kDelete, false}},
    {Key::keypad_5, {0, key::kKeypad5, false}},
}};

KeyPress key_of(const KeyEvent& key) {
  return KeyPress{KeyPressAction::kKey, key};
}

}  // namespace

KeyPress translate_key_press(Key pressed, Modifiers modifiers) {
  // AltGr types characters on many layouts; only a plain Alt makes the PC's Alt keys.
  const bool alt = modifiers.alt && !modifiers.alt_graph;
  // Alt wins when both are held, so Ctrl+Alt+C gives the Alt+C scan code and not the break key.
  const bool ctrl = modifiers.ctrl && !alt;

  // Tested before the tables, since kNamedKeys would turn Alt+Enter into a plain Enter.
  if (pressed == Key::f11 || ((pressed == Key::enter || pressed == Key::keypad_enter) && alt)) {
    return KeyPress{KeyPressAction::kToggleFullScreen, {}};
  }
  // Also ahead of the table, which holds pause as an ordinary key. Scroll Lock without Ctrl
  // matches nothing below and ends as kNone.
  if ((pressed == Key::scroll_lock || pressed == Key::pause) && ctrl) {
    return key_of(KeyEvent{0, 0, true});  // Ctrl+Break
  }
  // Modifiers play no part here: Ctrl+F1 gives the same event as F1.
  for (const auto& named : kNamedKeys) {
    if (named.name == pressed) return key_of(named.key);
  }
  // With Num Lock on, the keypad keys fall through to kNone, and their digits come as text.
  if (!modifiers.num_lock) {
    for (const auto& named : kKeypadKeys) {
      if (named.name == pressed) return key_of(named.key);
    }
  }
  // The range test and the subtraction rely on a to z standing together and in order in Key.
  if (pressed >= Key::a && pressed <= Key::z) {
    const char letter =
        static_cast<char>('a' + (static_cast<int>(pressed) - static_cast<int>(Key::a)));
    const std::uint8_t scan_code = key::alt_letter_scan_code(letter);
    if (ctrl && letter == 'c') return key_of(KeyEvent{0, 0, true});
    // Ctrl+A gives character 1 and Ctrl+Z gives 26; Ctrl+C has already left as the break key.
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
    // Stepping on before the validity test lets a bad sequence be skipped; the loop needs a length
    // above zero even then.
    at += typed.length;
    if (!typed.valid) continue;
    if (const auto code = charset::cp437_from_unicode(typed.code_point)) {
      // Typed characters carry scan code 0, unlike the keys in the tables.
      keys.push_back(KeyEvent{*code, 0, false});
    }
  }
  return keys;
}

}  // namespace slope::platform::vga
