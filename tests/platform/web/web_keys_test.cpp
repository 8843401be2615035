// SPDX-License-Identifier: MIT
// The browser's key presses give the game the same keys as the window's keyboard.

#include "web_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc_keys.hpp"

namespace slope::platform::web {
namespace {

struct Case {
  const char* key;
  unsigned modifiers;
  std::vector<KeyEvent> expected;
};

KeyEvent character(std::uint8_t c) {
  return KeyEvent{c, 0, false};
}
KeyEvent scan(std::uint8_t code) {
  return KeyEvent{0, code, false};
}
const KeyEvent kBreak{0, 0, true};

TEST(WebKeys, PressesGiveThePcKeys) {
  const std::vector<Case> cases = {
      // Characters as typed: case and layout come from the browser.
      {"f", 0, {character('f')}},
      {"F", 0, {character('F')}},
      {"n", 0, {character('n')}},
      {"7", kModNumLock | kModKeypad, {character('7')}},
      {" ", 0, {character(' ')}},
      {"\xc3\xa9", 0, {character(130)}},      // é is code page 437's 130
      {"@", kModAltGraph, {character('@')}},  // AltGr types, it is no Alt
      // AltGr with Ctrl held, or as Ctrl+Alt (as some systems report it), types as well.
      {"@", kModCtrl | kModAltGraph, {character('@')}},
      {"@", kModCtrl | kModAlt | kModAltGraph, {character('@')}},
      {"\xc3\xa9", kModCtrl | kModAltGraph, {character(130)}},
      {"x", kModAlt | kModAltGraph, {character('x')}},  // not Alt+X
      {"\xe2\x82\xac", 0, {}},                          // the euro sign is not in code page 437
      // Keys of their own, with their scan codes.
      {"Enter", 0, {KeyEvent{key::kEnter, 0x1C, false}}},
      {"Enter", kModKeypad, {KeyEvent{key::kEnter, 0xE0, false}}},
      {"Backspace", 0, {KeyEvent{key::kBackspace, 0x0E, false}}},
      {"Escape", 0, {KeyEvent{key::kEscape, 0x01, false}}},
      {"ArrowLeft", 0, {scan(key::kLeft)}},
      {"ArrowRight", 0, {scan(key::kRight)}},
      {"F1", 0, {scan(key::kF1)}},
      {"F10", 0, {scan(key::kF1 + 9)}},
      {"Home", kModKeypad, {scan(key::kHome)}},  // the keypad without Num Lock
      {"Clear", kModKeypad, {scan(0x4C)}},
      {"Delete", 0, {scan(key::kDelete)}},
      // Control and Alt with a letter.
      {"a", kModCtrl, {KeyEvent{1, 0x1E, false}}},
      {"x", kModAlt, {scan(0x2D)}},
      {"X", kModAlt, {scan(0x2D)}},
      {"1", kModCtrl, {}},
      // The break key: Ctrl-C, Ctrl+Pause (which browsers call Cancel), Ctrl+Scroll Lock. Pause
      // alone is the Pause key, which pauses play.
      {"c", kModCtrl, {kBreak}},
      {"C", kModCtrl, {kBreak}},
      {"Pause", 0, {scan(key::kPause)}},
      {"Cancel", kModCtrl, {kBreak}},
      {"ScrollLock", kModCtrl, {kBreak}},
      // Keys that give nothing by themselves.
      {"Shift", 0, {}},
      {"Control", kModCtrl, {}},
      {"Dead", 0, {}},
      {"ScrollLock", 0, {}},
  };
  for (const auto& c : cases) {
    const auto press = translate_page_key(c.key, c.modifiers);
    EXPECT_EQ(press.keys, c.expected) << c.key << " with modifiers " << c.modifiers;
    EXPECT_FALSE(press.toggle_full_screen) << c.key;
  }
}

TEST(WebKeys, F11AndAltEnterToggleFullScreen) {
  for (const auto& [key, modifiers] : std::vector<std::pair<const char*, unsigned>>{
           {"F11", 0}, {"Enter", kModAlt}, {"Enter", kModAlt | kModKeypad}}) {
    const auto press = translate_page_key(key, modifiers);
    EXPECT_TRUE(press.toggle_full_screen) << key;
    EXPECT_TRUE(press.keys.empty()) << key;
  }
}

}  // namespace
}  // namespace slope::platform::web
