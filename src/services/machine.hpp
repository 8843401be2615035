// SPDX-License-Identifier: MIT
#pragma once
// The machine the game calls, over the devices of a run: the PC's text screen, keyboard and line
// input, joystick, music, clock and random numbers, and the pace of the frames. What becomes of a
// key, where an outside read comes from and how the run ends it leaves to the rules of play
// around it, which it asks as it goes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices.hpp"
#include "game_clock.hpp"
#include "input_tap.hpp"
#include "key_buffer.hpp"
#include "music.hpp"
#include "pc_keys.hpp"  // the keys the rules of play look for, as the machine hands them over
#include "random.hpp"
#include "run_time_error.hpp"
#include "text_screen.hpp"

namespace slope {

// What the machine asks of the rules of play around it.
class MachineRules {
 public:
  virtual ~MachineRules() = default;
  // Each key from the keyboard as it is taken: the key for the type-ahead buffer (this one or
  // another), or nothing when the rules keep it.
  virtual std::optional<platform::KeyEvent> take_key(platform::KeyEvent key) = 0;
  // The program was stopped from outside (Ctrl-Z) for `stopped`, until the shell continued it.
  virtual void stopped_for(platform::MonoTime stopped) = 0;
  // Before each outside read: the value a playback gives it, or nullptr for a live read.
  virtual const InputEvent* replay(const InputRead& read) = 0;
  // What a live read gave.
  virtual void record(const InputEvent& event) = 0;
  // The run is about to end at a request from outside it (a signal, the terminal gone, the
  // window closed), which no read of the game's shows.
  virtual void cut_short() = 0;
  // A live measure of the sticks: whether the first stick's x axis, which steers, gave a reading.
  virtual void stick_measured(bool first_answers) = 0;
  // What the display is shown for the screen as it is: the screen itself, or a picture of it
  // with the rules' own texts on it. The screen is never changed.
  virtual const platform::ScreenImage& picture(const platform::ScreenImage& screen) = 0;
  // Ends the run with `status` (and `message` for an error). What the screen says of the end has
  // been written on it.
  [[noreturn]] virtual void end_run(int status, std::string message) = 0;
};

class Machine final : public RunTimeErrors {
 public:
  Machine(const platform::Devices& devices, int frames_per_second);
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  // The rules it asks, set before the game's first call; they outlive the machine's use.
  void set_rules(MachineRules& rules) { rules_ = &rules; }

  // The game's calls (services.hpp says what each does).
  TextScreen& screen() { return screen_; }
  const platform::ScreenImage& screen_image() const { return screen_.image(); }
  std::string repeat_char(int n, int code);
  std::string poll_key();
  std::string read_line(std::string_view prompt);
  int read_stick(int n);
  void enable_buttons();
  int read_button(int n);
  void play_music(std::string_view text);
  std::string read_clock();
  void set_clock(std::string_view text);
  RandomGenerator& random() { return random_; }
  // A line end of its own and the display given back, and the run ends with status 0.
  [[noreturn]] void end_program();
  // A line end, the message, two line ends, and the run ends with status 1.
  [[noreturn]] void run_time_error(std::string_view message) override;

  // Sleeps until the next frame is due, on a fixed period kept by absolute deadlines; a frame
  // more than a period late, or one `afresh` after a pause, starts the deadlines anew.
  void sleep_until_next_frame(bool afresh);
  // The frames come `times` times as often as the frame rate says, from the next one on: a
  // playback played faster.
  void set_pace(int times);

  // What the rules of play around the machine use.

  // The screen as the rules picture it, or a picture in its place (the screen with a notice over
  // it).
  void present() {
    devices_.display.present(rules_ != nullptr ? rules_->picture(screen_.image())
                                               : screen_.image());
  }
  void present(const platform::ScreenImage& picture) { devices_.display.present(picture); }
  bool shows_screen() { return devices_.display.shows_screen(); }
  void show_margin(const platform::Margin& margin) { devices_.display.show_margin(margin); }
  // Takes every key the keyboard has, through the rules, into the type-ahead buffer; the break
  // key cuts the music off. Then ends the run if the keyboard asks for it.
  void pump_keys();
  // Whether the type-ahead buffer holds a key or a break.
  bool key_waiting() const { return !keys_.empty(); }
  // The type-ahead buffer's keys and its pending break, taken out.
  std::optional<platform::KeyEvent> take_typed_key() { return keys_.take(); }
  bool take_break();
  // Waits until a key may be waiting or `timeout` has passed, showing the screen first. Without a
  // timeout the wait ends only when a key may be waiting (or the run must end).
  void wait_for_key(std::optional<platform::MonoTime> timeout);
  // The keyboard itself, past the rules and the buffer: sleeps until a key may be waiting or
  // `deadline` passes, gives the oldest key typed, tells how long the program was stopped.
  void sleep_until_key(platform::MonoTime deadline) { devices_.keyboard.wait_for_key(deadline); }
  std::optional<platform::KeyEvent> keyboard_key() { return devices_.keyboard.next_key(); }
  platform::MonoTime take_time_stopped() { return devices_.keyboard.take_time_stopped(); }
  // Ends the run when the keyboard asks for it: the window closed, the terminal went away or a
  // signal came.
  void end_if_requested();
  platform::MonoTime now() { return devices_.clock.now(); }
  GameClock& clock() { return clock_; }
  // Whether a button press can end a wait: sampling is on and a stick answers.
  bool buttons_can_end_wait();
  void line_end() { screen_.line_end(); }
  void cut_music();
  // Gives the display back as it was found, once; with `show_last`, the last screen is shown
  // first, with the cursor.
  void give_back_display(bool show_last);

 private:
  // Has the rules end the run.
  [[noreturn]] void end_run(int status, std::string message);
  // Ends the run after the break key at the line input or at a full music queue.
  [[noreturn]] void break_program();
  void queue_tones(const std::vector<platform::Tone>& tones);
  // The line editor's beep, unless one still sounds or waits to.
  void beep();
  // Every outside read asks the rules for a played-back value first and makes the live read only
  // when there is none, then passes the live value through recorded().
  std::string recorded(const InputRead& read, std::string text);
  int recorded(const InputRead& read, int value);
  // The line editor's next key from a playback (a break ends the program), or nothing.
  std::optional<platform::KeyEvent> replayed_line_key();
  platform::KeyEvent recorded_line_key(platform::KeyEvent key);

  platform::Devices devices_;
  MachineRules* rules_ = nullptr;
  TextScreen screen_{*this};
  KeyBuffer keys_;
  MusicQueue music_;
  MusicSettings music_settings_;
  // The last beep: the queue's count once it was pushed, and when it ends if it started at once.
  std::uint64_t beep_end_place_ = 0;
  platform::MonoTime beep_ends_{};
  GameClock clock_;
  RandomGenerator random_;

  std::array<std::uint8_t, platform::kAxes> stick_readings_{};
  bool buttons_on_ = false;
  unsigned button_latches_ = 0;

  platform::MonoTime rate_period_{};   // one frame at the frame rate
  platform::MonoTime frame_period_{};  // one frame at the pace
  platform::MonoTime next_frame_{};
  bool pacing_started_ = false;
  bool display_given_back_ = false;
};

}  // namespace slope
