// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "devices.hpp"
#include "game_clock.hpp"
#include "input_tap.hpp"
#include "key_buffer.hpp"
#include "music.hpp"
#include "random.hpp"
#include "run_time_error.hpp"
#include "services.hpp"
#include "text_screen.hpp"

namespace slope {

struct Services::Impl final : RunTimeErrors {
  Impl(const platform::Devices& d, ServicesOptions o);
  ~Impl() override;

  [[noreturn]] void run_time_error(std::string_view message) override;
  // Ends the run after the break key at the line input or at a full music queue.
  [[noreturn]] void break_program();
  // Takes every key the keyboard has into the type-ahead buffer; the break key cuts the music off.
  void pump_keys();
  // Ends the run when the keyboard asks for it: the window closed, the terminal went away or a
  // signal came. The run ends as end_program() ends it, on the one path that gives all back.
  void end_if_requested();
  // One key from the keyboard, as the rules of play take it: a pause, a translated key, a hint,
  // the size notice's Q, or a key for the buffer.
  void take_key(platform::KeyEvent key);
  // Play stops being in play (see services.hpp).
  void end_play();
  // The pause, live: waits for a key, showing the pause notice, and writes the pause down.
  void pause_play();
  // Playing back: the pause the demo has next, when it has one.
  void play_back_pause();
  // The pause notice over the screen, presented; the game's screen is not touched.
  void present_paused();
  // Q in the pause or at the size notice: the run ends as end_program() ends it.
  [[noreturn]] void quit_from_pause();
  void show_margin() { devices.display.show_margin(margin); }
  bool live() const { return tap == nullptr || !tap->plays_back(); }
  void cut_music();
  void present() { devices.display.present(screen.image()); }
  // Shows the last screen with the cursor, then gives the display back (once).
  void give_back_display();
  // Waits until a key may be waiting or `timeout` has passed, showing the screen first. Without a
  // timeout the wait ends only when a key may be waiting (or the run must end).
  void wait_for_key(std::optional<platform::MonoTime> timeout);
  // As wait_for_key() without a timeout, for the wait at game over: a recording writes down the
  // clock ticks it lasted (see write_down_wait()), so that a playback waits as long.
  void wait_for_key_written_down();
  // In a recording, one `tick` on the pause stream for each whole clock tick since `began` that
  // `written` does not count yet; `written` then counts them all.
  void write_down_ticks(platform::MonoTime began, std::string_view tick, std::int64_t& written);
  void queue_tones(const std::vector<platform::Tone>& tones);
  // The line editor's beep, unless one still sounds or waits to.
  void beep();
  std::string read_line(std::string_view prompt);

  // The input tap (input_tap.cpp). Every outside read asks replay() first and makes the live read
  // only when it gives nothing, then passes the live value through recorded().
  const InputEvent* replay(const InputRead& read);
  std::string recorded(const InputRead& read, std::string text);
  int recorded(const InputRead& read, int value);
  // The line editor's next key from the tap (a break ends the program), or nothing.
  std::optional<platform::KeyEvent> replayed_line_key();
  platform::KeyEvent recorded_line_key(platform::KeyEvent key);
  // Playing back: takes the keys typed; Q, q or the break key stop the playback.
  void stop_if_player_stops();
  // Playback stops: the music cut off, the display given back, the run ended with `status`.
  [[noreturn]] void stop_playback(int status, std::string message);

  platform::Devices devices;
  ServicesOptions options;
  TextScreen screen{*this};
  KeyBuffer keys;
  MusicQueue music;
  MusicSettings music_settings;
  // The last beep: the queue's count once it was pushed, and when it ends if it started at once.
  std::uint64_t beep_end_place = 0;
  platform::MonoTime beep_ends{};
  GameClock clock;
  RandomGenerator random;

  std::array<std::uint8_t, platform::kAxes> stick_readings{};
  bool buttons_on = false;
  unsigned button_latches = 0;

  platform::MonoTime frame_period{};
  platform::MonoTime next_frame{};
  bool pacing_started = false;
  bool display_restored = false;

  InputTap* tap = nullptr;
  bool game_on = false;  // the clock was set: a game is being played
  bool in_play = false;  // see services.hpp
  bool pause_wanted = false;
  PlayWatcher* watcher = nullptr;
  platform::Margin margin;
};

}  // namespace slope
