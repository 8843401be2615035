// SPDX-License-Identifier: MIT
#pragma once
// The character set the terminal shows and types in, as the locale the environment names for
// characters tells it: UTF-8, read and written by the game itself, or another, which the C
// library's locale reads. The name alone tells UTF-8: setting the C library's locale for it costs
// a start tens of microseconds of files found and read, and the game has no use for the rest.

#include <string_view>

namespace slope::platform::system {

// The locale the environment names for characters: LC_ALL, else LC_CTYPE, else LANG, the first
// that is set and not empty, as the C library reads them; "" when none is.
std::string_view character_locale_name();

// Whether a locale's name says its characters are UTF-8: its codeset, after the '.', is
// "UTF-8" in any of the spellings the C library takes ("C.UTF-8", "en_GB.utf8", "de_DE.UTF8@euro").
bool names_utf8(std::string_view locale_name);

// Makes the C library's locale for characters the environment's, unless it is UTF-8, which the
// game reads itself. Called once, at the start, before any other thread.
void take_character_set();

// Whether the terminal's characters are UTF-8: the environment names UTF-8, or the C library's
// locale is in it.
bool characters_are_utf8();

}  // namespace slope::platform::system
