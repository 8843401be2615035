// SPDX-License-Identifier: MIT
#include "terminal_hold.hpp"

#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "system/leak_check.hpp"
#include "terminal_signals.hpp"
#include "terminfo.hpp"

// A newterm() that refuses the terminal's type keeps the screen it had begun to make: curses
// cannot free it, and the program ends at once with its message. A build that checks for leaks
// is told so, rather than reporting the library's leak as the program's.
#if SLOPE_LEAK_CHECK
extern "C" const char* __lsan_default_suppressions() {
  return "leak:new_prescr\n";
}
// The message says what went wrong, with no list of the suppressions after it.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif

namespace slope::platform::terminal {

namespace {

constexpr int kEscapeDelayMs = 25;
// Synchronized output's state, then the device attributes, which every terminal answers.
constexpr std::string_view kStartQuery = "\x1b[?2026$p\x1b[c";

// Taking the terminal needs a few descriptors at once (its terminfo entry; the wake pipe; curses'
// streams; the terminal again, for the signal of its input; standard error and the file it is
// held in): where the limit leaves fewer free, the steps would fail each in its own way.
constexpr int kDescriptorsNeeded = 8;

void check_free_descriptors(int fd_in_use) {
  std::array<int, kDescriptorsNeeded> probe{};
  probe.fill(-1);
  int error = 0;
  for (int& fd : probe) {
    fd = fcntl(fd_in_use, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      error = errno;
      break;
    }
  }
  for (const int fd : probe) {
    if (fd >= 0) ::close(fd);
  }
  if (error != EMFILE && error != ENFILE) return;
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  throw std::runtime_error("ulimit -n " + std::to_string(limit.rlim_cur) +
                           " leaves too few file descriptors to take the terminal");
}

// Points a stream at /dev/null, so that what it holds and what is written to it from now on go
// nowhere.
void silence(FILE* stream) {
  if (stream == nullptr) return;
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, fileno(stream));
    ::close(null_fd);
  }
  fflush(stream);
}

// Terminals that take a title by OSC 2 (xterm's sequence), named by the start of TERM.
constexpr std::array<std::string_view, 11> kTitledTerminals = {
    "xterm", "tmux", "screen", "rxvt",    "alacritty", "kitty",
    "foot",  "st-",  "vte",    "konsole", "gnome"};

bool takes_title() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  const std::string_view t(term);
  return std::any_of(kTitledTerminals.begin(), kTitledTerminals.end(),
                     [t](std::string_view name) { return t.starts_with(name); });
}

// xterm's title stack: the terminal's own title is pushed before ours and popped after.
constexpr std::string_view kPushTitle = "\x1b[22;2t";
constexpr std::string_view kPopTitle = "\x1b[23;2t";

}  // namespace

void UndoStack::unwind() noexcept {
  while (!steps_.empty()) {
    const std::function<void()> step = std::move(steps_.back());
    steps_.pop_back();
    try {
      step();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the other steps still run
    }
  }
}

TerminalHold::TerminalHold(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd) {
  take_terminal();
}

TerminalHold::~TerminalHold() = default;

void TerminalHold::take_terminal() {
  // Each step pushes its undoing once it has succeeded; a step that throws leaves undo_ to give
  // back what the steps before it took, here or in the destructor of a half-made screen.
  check_free_descriptors(output_fd_);
  const termios shell_modes = take_modes();
  const int wake_write = make_wake_pipe();
  install_signals(shell_modes, wake_write);
  start_curses();
  set_modes_and_ask();
  learn_the_terminal();
}

// The shell's modes, put back last of all.
termios TerminalHold::take_modes() {
  // The size is the terminal's own, as the kernel tells it: LINES and COLUMNS left in the
  // environment by a shell of another size would garble the screen. They go, rather than being
  // switched off with use_env(): curses then stops following a resize.
  unsetenv("LINES");
  unsetenv("COLUMNS");
  termios shell_modes{};
  if (tcgetattr(output_fd_, &shell_modes) != 0) {
    throw std::runtime_error("needs a terminal of at least 80x24");
  }
  // TCSAFLUSH: an answer to our query still unread is not handed to the shell as typing.
  undo_.push([this, shell_modes] {
    if (!handed_back_) tcsetattr(output_fd_, TCSAFLUSH, &shell_modes);
  });

  return shell_modes;
}

// The pipe a signal's handler wakes a wait with: its write end.
int TerminalHold::make_wake_pipe() {
  std::array<int, 2> wake{-1, -1};
  if (pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  undo_.push([wake] {
    ::close(wake[0]);
    ::close(wake[1]);
  });
  wake_fd_ = wake[0];
  return wake[1];
}

void TerminalHold::install_signals(const termios& shell_modes, int wake_write) {
  signals_ = std::make_unique<TerminalSignals>(output_fd_, shell_modes, wake_write);
  undo_.push([this] { signals_.reset(); });
  // From here a fatal signal gives back at least the modes; the sequences follow once known.
  TerminalSignals::arm();
  undo_.push([] { TerminalSignals::disarm(); });
}

// Curses on the terminal, once its type is known to show the game.
void TerminalHold::start_curses() {
  FILE* const in = fdopen(dup(input_fd_), "r");
  FILE* const out = fdopen(dup(output_fd_), "w");
  undo_.push([in, out] {
    if (out != nullptr) fclose(out);
    if (in != nullptr) fclose(in);
  });
  if (in == nullptr || out == nullptr) throw std::runtime_error("cannot open the terminal");
  // The type is checked before anything on the terminal changes: curses writes nothing until it
  // is told to, and what it holds for a terminal refused goes nowhere.
  SCREEN* const screen = newterm(nullptr, out, in);
  if (screen == nullptr) throw std::runtime_error("unknown terminal type; set TERM");
  undo_.push([this, screen, out] {
    set_term(screen);
    // curses cannot know that a stop gave the terminal back: what it would write to leave goes
    // nowhere, and the modes it would set are the shell's already.
    if (handed_back_ || refused_) silence(out);
    // Still raw and silent: an answer read now is neither echoed nor typed into the shell.
    if (!handed_back_) TerminalSignals::take_answer_before_leaving();
    if (isendwin() == FALSE) endwin();
    delscreen(screen);
  });
  set_term(screen);
  if (capability("cup").empty()) {
    refused_ = true;
    throw std::runtime_error("the terminal cannot move its cursor");
  }
}

// Raw, silent keys, and the question of synchronized output sent.
void TerminalHold::set_modes_and_ask() {
  TerminalSignals::watch_resizes();
  undo_.push([] { TerminalSignals::stop_watching_resizes(); });
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  // Raw and silent before the question goes out, so that the answer is not echoed. Nothing
  // waits for it: it is taken out of the keys whenever it comes.
  TerminalSignals::await_answer(input_fd_);
  write_all(std::string(kStartQuery));
  refresh();  // curses clears the screen once; every frame after is ours
}

// What the frame writer needs of the terminal, the sequences that take it and give it back, and
// whether it takes a title.
void TerminalHold::learn_the_terminal() {
  TerminalStrings strings = read_strings();  // the line-drawing set is known now
  enter_sequence_ = strings.enter;
  // The cursor is hidden by the first frame, whose write it joins: a write of its own would wake
  // the terminal once more before the first screen.

  leave_sequence_ = strings.leave;
  TerminalSignals::set_leave(leave_sequence_);
  undo_.push(
      [this, reset = strings.caps.clear_attributes + capability("op") + strings.caps.show_cursor] {
        TerminalSignals::disarm();
        write_all(reset);
      });
  caps_ = std::move(strings.caps);
  has_title_ = takes_title();
  undo_.push([this] {
    if (!title_shown_.empty()) write_all(std::string(kPopTitle));
    title_shown_.clear();
  });
}

void TerminalHold::finish_taking() {
  taken_ = true;
  // Curses' table of the function keys takes longer to make than the rest of the set-up: until
  // the first frame is up, a function key typed reads as its bytes. Curses sends the keypad's
  // mode now, once.
  keypad(stdscr, TRUE);
  if (TerminalSignals::watch_input(input_fd_)) {
    undo_.push([] { TerminalSignals::stop_watching_input(); });
  }
}

void TerminalHold::give_back() {
  const BackgroundSafe background_safe;
  if (TerminalSignals::resumed() && !undo_.empty()) {
    // Stopped, then ended before it was continued in the foreground: the stop gave the terminal
    // back already, and writing the way out again would scribble over the shell's screen.
    handed_back_ = true;
    gone_ = true;
  }
  undo_.unwind();
}

void TerminalHold::write_all(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && !gone_) {
    const ssize_t n = ::write(output_fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{output_fd_, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) {
      gone_ = true;  // the terminal has gone; the run ends at the next read of the keys
      return;
    }
    ++writes_;
    bytes_ += static_cast<std::uint64_t>(n);
    done += static_cast<std::size_t>(n);
  }
}

void TerminalHold::set_title(const std::string& wanted) {
  if (!has_title_ || wanted == title_shown_) return;
  std::string out;
  if (title_shown_.empty()) out += kPushTitle;
  if (wanted.empty()) {
    out += kPopTitle;
  } else {
    out += "\x1b]2;" + wanted + "\a";
  }
  title_shown_ = wanted;
  write_all(out);
  // A crash or a stop gives the terminal its own title back too.
  TerminalSignals::set_leave(title_shown_.empty() ? leave_sequence_
                                                  : leave_sequence_ + std::string(kPopTitle));
}

void TerminalHold::suspend() {
  // The handler gives the terminal back, stops, and marks the return for resume().
  kill(getpid(), SIGTSTP);
}

bool TerminalHold::take_again() {
  if (!TerminalSignals::resumed() || TerminalSignals::end_signal() != 0) return false;
  TerminalSignals::clear_resumed();
  // The stop gave the title back: the next frame sets it again if it is still wanted.
  if (!title_shown_.empty()) {
    title_shown_.clear();
    TerminalSignals::set_leave(leave_sequence_);
  }
  reset_prog_mode();
  write_all(enter_sequence_);
  TerminalSignals::arm();
  return true;
}

}  // namespace slope::platform::terminal
