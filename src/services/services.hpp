#pragma once
// The runtime the game calls: the PC's text screen, keyboard and line input, joystick, music,
// clock, random numbers and the end of the program, as one object the game is handed. Every rule
// of that machine lives here; the devices underneath only show, deliver, measure, play and tell.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program_exit.hpp"

namespace slope {

struct DemoRun;

namespace platform {
struct Devices;
struct ScreenImage;
}  // namespace platform

// What the run has played so far: frames (clock readings once the clock was first set; each frame
// shows the clock once) and games begun (settings of the clock).
struct RunCounts {
  std::int64_t frames = 0;
  int games = 0;
};

struct ServicesOptions {
  int frames_per_second = 15;  // the frame period finish_frame() keeps
};

class Services final {
 public:
  Services(const platform::Devices& devices, ServicesOptions options);
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // Text screen. Rows 1-25 and columns 1-80; text is code page 437 bytes. Out-of-range arguments
  // stop the program with "Illegal function call".

  // 80 x 25 colour text, page 0: clears the screen, homes the cursor, colours 7, 0, 0.
  void set_up_text_screen();
  // Foreground 0-31 (16-31 blink), background 0-15, border 0-15; an empty argument keeps its value.
  void set_colour(std::optional<int> foreground, std::optional<int> background = std::nullopt,
                  std::optional<int> border = std::nullopt);
  // All 25 rows blank in the current attribute; cursor home.
  void clear_screen();
  void move_cursor(int row, int column);
  // Writes each byte at the cursor in the current attribute, wrapping and scrolling; a text longer
  // than the cells left on the row starts on the next row unless the cursor is in column 1.
  void write_text(std::string_view text, bool line_end);
  // A signed 16-bit value as " 10 ", "-5 ", " 0 ", with the same fitting rule as write_text.
  void write_number(int value, bool line_end);
  // n (0-255) copies of the character `code` (0-255).
  std::string repeat_char(int n, int code);
  // At program end: a line end, the display given back as found, the cursor shown.
  void restore_screen();

  // Keyboard and line input.

  // One key, never waiting: "" when none; one character; or code 0 and the scan code for a key
  // without a character. A pending break comes first, as the character with code 3.
  std::string poll_key();
  // Writes `prompt` and "? " at the cursor, runs the line editor until Enter and returns one item
  // of the line; "?Redo from start" and a new prompt when more than one item was typed. The break
  // key ends the program with "*Break*".
  std::string read_line(std::string_view prompt);

  // Joystick.

  // n = 0 measures all four axes and returns the first stick's x; 1-3 return stored readings.
  int read_stick(int n);
  // Switches the sampling of the buttons on for the rest of the run.
  void enable_buttons();
  // -1 when pressed, else 0. Even n: whether the button was down since it was last read (and
  // clears that); odd n: whether it is down now. 0/1 first stick button 1, 2/3 second stick
  // button 1, 4/5 first stick button 2, 6/7 second stick button 2.
  int read_button(int n);

  // Music: queues the tones of a music text ("MB O4 L32 CDEFGAB") and returns while they play.
  void play_music(std::string_view music);

  // Clock: "HH:MM:SS", rounded to the nearest second; set_clock makes it read the given time from
  // now on and keeps it counting.
  std::string read_clock();
  void set_clock(std::string_view text);

  // Random numbers: a 24-bit generator, 5 at start.
  void seed_random(int n);
  float next_random();
  // floor(k x r) + c for the next r, with the product formed in single precision.
  int random_int(int k, int c);

  // Ends the run: a line end, the music cut off, the screen restored, exit status 0.
  [[noreturn]] void end_program();

  // Pacing, which the game's machine never had: the speed of play must not follow the speed of
  // the computer.

  // Ends a frame: shows the screen and sleeps until the next frame is due, on a fixed period kept
  // by absolute deadlines; a frame more than a period late starts afresh instead of catching up.
  void finish_frame();
  // For a loop that waits for a key or a button: shows the screen and blocks until a key may have
  // come or one button sampling tick (1/18.2 s) has passed.
  void wait_for_input();

  // Demos: what every outside read gives (the clock, the keys polled, the line editor's keys, the
  // stick, the buttons) is written down, or played back instead of asking the machine, so that a
  // replay shows the same screens whatever its speed.

  // Writes down the reads from now on; demo_text() is the demo so far.
  void record_demo();
  std::string demo_text() const;
  // Plays `runs` back from now on. The keyboard then only stops the playback: Q, q or the break
  // key end the run as end_program() does. When the demo runs out or no longer fits the game, the
  // run ends with status 3 and a message naming `name` and the demo's line.
  void play_demo(std::vector<DemoRun> runs, std::string name);
  // After the run: "" when every recorded read was played (or the player stopped the playback),
  // else what was left over.
  std::string unplayed_demo() const;
  RunCounts run_counts() const;

  // What the screen holds now, for tests and for the backends' first picture.
  const platform::ScreenImage& screen_image() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace slope
