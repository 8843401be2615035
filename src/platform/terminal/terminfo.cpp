// SPDX-License-Identifier: MIT
#include "terminfo.hpp"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>

#include "parameter_string.hpp"
#include "system/character_set.hpp"

namespace slope::platform::terminal {

namespace {

// Ties one of our glyphs to the letter that indexes curses' alternate character map;
// read_strings() looks each pair up there.
struct LineCharName {
  LineGlyph glyph;
  char vt100;
};
// The VT100 alternate-set letter curses uses for each line-drawing glyph.
constexpr LineCharName kLineChars[] = {
    {LineGlyph::vertical, 'x'},    {LineGlyph::horizontal, 'q'},    {LineGlyph::upper_left, 'l'},
    {LineGlyph::upper_right, 'k'}, {LineGlyph::lower_left, 'm'},    {LineGlyph::lower_right, 'j'},
    {LineGlyph::tee_left, 't'},    {LineGlyph::tee_right, 'u'},     {LineGlyph::tee_up, 'v'},
    {LineGlyph::tee_down, 'w'},    {LineGlyph::cross, 'n'},         {LineGlyph::block, '0'},
    {LineGlyph::checker, 'a'},     {LineGlyph::board, 'h'},         {LineGlyph::bullet, '~'},
    {LineGlyph::diamond, '`'},     {LineGlyph::degree, 'f'},        {LineGlyph::plus_minus, 'g'},
    {LineGlyph::less_equal, 'y'},  {LineGlyph::greater_equal, 'z'}, {LineGlyph::pi, '{'},
    {LineGlyph::arrow_up, '-'},    {LineGlyph::arrow_down, '.'},    {LineGlyph::arrow_left, ','},
    {LineGlyph::arrow_right, '+'}, {LineGlyph::scan_line_1, 'o'},   {LineGlyph::scan_line_9, 's'},
};

}  // namespace

TerminalStrings read_strings() {
  TerminalStrings strings;
  TerminalCaps& caps = strings.caps;
  // tigetnum answers -1 or -2 when there is no such number; clamped to 0, the colour tests below
  // simply fail.
  caps.colours = std::max(0, tigetnum(const_cast<char*>("colors")));
  caps.utf8 = system::characters_are_utf8();
  // True where writing the last column does not at once move the cursor to the next line: the
  // terminal holds the wrap back (xenl), or does not wrap by itself (no am).
  caps.deferred_wrap =
      tigetflag(const_cast<char*>("xenl")) > 0 || tigetflag(const_cast<char*>("am")) <= 0;
  caps.clear_attributes = capability("sgr0");
  caps.bold = capability("bold");
  caps.blink = capability("blink");
  caps.hide_cursor = capability("civis");
  caps.show_cursor = capability("cnorm");
  caps.alternate_set_on = capability("smacs");
  caps.alternate_set_off = capability("rmacs");
  const std::string cup = capability("cup");
  // Of the strings read here only cup is required; one that is absent elsewhere stays empty or
  // leaves its function unset.
  if (cup.empty()) throw std::runtime_error("the terminal cannot move its cursor");
  // The frame writer makes every move of the screen once, for each size of terminal.
  if (const auto parsed = ParameterString::parse(cup)) {
    caps.move_to = [parsed = *parsed](int row, int column) { return parsed.format(row, column); };
  } else {
    // The lambda holds its own copy of the string, so it stays usable after the terminfo entry is
    // freed. tiparm's result lies in a buffer the next call reuses, hence the copy made at once; a
    // delay computed from a parameter can only be stripped after expansion.
    caps.move_to = [cup](int row, int column) {
      return without_padding(tiparm(cup.c_str(), row, column));
    };
  }
  if (const std::string cuf = capability("cuf"); !cuf.empty()) {
    if (const auto parsed = ParameterString::parse(cuf)) {
      caps.move_right = [parsed = *parsed](int n) { return parsed.format(n); };
    } else {
      caps.move_right = [cuf](int n) { return without_padding(tiparm(cuf.c_str(), n)); };
    }
  }
  if (const std::string fg = capability("setaf"); !fg.empty() && caps.colours >= 8) {
    caps.foreground_to = [fg](int c) { return without_padding(tiparm(fg.c_str(), c)); };
  }
  if (const std::string bg = capability("setab"); !bg.empty() && caps.colours >= 8) {
    caps.background_to = [bg](int c) { return without_padding(tiparm(bg.c_str(), c)); };
  }
  for (const auto& [glyph, vt100] : kLineChars) {
    // The map is filled when curses starts a screen; with only a terminfo entry loaded its entries
    // are 0.
    const chtype ch = NCURSES_ACS(vt100);
    auto& line = caps.line_chars[static_cast<std::size_t>(glyph)];
    line.byte = static_cast<char>(ch & A_CHARTEXT);
    line.alternate = (ch & A_ALTCHARSET) != 0 && !caps.alternate_set_on.empty();
    if (line.byte == 0) line = {};  // no screen has mapped the set: plain ASCII stand-ins
  }
  strings.enter = capability("smcup") + capability("smkx") + caps.hide_cursor;
  // Undoes `enter` backwards: the cursor, then the keypad mode, and the alternate screen last.
  strings.leave = caps.clear_attributes + capability("op") + caps.show_cursor + capability("rmkx") +
                  capability("rmcup");
  return strings;
}

std::string capability(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  // Null means the terminal lacks the string, and -1 that the name is no string capability.
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return without_padding(s);
}

std::string without_padding(std::string_view capability) {
  std::string out;
  out.reserve(capability.size());
  for (std::size_t i = 0; i < capability.size(); ++i) {
    if (capability.compare(i, 2, "$<") == 0) {
      // $< digits, a decimal point, * (by lines affected) or / (mandatory), then >.
      std::size_t j = i + 2;
      while (j < capability.size() &&
             (std::isdigit(static_cast<unsigned char>(capability[j])) || capability[j] == '.' ||
              capability[j] == '*' || capability[j] == '/'))
        ++j;
      // In "ab$<5*>c", j goes from 4 to 6, the '>', and the loop resumes at 7, giving "abc".
      // Without a closing '>' the text is kept as it stands.
      if (j < capability.size() && capability[j] == '>') {
        i = j;
        continue;
      }
    }
    out += capability[i];
  }
  return out;
}

// Loads the entry for `type` beside whatever curses has current, reads it, and makes the earlier
// terminal current again.
TerminalStrings terminal_strings(const char* type) {
  TERMINAL* const previous = cur_term;
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int error = 0;
  // Given somewhere to put the error, setupterm returns a failure instead of printing a message
  // and exiting.
  const int loaded = setupterm(type, null_fd, &error);
  if (null_fd >= 0) ::close(null_fd);
  if (loaded != OK) {
    // A failed load may or may not have replaced cur_term; without the test, the earlier terminal
    // itself could be freed.
    if (cur_term != previous) del_curterm(set_curterm(previous));
    throw std::runtime_error("unknown terminal type; set TERM");
  }
  UndoStack undo;
  // set_curterm returns the terminal it replaces, so this frees the one loaded here. It is pushed
  // before read_strings(), which can throw.
  undo.push([previous] { del_curterm(set_curterm(previous)); });
  return read_strings();
}

}  // namespace slope::platform::terminal
