// SPDX-License-Identifier: MIT
#include "system/character_set.hpp"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>

namespace slope::platform::system {

// Works out whether text is UTF-8, first from the locale named in the environment and then from
// the C library. An empty variable counts as unset, so the next one is tried. A UTF-8 name settles
// the answer without setlocale; for other names take_character_set must run before
// characters_are_utf8, since a program starts in the "C" locale.
std::string_view character_locale_name() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

bool names_utf8(std::string_view locale_name) {
  const std::size_t dot = locale_name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = locale_name.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  // As the C library compares codesets: letters in either case, digits, nothing else.
  std::string_view want = "utf8";
  for (const char c : codeset) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) continue;
    const char lower = letter ? static_cast<char>(c | 0x20) : c;
    // "UTF-8" passes as utf8; "utf88" fails here with nothing left to match, "utf" at the return
    // with 8 left.
    if (want.empty() || want.front() != lower) return false;
    want.remove_prefix(1);
  }
  return want.empty();
}

void take_character_set() {
  if (!names_utf8(character_locale_name())) std::setlocale(LC_CTYPE, "");
}

bool characters_are_utf8() {
  if (names_utf8(character_locale_name())) return true;
  const std::string_view codeset = nl_langinfo(CODESET);
  return codeset == "UTF-8" || codeset == "utf8";
}

}  // namespace slope::platform::system
