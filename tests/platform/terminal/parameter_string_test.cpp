// SPDX-License-Identifier: MIT
#include "parameter_string.hpp"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

namespace slope::platform::terminal {
namespace {

// What the terminal library makes of a capability.
std::string tiparm_of(const std::string& capability, int first, int second) {
  // The result points into storage the library owns and may reuse on its next call, so it is
  // copied out at once. A null becomes "(none)", since a std::string cannot be built from it.
  const char* made = tiparm(capability.c_str(), first, second);
  return made == nullptr ? std::string("(none)") : std::string(made);
}

// Row first, column second, counted from 0. The pairs cross changes in digit count: with %i, which
// adds one to both, {9, 99} prints as 10 and 100, and {0, 0} as 1 and 1.
constexpr std::pair<int, int> kPlaces[] = {{0, 0}, {12, 34}, {9, 99}, {24, 79}, {99, 199}};

TEST(ParameterString, TakesWhatCursorMovesUseAndLeavesTheRestToTheLibrary) {
  struct Case {
    const char* capability;
    bool parsed;
  };
  const Case cases[] = {
      {"\x1b[%i%p1%d;%p2%dH", true},           // xterm, vt100
      {"\x1b&a%p2%dc%p1%dY", true},            // hp: the column first
      {"\x1b[%p1%dC", true},                   // cuf
      {"\x1b=%p1%' '%+%c%p2%' '%+%c", false},  // adm3a: characters, arithmetic
      {"\x1b[%i%p1%02d;%p2%02dH", false},      // padded numbers
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%d%;m", false},
      {"100%% %p1%d", true},
      {"%d", false},  // prints a parameter never pushed
      {"ends in %", false},
  };
  for (const Case& c : cases) {
    const auto parsed = ParameterString::parse(c.capability);
    ASSERT_EQ(parsed.has_value(), c.parsed) << c.capability;
    if (!parsed) continue;
    for (const auto& [row, column] : kPlaces) {
      // A capability with one parameter, such as cuf, prints the first number, here the row, and
      // ignores the second.
      EXPECT_EQ(parsed->format(row, column), tiparm_of(c.capability, row, column)) << c.capability;
    }
  }
}

// Every terminal type on this machine: wherever the cursor move or the move right is taken, it
// gives the bytes the terminal library gives.
TEST(ParameterString, AgreesWithTheLibraryOnEveryTerminalType) {
  std::set<std::string> types;
  for (const char* root : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    // With an error code to fill, a root that does not exist gives an empty walk instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
      if (entry.is_regular_file()) types.insert(entry.path().filename().string());
    }
  }
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null_fd, 0);
  TERMINAL* const before = cur_term;
  std::set<std::string> seen;
  int parsed_count = 0;
  for (const std::string& type : types) {
    int error = 0;
    // Given somewhere to put the error, setupterm returns on failure; with a null pointer it would
    // print a message and exit the test program.
    const bool loaded = setupterm(type.c_str(), null_fd, &error) == OK;
    // A type refused may still leave its half-read entry loaded.
    if (!loaded) {
      // set_curterm returns the entry it replaces, which is the one to free. The check keeps
      // `before` itself from being freed.
      if (cur_term != before) del_curterm(set_curterm(before));
      continue;
    }
    for (const char* name : {"cup", "cuf", "hpa"}) {
      const char* value = tigetstr(const_cast<char*>(name));
      // tigetstr gives null for an absent capability and -1 for a name that is not a string
      // capability.
      if (value == nullptr || value == reinterpret_cast<const char*>(-1)) continue;
      const std::string capability = value;
      // Inserted before parsing, so `seen` also counts the strings that parse refuses.
      if (!seen.insert(capability).second) continue;
      const auto parsed = ParameterString::parse(capability);
      if (!parsed) continue;
      ++parsed_count;
      for (const auto& [row, column] : kPlaces) {
        EXPECT_EQ(parsed->format(row, column), tiparm_of(capability, row, column))
            << type << " " << name;
      }
    }
    del_curterm(set_curterm(before));
  }
  ::close(null_fd);
  EXPECT_GT(types.size(), 1000U) << "few terminal types; is ncurses-term installed?";
  // Without these floors, a machine with few entries would pass having compared almost nothing.
  EXPECT_GT(parsed_count, 50) << "few kinds of move taken";
  std::printf("%zu terminal types, %zu kinds of move, %d of them taken\n", types.size(),
              seen.size(), parsed_count);
}

}  // namespace
}  // namespace slope::platform::terminal
