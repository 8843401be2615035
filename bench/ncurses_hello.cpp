// SPDX-License-Identifier: MIT
// The least a terminal program on ncurses does: take the terminal in the user's locale, show
// "hello", wait for a key, give the terminal back. Its start-up and its peak memory are the
// floor the terminal game's are set against.
// Usage: ncurses_hello

#include <curses.h>

#include <clocale>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  printw("hello");
  refresh();
  getch();
  endwin();
  return 0;
}
