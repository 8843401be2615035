// SPDX-License-Identifier: MIT
#pragma once
// The terminal taken over and given back: raw keys, the alternate screen, the cursor hidden, the
// signals, the terminal's title. Each step of taking it is undone, last first, on every way out:
// a failed step of the set-up, give_back(), the destructor. A stop (Ctrl-Z) gives it back and a
// return takes it again.

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "terminal/terminal_screen.hpp"

namespace slope::platform::terminal {

class TerminalHold final {
 public:
  // Takes the terminal on `input_fd` and `output_fd`, and asks it whether it has synchronized
  // output. Throws std::runtime_error, with the terminal as it was, when the terminal type is
  // unknown or cannot move its cursor.
  TerminalHold(int input_fd, int output_fd);
  ~TerminalHold();
  TerminalHold(const TerminalHold&) = delete;
  TerminalHold& operator=(const TerminalHold&) = delete;

  // Gives the terminal back. Idempotent.
  void give_back();
  // Taken and not yet given back.
  bool holds() const { return !undo_.empty(); }
  // The terminal hung up or failed: nothing more comes or goes.
  bool gone() const { return gone_; }
  void lose() { gone_ = true; }

  // What the frame writer needs of the terminal, once: its capabilities.
  TerminalCaps take_caps() { return std::move(caps_); }
  // Writes all of `bytes`, or loses the terminal.
  void write_all(std::string_view bytes);
  // Once the first frame is up: what is left of taking the terminal. Then taken() says yes.
  void finish_taking();
  bool taken() const { return taken_; }
  // Stops the program (Ctrl-Z): the signal's handler gives the terminal back.
  void suspend();
  // After a return from a stop, unless the run is ending: takes the terminal again, and says so
  // (the whole screen must then be drawn again).
  bool take_again();
  // The title the terminal shows: `wanted`, or its own once `wanted` is "".
  void set_title(const std::string& wanted);
  bool has_title() const { return has_title_; }

  int input_fd() const { return input_fd_; }
  int output_fd() const { return output_fd_; }
  int wake_fd() const { return wake_fd_; }
  std::uint64_t writes() const { return writes_; }
  std::uint64_t bytes() const { return bytes_; }

 private:
  // The steps of taking the terminal, in their order.
  void take_terminal();
  termios take_modes();
  int make_wake_pipe();
  void install_signals(const termios& shell_modes, int wake_write);
  void start_curses();
  void set_modes_and_ask();
  void learn_the_terminal();

  int input_fd_ = 0;
  int output_fd_ = 1;
  int wake_fd_ = -1;                          // the read end of the pipe a signal handler writes to
  std::unique_ptr<TerminalSignals> signals_;  // installed while the terminal is taken
  TerminalCaps caps_;
  std::string enter_sequence_;  // what takes the terminal again after a suspension
  std::string leave_sequence_;  // what gives it back
  std::uint64_t writes_ = 0;    // write() calls made to the terminal
  std::uint64_t bytes_ = 0;
  bool has_title_ = false;    // the terminal takes a title (OSC 2, or terminfo's status line)
  std::string title_shown_;   // the title we set, "" while the terminal's own is up
  bool gone_ = false;         // the terminal hung up or failed: nothing more comes or goes
  bool handed_back_ = false;  // a stop gave the terminal back and the shell has it: leave it be
  bool refused_ = false;      // its type cannot show the game: curses' set-up goes nowhere
  bool taken_ = false;        // the first frame is up, and the terminal wholly taken
  UndoStack undo_;            // last, so that it unwinds before the members its steps use go
};

}  // namespace slope::platform::terminal
