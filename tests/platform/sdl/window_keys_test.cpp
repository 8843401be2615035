// SPDX-License-Identifier: MIT
// The window's keyboard names SDL's keys and modifiers as the shared key table knows them.

#include "window_keys.hpp"

#include <gtest/gtest.h>

namespace slope::platform::sdl {
namespace {

using vga::Key;

// Both tests call pure lookups with constants and open no window: key_named turns one SDL key code
// into a Key, and modifiers_of turns a KMOD bit mask into separate flags.
TEST(WindowKeys, SdlKeyCodesNameThePcKeys) {
  struct Case {
    SDL_Keycode sdl;
    Key key;
  };
  // Keypad keys keep names of their own, so SDLK_KP_0 gives keypad_0, while the main row's SDLK_1,
  // space and Shift all fall to Key::other.
  constexpr Case kCases[] = {
      {SDLK_a, Key::a},           {SDLK_z, Key::z},
      {SDLK_RETURN, Key::enter},  {SDLK_KP_ENTER, Key::keypad_enter},
      {SDLK_F1, Key::f1},         {SDLK_F11, Key::f11},
      {SDLK_F12, Key::f12},       {SDLK_LEFT, Key::left},
      {SDLK_DELETE, Key::del},    {SDLK_PAUSE, Key::pause},
      {SDLK_CANCEL, Key::cancel}, {SDLK_SCROLLLOCK, Key::scroll_lock},
      {SDLK_KP_0, Key::keypad_0}, {SDLK_KP_5, Key::keypad_5},
      {SDLK_KP_9, Key::keypad_9}, {SDLK_KP_PERIOD, Key::keypad_period},
      {SDLK_1, Key::other},       {SDLK_SPACE, Key::other},
      {SDLK_LSHIFT, Key::other},
  };
  for (const auto& c : kCases) EXPECT_EQ(key_named(c.sdl), c.key) << SDL_GetKeyName(c.sdl);
}

TEST(WindowKeys, SdlModifiersNameTheHeldKeys) {
  // Left and right Ctrl are separate bits in SDL's mask, so each has to set the flag by itself.
  EXPECT_TRUE(modifiers_of(KMOD_LCTRL).ctrl);
  EXPECT_TRUE(modifiers_of(KMOD_RCTRL).ctrl);
  EXPECT_TRUE(modifiers_of(KMOD_RALT).alt);
  EXPECT_TRUE(modifiers_of(KMOD_MODE).alt_graph);
  EXPECT_TRUE(modifiers_of(KMOD_NUM).num_lock);
  const auto none = modifiers_of(KMOD_NONE);
  EXPECT_FALSE(none.ctrl || none.alt || none.alt_graph || none.num_lock);
  // A mask that is not zero can still leave all four flags clear: Shift and Caps Lock must not
  // leak into them.
  const auto shift = modifiers_of(KMOD_LSHIFT | KMOD_CAPS);
  EXPECT_FALSE(shift.ctrl || shift.alt || shift.alt_graph || shift.num_lock);
}

}  // namespace
}  // namespace slope::platform::sdl
