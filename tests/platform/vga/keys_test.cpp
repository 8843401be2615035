// SPDX-License-Identifier: MIT
// The PC keyboard the window and the page share: what a key pressed with the modifiers held
// gives the game, and what typed text does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vga/keys.hpp"

#include "pc_keys.hpp"

namespace slope::platform::vga {
namespace {

std::string typed_codes(std::string_view utf8) {
  std::string out;
  for (const auto& key : translate_text(utf8)) out += static_cast<char>(key.character);
  return out;
}

TEST(WindowKeys, TypedTextBecomesCodePage437AndDropsWhatItLacks) {
  struct Case {
    std::string_view text;
    std::string codes;
  };
  const Case kCases[] = {
      {"Yes", "Yes"},
      {"\xC3\xA9t\xC3\xA9", "\x82t\x82"},  // é is 0x82
      {"\xE2\x96\x88", "\xDB"},            // the full block
      {"\xE2\x82\xAC", ""},                // the euro sign is not in the code page
      {"\xE2\x98\xBA", ""},                // a control code's picture is not text
      {"a\x80"
       "b",
       "ab"},                      // a stray continuation byte
      {"a\xE2\x96", "a"},          // cut short at the end
      {"\xF0\x9F\x98\x80N", "N"},  // a character beyond the code page
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(typed_codes(c.text), c.codes) << std::string(c.text);
  }
}

TEST(KeyTable, LetterKeysAreNamedByTheirLetterInEitherCase) {
  EXPECT_EQ(letter_key('a'), Key::a);
  EXPECT_EQ(letter_key('Z'), Key::z);
  EXPECT_EQ(letter_key('q'), Key::q);
  EXPECT_EQ(letter_key('1'), Key::other);
  EXPECT_EQ(letter_key(U'\u00e9'), Key::other);
}

TEST(KeyTable, PressesGiveThePcKeys) {
  struct Case {
    Key key;
    Modifiers held;
    KeyPress press;
  };
  const auto key = [](std::uint8_t character, std::uint8_t scan_code = 0) {
    return KeyPress{KeyPressAction::kKey, KeyEvent{character, scan_code, false}};
  };
  const KeyPress kBreak{KeyPressAction::kKey, KeyEvent{0, 0, true}};
  const KeyPress kFullScreen{KeyPressAction::kToggleFullScreen, {}};
  const KeyPress kTypes{};
  const Modifiers none{};
  const Modifiers ctrl{.ctrl = true};
  const Modifiers alt{.alt = true};
  const Modifiers num_lock{.num_lock = true};
  const Case kCases[] = {
      {Key::enter, none, key(key::kEnter, key::kScanEnter)},
      {Key::keypad_enter, none, key(key::kEnter, key::kScanKeypadEnter)},
      {Key::escape, none, key(key::kEscape, key::kScanEscape)},
      {Key::f1, none, key(0, key::kF1)},
      {Key::f10, none, key(0, key::kF1 + 9)},
      {Key::f12, none, key(0, key::kF12)},
      {Key::left, none, key(0, key::kLeft)},
      {Key::del, none, key(0, key::kDelete)},
      {Key::pause, none, key(0, key::kPause)},
      // The keypad moves the cursor without Num Lock, and types its digits with it.
      {Key::keypad_7, none, key(0, key::kHome)},
      {Key::keypad_5, none, key(0, key::kKeypad5)},
      {Key::keypad_7, num_lock, kTypes},
      // Ctrl and Alt with a letter; AltGr is no Alt, and Ctrl with it types too.
      {Key::a, ctrl, key(1, 0x1E)},
      {Key::x, alt, key(0, 0x2D)},
      {Key::x, Modifiers{.alt = true, .alt_graph = true}, kTypes},
      {Key::x, Modifiers{.ctrl = true, .alt = true}, key(0, 0x2D)},
      {Key::x, none, kTypes},
      // The break key: Ctrl-C, Ctrl+Pause, Ctrl+Scroll Lock and Cancel.
      {Key::c, ctrl, kBreak},
      {Key::pause, ctrl, kBreak},
      {Key::scroll_lock, ctrl, kBreak},
      {Key::cancel, none, kBreak},
      {Key::scroll_lock, none, kTypes},
      // Full screen.
      {Key::f11, none, kFullScreen},
      {Key::enter, alt, kFullScreen},
      {Key::keypad_enter, alt, kFullScreen},
      {Key::other, ctrl, kTypes},
  };
  for (const auto& c : kCases) {
    const KeyPress press = translate_key_press(c.key, c.held);
    EXPECT_EQ(press.action, c.press.action) << static_cast<int>(c.key);
    EXPECT_EQ(press.key, c.press.key) << static_cast<int>(c.key);
  }
}

}  // namespace
}  // namespace slope::platform::vga
