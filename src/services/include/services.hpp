// SPDX-License-Identifier: MIT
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

#include "picture_overlay.hpp"
#include "play_listener.hpp"
#include "program_exit.hpp"

namespace slope {

class InputTap;
class Machine;
class Play;

namespace platform {
struct Devices;
struct ScreenImage;
}  // namespace platform

// How a player asks for the easy keys, as the Caps Lock hint tells it.
inline constexpr std::string_view kEasyKeysOption = "play with --keys easy";

struct ServicesOptions {
  int frames_per_second = 15;  // the frame period finish_frame() keeps
  // In play, f, g, h and the Left, Down and Right arrow keys reach the game as F, G and H.
  bool easy_keys = false;
  // How this front end asks for the easy keys, for the Caps Lock hint.
  std::string_view easy_keys_advice = kEasyKeysOption;
  // The hints drawn on the picture, never on the game's screen, for a player who does not know
  // the keys yet: how to answer the question, how to pause and to quit in the first seconds of
  // the first game, and the Caps Lock hint. Never in a playback.
  bool hints = false;
  // A playback the player can pause, play at 2x or 4x and start again from the keyboard, and
  // which holds its last screen until a key.
  bool playback_controls = false;
};

// What the pause shows over the slope.
inline constexpr std::string_view kPauseNotice = "PAUSED: any key goes on, Q quits";
// What a lower-case steering key in play shows beside the screen, with the exact keys: the
// news, then the advice.
inline constexpr std::string_view kCapsLockOff = "Caps Lock is off: the skier steers with F, G, H";
std::string caps_lock_advice(std::string_view easy_keys_advice);
std::string caps_lock_hint(std::string_view easy_keys_advice);
// Beside the screen all along: how to pause and how to leave, or how to stop a playback (and,
// with the playback controls, how to pause it, speed it up and start it again).
inline constexpr std::string_view kLegend = "P pause \u00b7 Q quits at YOUR DEAD or in the pause";
inline constexpr std::string_view kPlaybackLegend = "Q stops the playback";
inline constexpr std::string_view kPlaybackControlsLegend =
    "P pause \u00b7 1 2 4 speed \u00b7 R restart \u00b7 Q stops the playback";
// The hints on the picture: under the question, and in the panel of the first game.
inline constexpr std::string_view kQuestionHint = "Type Y for yes or N for no, then press Enter";
// Not "YOUR DEAD": that is the game's own word for its end, which a player (and a test) looks
// for on the screen.
inline constexpr std::string_view kPauseHint = "P pauses, Q quits at game over";
// How long the first game shows kPauseHint: its first seconds, by the game's clock.
inline constexpr int kPauseHintSeconds = 10;
// What a playback shows over its screen, with the playback controls: paused by the player, and
// held at its end.
inline constexpr std::string_view kPlaybackPausedNotice =
    "PAUSED: any key goes on, Q stops the playback";
inline constexpr std::string_view kPlaybackEndNotice =
    "The end: R plays it again, any other key leaves";
// Beside the screen while the game steers by a first stick that gives no reading.
inline constexpr std::string_view kNoStickNotice =
    "No joystick is connected: the skier slides left until one is plugged in";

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
  // Gives the display back as found, once: at program end a line end and the last screen shown
  // with the cursor first; with `show_last` false (a run that ended by an error the services did
  // not see) nothing is shown.
  void give_back_display(bool show_last = true);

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

  // Ends the run: a line end, the music cut off, the display given back, exit status 0.
  [[noreturn]] void end_program();

  // Pacing, which the game's machine never had: the speed of play must not follow the speed of
  // the computer.

  // Ends a frame: shows the screen and sleeps until the next frame is due, on a fixed period kept
  // by absolute deadlines; a frame more than a period late starts afresh instead of catching up.
  void finish_frame();
  // For a loop that waits for a key or a button: shows the screen and blocks until a key may have
  // come or one button sampling tick (1/18.2 s) has passed.
  void wait_for_input();

  // The player's comforts, which the game's machine never had either. A game is in play from the
  // setting of its clock until the program next waits for input, switches the buttons on or
  // reads a line: the game-over screen does the first two, the question the third. In play, P, p
  // and the Pause key pause it between two frames: the clock stands still, no frame is drawn and
  // no key reaches the game, kPauseNotice is shown over the slope (on the picture, not on the
  // game's screen), any key goes on and Q or q ends the run as end_program() does. A display
  // that cannot show the screen (a terminal too small) pauses play the same way, and its Q quits
  // at any time. A program stopped from outside (Ctrl-Z) does not count the time it was stopped,
  // and finds play paused. A recording writes each pause down, and a playback shows it again.
  // Esc pauses as P does. Beside the screen the services keep the legend, the Caps Lock hint, a
  // notice while the game steers by a stick that does not answer, and what they wait for.
  //
  // With ServicesOptions::hints, a live run draws its hints on the picture it shows, over cells
  // the game left blank only, never on the game's screen: kQuestionHint under the question's
  // prompt, kPauseHint in the first kPauseHintSeconds of the first game, and the Caps Lock hint
  // while it stands. With ServicesOptions::playback_controls, a playback takes its own keys: P,
  // p, the space bar, Pause or Esc pause it between two frames (kPlaybackPausedNotice) until a
  // key; 1, 2 and 4 play it at the frame rate, twice and four times as fast, its recorded waits
  // too; R or r end its game as a restart (ProgramExit::restarts()), for the run path to play it
  // again from its start; and at its own end (not stopped, not ended from outside, not parted
  // ways with the game) it holds its last screen with kPlaybackEndNotice until a key, R again
  // included.

  // Told of each game begun and ended, each frame shown and the end of the run, in the order they
  // were added. A listener outlives the run, or is removed before it goes.
  void add_play_listener(PlayListener& listener);
  void remove_play_listener(PlayListener& listener);
  // Shown beside the screen: "BEST 1230"; "" for nothing.
  void show_best(std::string text);
  // Drawn over the picture the display shows, in the order they were added, never on the
  // game's screen. An overlay outlives the run, or is removed before it goes.
  void add_picture_overlay(const PictureOverlay& overlay);
  void remove_picture_overlay(const PictureOverlay& overlay);

  // The slope a game begins on, chosen by the host around the game (a race, today's slope): the
  // random state that the next game's numbers, or every game's, start from. It is put in place
  // as the game sets its clock, after whatever the game seeded, and before the listeners hear
  // that the game began; a run that sets none draws as the game seeded it.
  void begin_games_at(std::uint32_t random_state, bool every_game);
  // The random generator's state now; as a game begins, the state its slope starts from.
  std::uint32_t random_state() const;

  // The input tap: every outside read (the clock, the keys polled, the line editor's keys, the
  // stick, the buttons) goes through `tap` from now on, or through none for nullptr. The tap
  // outlives the run. While it plays back, the keyboard only stops the playback: Q, q or the
  // break key end the run as end_program() does; when the tap has no value for a read, the run
  // ends with kInputMismatchStatus (input_tap.hpp) and the tap's problem().
  void set_input_tap(InputTap* tap);
  // What the screen holds now, for tests and for the backends' first picture.
  const platform::ScreenImage& screen_image() const;

 private:
  std::unique_ptr<Machine> machine_;  // what the game's machine does
  std::unique_ptr<Play> play_;        // the rules of play around it
};

}  // namespace slope
