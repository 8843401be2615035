// SPDX-License-Identifier: MIT
#pragma once
// The signals while the terminal is taken. An ending signal (system/ending_signals.hpp) asks the
// run to end, as Q ends it, and wakes the key wait; a second changes nothing, and only a run still
// stuck after a grace is ended for it. Every other signal whose default ends the program gives
// the terminal back first and then ends it. Ctrl-Z gives the terminal back, stops, and counts the
// time it was stopped. A crash (std::terminate) gives it back too. One terminal at a time.

#include <signal.h>
#include <termios.h>

#include <string>

#include "devices.hpp"

namespace slope::platform::terminal {

// While it is held, a game that is no longer in the foreground (stopped, then continued in the
// background by `kill %1` or a closed window) may still write to the terminal and set its modes:
// SIGTTOU and SIGTTIN, blocked, make those calls go through instead of stopping the game for good.
class BackgroundSafe final {
 public:
  BackgroundSafe() noexcept;
  // Only these two are let go: what was held meanwhile (the ending signals) stays held.
  ~BackgroundSafe();
  BackgroundSafe(const BackgroundSafe&) = delete;
  BackgroundSafe& operator=(const BackgroundSafe&) = delete;

 private:
  sigset_t blocked_{};
};

// The handlers, installed while it lives. What they know and tell is the process's, since a
// signal may come at any moment: the functions below reach it whether or not the handlers are in.
class TerminalSignals final {
 public:
  // Installs the handlers (ours go in first: curses then leaves those signals alone), ignores
  // SIGPIPE so that a terminal gone away fails the write instead of ending the program
  // unannounced, and lets the ending signals through, held or not until now. An ending signal
  // writes a byte to `wake_fd`. The handlers give the terminal `fd` back in `shell_modes`.
  // While it lives and the terminal is not given back, what anything writes on a standard error
  // that is a terminal (a library's complaint: ALSA's, PulseAudio's) goes to a file in memory
  // instead of over the game's screen, and is written out once the terminal is given back.
  TerminalSignals(int fd, const termios& shell_modes, int wake_fd);
  // Disarms, writes out what standard error was given, holds the ending signals again if they
  // were held, and puts the handlers back.
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // From arm() to disarm() the handlers give the terminal back: the way out written (see
  // set_leave()), then the shell's modes, then what standard error was given meanwhile. A handler
  // that does so disarms them; arm() again once the terminal is ours again, which holds standard
  // error again too.
  static void arm();
  static void disarm();
  // What is written to give the terminal back; armed as it was.
  static void set_leave(const std::string& leave);

  // The ending signal that came since the handlers went in, or 0.
  static int end_signal();
  // A stop gave the terminal back, and the program has been continued since.
  static bool resumed();
  static void clear_resumed();
  // The time spent stopped since it was last taken.
  static MonoTime take_time_stopped();
  // The start-up query is out on the terminal whose input is `input_fd`, and its answer is
  // awaited; or it came. While it is awaited, giving the terminal back (here or in a handler)
  // first waits a moment for it and reads it, so that it is not typed into the shell.
  static void await_answer(int input_fd);
  static void answer_came();
  static void take_answer_before_leaving();
  // Once curses has put in its SIGWINCH handler: each resize is noted, then handed to curses.
  static void watch_resizes();
  static void stop_watching_resizes();
  // A resize came since this was last asked (always, when resizes are not watched).
  static bool take_resized();
  // Once the terminal is taken: each time bytes come on the terminal whose input is `input_fd`, a
  // signal tells of it, so that a look for keys needs no system call while none come. False
  // where the terminal cannot tell; input is then never known to be absent.
  static bool watch_input(int input_fd);
  static void stop_watching_input();
  // Bytes may have come since this was last asked (always, when input is not watched).
  static bool take_input();
};

}  // namespace slope::platform::terminal
