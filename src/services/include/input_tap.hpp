// SPDX-License-Identifier: MIT
#pragma once
// The seam every outside read of the services passes through: the clock readings, the key polls,
// the line editor's keys, the stick readings and the button reads. A tap set on the services may
// write down what each live read gave, or give values of its own instead, so that a replay needs
// no timing. The services know nothing of what the tap does with them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace slope {

// The pause is not a read the game makes: it stands where the player paused play (or quit from
// the pause), so that a playback pauses, and quits, where the recording did.
enum class InputStream : std::uint8_t { clock, poll, line, stick, button, pause };

// One outside read: its stream and, for the stick and the buttons, which axis or button.
struct InputRead {
  InputStream stream = InputStream::clock;
  int number = 0;  // stick axis 0-3, button 0-7, else 0
  friend bool operator==(const InputRead&, const InputRead&) = default;
};

// The waits the program makes for the player, on the pause stream: a clock tick of a pause in
// play, a clock tick of the wait for a key at game over, play going on after either, and the
// player quitting from a pause.
inline constexpr std::string_view kPauseTick = "wait";
inline constexpr std::string_view kIdleTick = "idle";
inline constexpr std::string_view kPauseGo = "go";
inline constexpr std::string_view kPauseQuit = "quit";

// What one read gave.
struct InputEvent {
  InputRead read{};
  // clock: "HH:MM:SS"; poll: the key text the poll returned ("" for none); line: the key text
  // (one character, or code 0 and the scan code); pause: one of the pause stream's readings above.
  std::string text;
  int value = 0;          // stick: 0-255; button: -1 or 0
  bool is_break = false;  // line: the break key
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// Each stream's place in a table of kInputStreams: the clock, the poll, the line, the four stick
// axes, the eight buttons and the pause.
inline constexpr std::size_t kInputStreams = 3 + 4 + 8 + 1;
constexpr std::size_t input_stream_slot(const InputRead& read) {
  switch (read.stream) {
    case InputStream::clock:
      return 0;
    case InputStream::poll:
      return 1;
    case InputStream::line:
      return 2;
    case InputStream::stick:
      return 3 + static_cast<std::size_t>(read.number & 3);
    case InputStream::button:
      return 7 + static_cast<std::size_t>(read.number & 7);
    case InputStream::pause:
      return 15;
  }
  return 0;
}

// The status a run ends with when the tap plays back reads that no longer fit the game.
inline constexpr int kInputMismatchStatus = 3;

class InputTap {
 public:
  virtual ~InputTap() = default;
  // True when reads come from the tap: the keyboard then only stops the run (Q, q, the break
  // key), and replay() always gives a value or a problem.
  virtual bool plays_back() const = 0;
  // Playing back: the value the next read of `read` gives, or nullptr when the tap has none for
  // it (problem() then says why). Not playing back: nullptr.
  virtual const InputEvent* replay(const InputRead& read) = 0;
  // Playing back, after replay(read): how many more reads in a row give the same value, all
  // taken at once, so that a long recorded wait is waited in one go. 0 when the tap cannot tell.
  virtual std::uint64_t take_repeats(const InputRead& /*read*/) { return 0; }
  // Playing back, when replay() gave nothing: whether that is because the recording was cut
  // short there, so that the playback ends where the recording did, as a whole run ends.
  virtual bool recording_ends_here() const { return false; }
  // Not playing back: what a live read gave.
  virtual void record(const InputEvent& event) = 0;
  // Playing back: whether the demo's next read, in its order, is one of `read`'s stream: every
  // run begun is played out and the next one is of that stream. The services ask this of the
  // pause before every other read; a recording lets no run go on over a pause.
  virtual bool next_begins(const InputRead& /*read*/) const { return false; }
  // Why replay() gave nothing, in one line.
  virtual std::string problem() const = 0;
  // The player stopped the playback from the keyboard.
  virtual void stopped_by_player() = 0;
  // Not playing back: the run ends at a request from outside it (a signal, the terminal gone, the
  // window closed), which no read of the game's shows.
  virtual void cut_short() {}
};

}  // namespace slope
