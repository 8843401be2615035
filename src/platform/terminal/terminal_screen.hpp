#pragma once
// The terminal the program was started from, through ncursesw: it shows the screen and delivers
// the keys. One object owns the terminal from construction to restore(): raw keys, the alternate
// screen, the cursor hidden; restore() and every way out of the program (the end of main, a
// run-time error, SIGTERM, SIGHUP, a crash, std::terminate) give it back as it was found.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "devices.hpp"
#include "frame_writer.hpp"

namespace slope::platform::terminal {

struct OutputCounts {
  std::uint64_t writes = 0;  // write() calls made to the terminal for frames
  std::uint64_t bytes = 0;
};

class TerminalScreen final : public Display, public Keyboard {
 public:
  // Takes the terminal on `input_fd` and `output_fd` (both must be terminals). Throws
  // std::runtime_error when the terminal type is unknown.
  explicit TerminalScreen(int input_fd = 0, int output_fd = 1);
  ~TerminalScreen() override;
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Shows `image` with one write of what changed; nothing when nothing did. A terminal too small
  // shows a notice of the size needed instead, and the screen again once it is large enough.
  void present(const ScreenImage& image) override;
  // Gives the terminal back: its own screen, cooked mode, the cursor shown, its colours reset.
  // Idempotent.
  void restore() override;

  // Keys typed so far; a resize or a return from Ctrl-Z is handled here and redrawn by the next
  // present(). Ctrl-C is the break key; Ctrl-Z suspends the program.
  std::optional<KeyEvent> next_key() override;
  // Blocks in poll() until input arrives, a signal comes or the steady clock reaches `deadline`.
  void wait_for_key(MonoTime deadline) override;

  OutputCounts output_counts() const { return counts_; }
  const TerminalCaps& caps() const { return writer_->caps(); }

 private:
  void read_keys();
  void suspend();
  void resume();
  void write_all(const std::string& bytes);

  int input_fd_ = 0;
  int output_fd_ = 1;
  struct Curses;
  std::unique_ptr<Curses> curses_;
  std::unique_ptr<FrameWriter> writer_;
  std::string enter_sequence_;  // what takes the terminal again after a suspension
  std::deque<KeyEvent> keys_;
  OutputCounts counts_;
  bool restored_ = false;
};

// Whether the terminal on these descriptors answers that it has synchronized output (DEC
// private mode 2026). Asks together with a primary device attributes query, which every
// terminal answers, so a terminal that does not know the mode costs no long wait.
bool query_synchronized_output(int input_fd, int output_fd);

}  // namespace slope::platform::terminal
