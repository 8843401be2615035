// SPDX-License-Identifier: MIT
#pragma once
// The rules of play the game's machine never had, kept around it: whether a game is on and in
// play, the pause, the size notice, the easy keys and the hint, the hints on the picture, a
// demo's playback and its controls, what stands beside the screen, the listeners to the play,
// and the one way a run ends. services.hpp says what each does for the player.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input_tap.hpp"
#include "machine.hpp"
#include "picture_overlay.hpp"
#include "play_listener.hpp"
#include "services.hpp"

namespace slope {

class Play final : public MachineRules {
 public:
  // Becomes the rules `machine` asks, with the comforts `options` asks for (services.hpp).
  Play(Machine& machine, const ServicesOptions& options);
  Play(const Play&) = delete;
  Play& operator=(const Play&) = delete;

  // What the game's calls mean to play.

  // A game begins: its clock was set.
  void game_begun();
  // The clock is about to be read: while a game is on, each frame shows it once.
  void clock_read();
  // Play stops being in play: the game waits for input, switches the buttons on or reads a line.
  void end_play();
  // Between two frames: the pause, the player's or a playback's. Whether play was paused.
  bool pause_between_frames();
  // A wait for a key or a button, as at game over.
  void wait_for_input();
  // The question is asked: a line is read; then it is answered.
  void question_asked();
  void question_answered();

  // What the host sets.
  void set_input_tap(InputTap* tap);
  void add_listener(PlayListener& listener);
  void remove_listener(PlayListener& listener);
  void show_best(std::string text);
  void add_overlay(const PictureOverlay& overlay);
  void remove_overlay(const PictureOverlay& overlay);
  void begin_games_at(std::uint32_t random_state, bool every_game);

  // What the machine asks.
  std::optional<platform::KeyEvent> take_key(platform::KeyEvent key) override;
  void stopped_for(platform::MonoTime stopped) override;
  const InputEvent* replay(const InputRead& read) override;
  void record(const InputEvent& event) override;
  void cut_short() override;
  void stick_measured(bool first_answers) override;
  const platform::ScreenImage& picture(const platform::ScreenImage& screen) override;
  // Every end of a run comes here: a playback's last screen held (with the playback controls),
  // the music cut off, the last screen shown with the cursor, the display given back, the
  // listeners told, and ProgramExit thrown.
  [[noreturn]] void end_run(int status, std::string message) override;

 private:
  bool live() const { return tap_ == nullptr || !tap_->plays_back(); }
  // The pause, live: waits for a key, showing the pause notice, and writes the pause down.
  void pause_play();
  // Playing back: the pause the demo has next, or its wait at game over.
  void play_back_pause();
  // `notice` in the middle of the screen, or in the panel's empty bottom row, presented; the
  // game's screen is not touched.
  void present_notice(std::string_view notice, bool in_panel = false);
  // The host's overlays, in the order they were added, over `image`.
  void draw_overlays(platform::ScreenImage& image) const;
  void present_paused() { present_notice(kPauseNotice); }
  // Q in the pause or at the size notice: the run ends as end_program() ends it.
  [[noreturn]] void quit_from_pause();
  // Playing back: takes the keys typed. Q, q or the break key stop the playback; with the
  // playback controls, 1, 2 and 4 set its pace, R or r start it again, and P, p, the space bar,
  // Pause or Esc ask for its pause, which waits for the end of the frame.
  void take_playback_keys();
  // The player's pause of a playback, when one was asked for: until a key; how long it lasted.
  std::optional<platform::MonoTime> pause_playback_if_wanted();
  platform::MonoTime pause_playback();
  // The playback's own end, with the playback controls: its last screen stands until a key.
  void hold_last_screen();
  void set_pace(int times);
  // The player asked a playback to start again: its game ends through end_run as a restart.
  [[noreturn]] void restart_playback();
  // The player stopped a playback (status 0), or it no longer fits the game.
  [[noreturn]] void stop_playback(int status, std::string message);
  // The wait at game over, live: a recording writes down the clock ticks it lasted, so that a
  // playback waits as long.
  void wait_written_down();
  // In a recording, one `tick` on the pause stream for each whole clock tick since `began` that
  // `written` does not count yet; `written` then counts them all.
  void write_down_ticks(platform::MonoTime began, std::string_view tick, std::int64_t& written);
  void show_margin() { machine_.show_margin(margin_); }
  // What the program waits for now, beside the screen.
  void ask(platform::Asking asking);

  Machine& machine_;
  bool easy_keys_;
  std::string_view easy_keys_advice_;
  bool hints_;
  bool playback_controls_;
  InputTap* tap_ = nullptr;
  bool game_on_ = false;  // the clock was set: a game is being played
  bool in_play_ = false;  // see services.hpp
  bool pause_wanted_ = false;
  bool question_open_ = false;  // a line is being read
  int games_begun_ = 0;
  bool ending_ = false;      // end_run has begun: the last screen is shown as it is
  bool restarting_ = false;  // the player asked the playback to start again
  // The playback was stopped by the player or from outside, or no longer fits: its last screen
  // is not held.
  bool ends_unheld_ = false;
  int pace_ = 1;  // a playback's frames and waits come this many times as fast
  bool playback_pause_wanted_ = false;
  platform::ScreenImage picture_;  // the screen with the hints and the overlays on it
  platform::Margin margin_;
  std::vector<PlayListener*> listeners_;
  std::vector<const PictureOverlay*> overlays_;
  // The slope the host chose for the next game, or for every game.
  struct ChosenSlope {
    std::uint32_t random_state = 0;
    bool every_game = false;
  };
  std::optional<ChosenSlope> slope_;
};

}  // namespace slope
