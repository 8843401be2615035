// SPDX-License-Identifier: MIT
#pragma once
// What the terminal's terminfo entry says, as curses has loaded it.

#include <string>

#include "terminal/terminal_screen.hpp"

namespace slope::platform::terminal {

// A string capability without its padding; "" when the terminal has none.
std::string capability(const char* name);

// The terminal curses has loaded, as the frame writer needs it, and the sequences that take the
// terminal and give it back. Throws std::runtime_error when it cannot move its cursor.
TerminalStrings read_strings();

}  // namespace slope::platform::terminal
