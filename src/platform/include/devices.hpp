// SPDX-License-Identifier: MIT
#pragma once
// The machine under the services: a character screen to show, a keyboard, an analogue joystick
// port, a tone generator and a clock. Backends only show, deliver, measure, play and tell; every
// rule of how the game's machine behaves lives in the services above.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ratio>
#include <string>

#include "pc_timer.hpp"

namespace slope::platform {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

// One character cell: a code page 437 code and a PC text attribute
// (128 x blink + 16 x background + foreground).
struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The parts of a text attribute: foreground 0-15, background 0-7, and the blink bit.
constexpr std::uint8_t text_attribute(int foreground, int background, bool blink) {
  return static_cast<std::uint8_t>((blink ? 0x80 : 0) | (background & 0x07) << 4 |
                                   (foreground & 0x0F));
}
constexpr std::uint8_t foreground_of(std::uint8_t attribute) {
  return attribute & 0x0F;
}
constexpr std::uint8_t background_of(std::uint8_t attribute) {
  return (attribute >> 4) & 0x07;
}
constexpr bool blinking(std::uint8_t attribute) {
  return (attribute & 0x80) != 0;
}

// A mark no earlier change to any screen image has had. A display that keeps the marks of the
// rows it has drawn redraws only the rows whose mark differs, even when it is shown copies of one
// image that went their own ways (the pause notice is drawn over a copy).
// Each thread takes its marks from the shared count a block at a time: threads that each play a
// game (a server replaying runs side by side) would otherwise all write one counter at every cell,
// and wait on one another for it. A mark is still never given twice; only its equality is used.
inline std::uint64_t next_change_mark() {
  constexpr std::uint64_t kBlock = 1u << 16;
  static std::atomic<std::uint64_t> taken{0};
  thread_local std::uint64_t next = 0;
  thread_local std::uint64_t end = 0;
  if (next == end) {
    next = taken.fetch_add(kBlock, std::memory_order_relaxed) + 1;
    end = next + kBlock;
  }
  return next++;
}

// The whole visible state of the text screen.
struct ScreenImage {
  std::array<Cell, kColumns * kRows> cells{};  // row-major, row 1 first
  int cursor_row = 1;                          // 1-25
  int cursor_column = 1;                       // 1-80
  bool cursor_visible = false;
  std::uint8_t border = 0;  // 0-15, the colour of the frame around the text area
  // The last change to each row's cells, row 1 first: whatever writes cells other than through
  // at() marks the rows it wrote.
  std::array<std::uint64_t, kRows> row_marks{};

  // For writing: the cell's row is marked as changed.
  Cell& at(int row, int column) {
    mark_row(row);
    return cells[(row - 1) * kColumns + (column - 1)];
  }
  const Cell& at(int row, int column) const { return cells[(row - 1) * kColumns + (column - 1)]; }
  void mark_row(int row) { row_marks[row - 1] = next_change_mark(); }
  void mark_all_rows() {
    for (int row = 1; row <= kRows; ++row) mark_row(row);
  }
  // What is shown: the marks are left out.
  friend bool operator==(const ScreenImage& a, const ScreenImage& b) {
    return a.cells == b.cells && a.cursor_row == b.cursor_row &&
           a.cursor_column == b.cursor_column && a.cursor_visible == b.cursor_visible &&
           a.border == b.border;
  }
};

// What the program waits for from the player: for a front end that offers the keys it needs as
// buttons of its own, on a touch screen.
enum class Asking : std::uint8_t { nothing, question, play, pause, game_over };

// What the host shows beside the 80 x 25 screen, never on it, in UTF-8; each text is empty when
// there is nothing to show. The hint and the notice are the news of the moment, and a display
// with room for one line shows the hint first, then the notice, then the legend.
struct Margin {
  std::string hint;    // the last key did not do what the player meant
  std::string notice;  // the game is steered by a stick that does not answer
  std::string legend;  // how to pause and how to leave
  std::string best;    // "BEST 1230"
  Asking asking = Asking::nothing;
  // The hint, else the notice, else the legend.
  const std::string& message() const {
    if (!hint.empty()) return hint;
    return notice.empty() ? legend : notice;
  }
  friend bool operator==(const Margin&, const Margin&) = default;
};

class Display {
 public:
  virtual ~Display() = default;
  // Shows `image` as the whole screen, at once. Called once a frame and before every wait for
  // input, on the game thread. A backend may send only what changed since the previous call.
  virtual void present(const ScreenImage& image) = 0;
  // Gives the display back as it was found at start (the terminal's own screen, the cursor
  // shown). Called at most once, at the end of the program; present() is not called after it.
  virtual void give_back() = 0;
  // Whether the screen can be seen now: false while a terminal too small shows its notice
  // instead, and the game must not run on unseen.
  virtual bool shows_screen() { return true; }
  // Shows `margin` outside the screen where the display has room for it (a frame round the
  // screen), else in its title, or not at all. Takes effect at the next present().
  virtual void show_margin(const Margin& /*margin*/) {}
};

// A key as the PC's keyboard service hands it over: a key with a character gives that code page
// 437 character (scan_code is informative only); a key without one (cursor, function and Alt
// keys) has character 0 and its PC scan code. The break key is a key of its own.
struct KeyEvent {
  std::uint8_t character = 0;
  std::uint8_t scan_code = 0;
  bool is_break = false;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Monotonic time since an arbitrary start of the backend's choosing.
using MonoTime = std::chrono::nanoseconds;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The oldest key typed and not yet taken, or nothing. Never blocks.
  virtual std::optional<KeyEvent> next_key() = 0;
  // Blocks until a key may be waiting or the monotonic clock reaches `deadline`, whichever is
  // first; returns at once if a key is waiting or the deadline has passed. Never busy-waits.
  virtual void wait_for_key(MonoTime deadline) = 0;
  // Set once the run must end from outside the game, with the exit status to end it with: the
  // window was closed (0), the terminal went away (129), an ending signal came (128 + signal).
  // The services ask after every read of the keys and end the run themselves.
  virtual std::optional<int> end_requested() { return std::nullopt; }
  // How long the program was stopped (Ctrl-Z until the shell continued it) since the last call:
  // time the game's clock must not count.
  virtual MonoTime take_time_stopped() { return MonoTime::zero(); }
};

// The four buttons of the game port: first stick button 1, second stick button 1, first stick
// button 2, second stick button 2.
inline constexpr int kButtons = 4;
// The four axes: first stick x and y, second stick x and y.
inline constexpr int kAxes = 4;
using AxisReadings = std::array<std::optional<std::uint8_t>, kAxes>;

class Joystick {
 public:
  virtual ~Joystick() = default;
  // Measures the four axes now: 0 at the left (top) end, 255 at the right (bottom) end. An axis
  // that gives no signal (no stick plugged in) is empty.
  virtual AxisReadings measure_axes() = 0;
  // Whether `button` (0 to kButtons - 1) is down at this moment.
  virtual bool button_down(int button) = 0;
  // The buttons that were down at any moment since the previous call (or since start), as bits
  // 1 << button; a press released before this call is still reported. Called on the game thread.
  virtual unsigned buttons_down_since_last_call() = 0;
  // Whether a stick answers, so that its buttons can end a wait.
  virtual bool attached() {
    const auto axes = measure_axes();
    return std::any_of(axes.begin(), axes.end(), [](const auto& axis) { return axis.has_value(); });
  }
};

// One entry of the PC speaker's music: a square wave of kTimerHz / divisor Hz, or a silence when
// the divisor is 0, lasting duration_ticks music ticks of kTimerCyclesPerTick timer cycles each.
struct Tone {
  std::uint16_t divisor = 0;
  std::uint16_t duration_ticks = 0;
  friend bool operator==(const Tone&, const Tone&) = default;
};

// The peak level every tone device plays a tone at, a quarter of full scale: audible without
// drowning anything else out.
inline constexpr double kToneLevel = 0.25;

// What a tone device plays from; the services implement it over their music queue.
class ToneSource {
 public:
  virtual ~ToneSource() = default;
  // The next tone, taken off the queue, or nothing when the queue is empty (the device then stays
  // silent and asks again soon). Called on the device's own thread; never blocks or allocates.
  virtual std::optional<Tone> next_tone() = 0;
  // Counts the cut-offs so far. When it changes, the device drops the tone it is playing at once.
  // Safe to call from the device's thread.
  virtual std::uint32_t cut_count() const = 0;
};

class ToneOutput {
 public:
  virtual ~ToneOutput() = default;
  // Starts taking tones from `source`, which outlives the device. Called once, before any tone.
  virtual void start(ToneSource& source) = 0;
  // Called by the game thread after it queued tones or cut the music off, so that an idle device
  // starts the first new tone at once and a cut tone stops at once.
  virtual void queue_changed() = 0;
  // Stops taking tones and falls silent; once it returns the source is not touched again.
  virtual void stop() = 0;
};

// The PC keeps the time of day in hundredths of a second.
using Hundredths = std::chrono::duration<std::int64_t, std::centi>;
inline constexpr std::int32_t kHundredthsPerDay = 24 * 60 * 60 * 100;

class Clock {
 public:
  virtual ~Clock() = default;
  // The local time of day in hundredths of a second since midnight, 0 to kHundredthsPerDay - 1.
  virtual std::int32_t time_of_day_cs() = 0;
  // Monotonic time; never goes back.
  virtual MonoTime now() = 0;
  // Sleeps until now() reaches `deadline`; returns at once if it has. Never busy-waits, and an
  // error from the system's sleep never turns into a spin.
  virtual void sleep_until(MonoTime deadline) = 0;
};

// The devices one run plays on; main puts them together and hands them to the services.
struct Devices {
  Display& display;
  Keyboard& keyboard;
  Joystick& joystick;
  ToneOutput& tones;
  Clock& clock;
};

}  // namespace slope::platform
