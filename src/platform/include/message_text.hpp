// SPDX-License-Identifier: MIT
#pragma once
// What a message may quote of a file's contents, a user's argument or a path, made safe for the
// terminal it is printed on: nothing in it can move the cursor, switch screens or set a title.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace slope::platform {

// A quoted text keeps this many bytes at most; a longer one is cut, and "..." says so.
inline constexpr std::size_t kQuotedMostBytes = 60;

// `text` with every byte a terminal could act on written out as \xNN: the C0 and C1 controls,
// DEL, and any byte that is not part of a UTF-8 character. Other UTF-8 text stays as it is.
std::string printable(std::string_view text);

// `text` between two `quote` characters, printable and cut to kQuotedMostBytes.
std::string in_quotes(std::string_view text, char quote = '\'');

// "slope: " and the message, printable, and a line end, on `to`.
void print_message(std::FILE* to, std::string_view message);

}  // namespace slope::platform
