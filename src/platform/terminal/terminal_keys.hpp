// SPDX-License-Identifier: MIT
#pragma once
// The terminal as the game's keyboard: the bytes typed decoded into keys, the terminal's answers
// to our queries taken out of them, a resize or a return from Ctrl-Z told to the display, and the
// end of the run asked for by a signal or a terminal that went away.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "devices.hpp"
#include "terminal/frame_writer.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal_hold.hpp"

namespace slope::platform::terminal {

class TerminalKeys final {
 public:
  // On the terminal `hold` has taken, whose frames `writer` writes; both outlive this. Reads the
  // answers already waiting, so that synchronized output is on for the first frame.
  TerminalKeys(TerminalHold& hold, FrameWriter& writer);

  std::optional<KeyEvent> next_key();
  void wait_for_key(MonoTime deadline);
  std::optional<int> end_requested();
  std::uint64_t input_looks() const { return input_looks_; }

 private:
  // Reads what the terminal has for us: its bytes, its size, a return from a stop.
  void read_keys();
  // Whether bytes wait, without waiting; a hang-up or the end of the input loses the terminal.
  bool bytes_wait();
  void check_input(short revents);
  // Whether the terminal's size changed, which curses is then told of.
  bool follow_resize();
  // The bytes typed since the last look; a resize and Ctrl-Z handled on the way.
  std::vector<RawKey> read_burst();
  // The burst's keys queued, and the terminal's answers taken out of them.
  void take_keys(const std::vector<RawKey>& burst);

  TerminalHold& hold_;
  FrameWriter& writer_;
  std::deque<KeyEvent> keys_;
  CharacterDecoder characters_;
  ReplyFilter replies_;
  std::uint64_t input_looks_ = 0;  // system calls made to look for keys
  // Told of no bytes and sent no SIGWINCH, a program still sees a hang-up and a resize within this.
  static constexpr MonoTime kCheckPeriod = std::chrono::milliseconds(250);
  MonoTime checked_{};
};

}  // namespace slope::platform::terminal
