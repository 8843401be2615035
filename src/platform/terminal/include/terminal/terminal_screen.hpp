// SPDX-License-Identifier: MIT
#pragma once
// The terminal the program was started from, through ncurses: it shows the screen and delivers
// the keys. One object owns the terminal from construction to give_back(): raw keys, the alternate
// screen, the cursor hidden. It is three jobs, each in a class of its own beside it: the taking
// and giving back (terminal_hold), the display (terminal_display) and the keys (terminal_keys).
// Each step of taking it is undone, last first, on every way out: a failed step of the set-up,
// give_back(), the destructor. An ending signal (system/ending_signals.hpp) or a terminal that goes
// away asks the run to end through end_requested(); any other signal whose default ends the
// program, a crash and std::terminate give the terminal back before the program ends.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices.hpp"
#include "terminal/frame_writer.hpp"

namespace slope::platform::terminal {

class TerminalSignals;
class TerminalHold;
class TerminalDisplay;
class TerminalKeys;

struct TerminalCounts {
  std::uint64_t writes = 0;  // write() calls made to the terminal for frames
  std::uint64_t bytes = 0;
  std::uint64_t input_looks = 0;  // system calls made to look for keys
};

// Steps to undo, run last first by unwind() or the destructor. A step that throws is skipped.
class UndoStack final {
 public:
  UndoStack() = default;
  ~UndoStack() { unwind(); }
  UndoStack(const UndoStack&) = delete;
  UndoStack& operator=(const UndoStack&) = delete;

  void push(std::function<void()> undo) { steps_.push_back(std::move(undo)); }
  void unwind() noexcept;
  bool empty() const { return steps_.empty(); }

 private:
  std::vector<std::function<void()>> steps_;
};

class TerminalScreen final : public Display, public Keyboard {
 public:
  // Takes the terminal on `input_fd` and `output_fd` (both must be terminals). Throws
  // std::runtime_error, with the terminal as it was, when the terminal type is unknown or cannot
  // move its cursor. Asks the terminal whether it has synchronized output, without waiting: an
  // answer switches it on whenever it comes.
  explicit TerminalScreen(int input_fd = 0, int output_fd = 1);
  ~TerminalScreen() override;
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Shows `image` with one write of what changed; nothing when nothing did. A terminal too small
  // shows a notice of the size needed instead, and the screen again once it is large enough.
  void present(const ScreenImage& image) override;
  // Gives the terminal back: its own screen, cooked mode, the cursor shown, its colours reset,
  // the signals as they were. Idempotent.
  void give_back() override;

  // Keys typed so far; a resize or a return from Ctrl-Z is handled here and redrawn by the next
  // present(). Ctrl-C is the break key; Ctrl-Z suspends the program. The terminal's answers to
  // our queries are never keys.
  std::optional<KeyEvent> next_key() override;
  // Blocks in poll() until input arrives, a signal comes, the terminal goes away or the steady
  // clock reaches `deadline`.
  void wait_for_key(MonoTime deadline) override;
  // 128 + the signal once SIGTERM, SIGHUP or SIGINT came; 129 once the terminal went away (a
  // hang-up, an error or the end of its input, a write that failed).
  std::optional<int> end_requested() override;
  // Whether the terminal is large enough for the screen (else it shows the size notice).
  bool shows_screen() override;
  // In the frame's bottom row on a terminal of at least 82 x 27; else the hint or the notice goes
  // in the terminal's title, where the terminal has one, and the title is given back once it goes.
  void show_margin(const Margin& margin) override;
  // The time the program spent stopped by Ctrl-Z (or SIGTSTP) since the last call.
  MonoTime take_time_stopped() override;

  // Called once the first frame is on the terminal: what is not needed to show it is done then.
  void when_first_frame_shown(std::function<void()> then);

  TerminalCounts counts() const;
  const TerminalCaps& caps() const;

 private:
  // Three jobs, each of its own: taking the terminal and giving it back, the display, the keys.
  std::unique_ptr<TerminalHold> hold_;
  std::unique_ptr<TerminalDisplay> display_;
  std::unique_ptr<TerminalKeys> keys_;
};

// Terminfo's padding, $<5> or $<2*/>, taken out of a capability: the delays were for terminals
// of the past, and a terminal of today would show them as text.
std::string without_padding(std::string_view capability);

// What the frame writer is told of a terminal type, read from its terminfo entry, and the
// sequences that take the terminal and give it back; for tests and tools, without a terminal.
// Throws std::runtime_error when the type is unknown or cannot move its cursor.
struct TerminalStrings {
  TerminalCaps caps;
  std::string enter;
  std::string leave;
};
TerminalStrings terminal_strings(const char* type);

}  // namespace slope::platform::terminal
