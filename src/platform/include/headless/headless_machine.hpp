// SPDX-License-Identifier: MIT
#pragma once
// A machine with no terminal, no sound card and no stick: an in-memory screen, keys and stick
// readings scripted by a test, a tone generator that writes down what it played, and a virtual
// clock that moves only when the program sleeps or waits. Everything runs on the caller's thread,
// so a run on it is exactly repeatable.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices.hpp"

namespace slope::platform::headless {

// A tone as the generator played it: when it started, and the tone itself. A tone cut off early
// has its real length in cycles_played.
struct PlayedTone {
  MonoTime start{};
  Tone tone{};
  std::uint64_t cycles_played = 0;  // timer cycles (kTimerHz a second) it actually lasted
};

class HeadlessMachine final {
 public:
  HeadlessMachine();
  ~HeadlessMachine();
  HeadlessMachine(const HeadlessMachine&) = delete;
  HeadlessMachine& operator=(const HeadlessMachine&) = delete;

  // The devices to hand to the services. They refer to this machine, which must outlive them.
  Devices devices();

  // Time. The virtual clock starts at 0 and moves forward only through the program's sleeps and
  // waits, or through advance_to() / advance_by() from a test.
  MonoTime now() const;
  void advance_to(MonoTime t);
  void advance_by(MonoTime d) { advance_to(now() + d); }
  // The local time of day at virtual time 0, in hundredths of a second since midnight.
  void set_time_of_day_cs(std::int32_t hundredths);

  // Keyboard. A key typed at time `at` can be taken once the clock has reached it.
  void type_key(KeyEvent key, MonoTime at);
  void type_key(KeyEvent key) { type_key(key, now()); }
  // Each byte of `text` as a key with that character (Enter is '\r').
  void type_text(std::string_view text, MonoTime at);
  void type_text(std::string_view text) { type_text(text, now()); }
  void press_break(MonoTime at);
  void press_break() { press_break(now()); }
  std::size_t keys_waiting() const;
  // From time `at` on, the keyboard asks for the run to end with `status`, as a closed window, a
  // vanished terminal or an ending signal does.
  void request_end(int status, MonoTime at);

  // Joystick. Readings and buttons change at the current virtual time.
  void set_axes(const AxisReadings& readings);
  void set_axis(int axis, std::optional<std::uint8_t> reading);
  void set_button(int button, bool down);
  // A press and release between two looks at the buttons, too short to be seen as held.
  void tap_button(int button);

  // Screen. The image last presented, how often present() was called, and a hook run after each
  // present (a test can change inputs there, or throw to stop the run).
  const ScreenImage& screen() const;
  int presents() const;
  bool given_back() const;
  void on_present(std::function<void(const ScreenImage&)> hook);
  // Whether the display can show the screen (false: as a terminal too small for it).
  void set_shows_screen(bool shows);
  // What the services last asked to show beside the screen.
  const Margin& margin() const;

  // The program is stopped from outside for `d` (Ctrl-Z, then the shell's fg): the clock moves
  // on, and the keyboard tells the services so at their next read of it.
  void stop_for(MonoTime d);

  // Tones, in the order they started.
  const std::vector<PlayedTone>& played_tones() const;
  // Whether the speaker sounds a tone right now (a silence entry is not a tone).
  bool sounding() const;

  // How often the program slept and waited for keys; a wait that cannot end (no key scripted and
  // a deadline in the past) is not counted as time passing, and neither is a wait without a
  // deadline (MonoTime::max()) that no scripted key ends: the clock stands still through it.
  int sleeps() const;
  int key_waits() const;

 private:
  struct State;
  class HeadlessDisplay;
  class HeadlessKeyboard;
  class HeadlessJoystick;
  class HeadlessTones;
  class HeadlessClock;
  struct Owned;
  std::unique_ptr<State> state_;
  std::unique_ptr<Owned> owned_;
};

// The screen as 25 lines of UTF-8 text, one per row, each 80 characters wide.
std::string screen_text(const ScreenImage& image);
// The screen's attributes as 25 lines of 80 two-digit hexadecimal numbers separated by blanks.
std::string screen_attributes(const ScreenImage& image);
// One row (1-25) as UTF-8 text, columns `first` to `last`.
std::string row_text(const ScreenImage& image, int row, int first = 1, int last = kColumns);

}  // namespace slope::platform::headless
