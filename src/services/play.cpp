// SPDX-License-Identifier: MIT
#include "play.hpp"

#include <algorithm>
#include <utility>

#include "program_exit.hpp"
#include "services.hpp"

namespace slope {

namespace {

namespace key = platform::key;
using platform::kClockTick;
using platform::KeyEvent;
constexpr InputRead kPauseRead{InputStream::pause};

// The notice stands in the middle of the screen, a blank either side, bright white on blue.
constexpr int kNoticeRow = 12;
constexpr std::uint8_t kNoticeAttribute = platform::text_attribute(15, 1, false);

bool is_quit(const KeyEvent& k) {
  return !k.is_break && (k.character == 'Q' || k.character == 'q');
}

bool is_pause(const KeyEvent& k) {
  if (k.is_break) return false;
  return k.character == 'P' || k.character == 'p' ||
         (k.character == 0 && k.scan_code == key::kPause);
}

// Esc, the key a player reaches for to stop a game, pauses as P does.
bool is_escape(const KeyEvent& k) {
  return !k.is_break && k.character == key::kEscape;
}

// The steering key an easy key stands for, or 0.
char easy_steering(const KeyEvent& k) {
  if (k.is_break) return 0;
  switch (k.character) {
    case 'f':
      return 'F';
    case 'g':
      return 'G';
    case 'h':
      return 'H';
    case 0:
      break;
    default:
      return 0;
  }
  switch (k.scan_code) {
    case key::kLeft:
      return 'F';
    case key::kDown:
      return 'G';
    case key::kRight:
      return 'H';
    default:
      return 0;
  }
}

}  // namespace

Play::Play(Machine& machine, bool easy_keys, std::string_view easy_keys_advice)
    : machine_(machine), easy_keys_(easy_keys), easy_keys_advice_(easy_keys_advice) {
  machine_.set_rules(*this);
  margin_.legend = std::string(kLegend);
  show_margin();
}

void Play::set_input_tap(InputTap* tap) {
  tap_ = tap;
  margin_.legend = std::string(live() ? kLegend : kPlaybackLegend);
  show_margin();
}

void Play::question_asked() {
  end_play();
  ask(platform::Asking::question);
}

void Play::ask(platform::Asking asking) {
  if (margin_.asking == asking) return;
  margin_.asking = asking;
  show_margin();
}

void Play::stick_measured(bool first_answers) {
  // Only the first stick's x axis steers: without it, joystick play slides left for good.
  const std::string notice = first_answers ? std::string() : std::string(kNoStickNotice);
  if (margin_.notice == notice) return;
  margin_.notice = notice;
  show_margin();
}

std::string caps_lock_hint(std::string_view easy_keys_advice) {
  return "Caps Lock is off: the skier steers with F, G, H (or " + std::string(easy_keys_advice) +
         ")";
}

void Play::game_begun() {
  // The host's slope replaces what the game seeded before any number of this game is drawn.
  if (slope_) {
    machine_.random().set_state(slope_->random_state);
    if (!slope_->every_game) slope_.reset();
  }
  game_on_ = true;
  in_play_ = true;
  pause_wanted_ = false;
  ask(platform::Asking::play);
  for (auto* listener : listeners_) listener->game_begun();
}

void Play::clock_read() {
  if (!game_on_) return;
  for (auto* listener : listeners_) listener->frame_shown();
}

void Play::end_play() {
  if (!in_play_) return;
  in_play_ = false;
  pause_wanted_ = false;
  ask(platform::Asking::game_over);
  if (listeners_.empty()) return;
  // Whole seconds as TIME showed them: rounded to the nearest.
  const int survived_s = (machine_.clock().hundredths_since_set() + 50) / 100;
  for (auto* listener : listeners_) listener->game_ended(survived_s);
}

bool Play::pause_between_frames() {
  if (in_play_ && live() && (pause_wanted_ || !machine_.shows_screen())) {
    pause_play();
    return true;
  }
  if (!live() && tap_->next_begins(kPauseRead)) {
    // A playback pauses where the recording did, between the same two frames.
    play_back_pause();
    return true;
  }
  return false;
}

void Play::wait_for_input() {
  end_play();
  if (!live()) {
    // A playback waits as long as the recording wrote down, or a clock tick a pass.
    if (tap_->next_begins(kPauseRead)) {
      play_back_pause();
    } else {
      machine_.wait_for_key(kClockTick);
    }
    return;
  }
  // A press can end the wait only once sampling is on and a stick answers; the buttons are then
  // looked at once a clock tick, and a recording's passes are its timing. Otherwise only a key
  // can end it, and the program sleeps until one comes.
  if (machine_.buttons_can_end_wait()) {
    machine_.wait_for_key(kClockTick);
  } else {
    wait_written_down();
  }
}

void Play::add_listener(PlayListener& listener) {
  listeners_.push_back(&listener);
}

void Play::remove_listener(PlayListener& listener) {
  std::erase(listeners_, &listener);
}

void Play::add_overlay(const PictureOverlay& overlay) {
  overlays_.push_back(&overlay);
}

void Play::remove_overlay(const PictureOverlay& overlay) {
  std::erase(overlays_, &overlay);
}

void Play::begin_games_at(std::uint32_t random_state, bool every_game) {
  slope_ = ChosenSlope{random_state, every_game};
}

const platform::ScreenImage& Play::picture(const platform::ScreenImage& screen) {
  if (overlays_.empty()) return screen;
  picture_ = screen;
  for (const auto* overlay : overlays_) overlay->draw(picture_);
  return picture_;
}

void Play::show_best(std::string text) {
  if (margin_.best == text) return;
  margin_.best = std::move(text);
  show_margin();
}

std::optional<KeyEvent> Play::take_key(KeyEvent k) {
  if (live() && !machine_.shows_screen()) {
    // The size notice says "press Q to quit"; any other key would be typed blind.
    if (is_quit(k)) quit_from_pause();
    if (!k.is_break) return std::nullopt;
  }
  if (in_play_ && live()) {
    if (is_pause(k) || is_escape(k)) {
      pause_wanted_ = true;
      return std::nullopt;
    }
    if (easy_keys_) {
      if (const char steer = easy_steering(k); steer != 0) {
        k = KeyEvent{static_cast<std::uint8_t>(steer), key::alt_letter_scan_code(steer), false};
      }
    } else if (k.character == 'f' || k.character == 'g' || k.character == 'h') {
      margin_.hint = caps_lock_hint(easy_keys_advice_);
      show_margin();
    } else if (!margin_.hint.empty() &&
               (k.character == 'F' || k.character == 'G' || k.character == 'H')) {
      // The player has found the keys.
      margin_.hint.clear();
      show_margin();
    }
  }
  return k;
}

void Play::stopped_for(platform::MonoTime stopped) {
  // TIME does not jump over the time the program was stopped, and play waits for the player.
  if (game_on_) machine_.clock().hold(stopped);
  if (in_play_ && live()) pause_wanted_ = true;
}

const InputEvent* Play::replay(const InputRead& read) {
  if (live()) return nullptr;
  stop_if_player_stops();
  // A pause stands before the read that came after it.
  if (read.stream != InputStream::pause && tap_->next_begins(kPauseRead)) play_back_pause();
  const InputEvent* e = tap_->replay(read);
  if (e == nullptr) {
    // Where a recording was cut short, its playback ends as the recorded run did: from outside,
    // with the screen of its last frame.
    if (tap_->recording_ends_here()) end_run(0, tap_->problem());
    stop_playback(kInputMismatchStatus, tap_->problem());
  }
  // The break key cut the music off when it was pressed.
  if (read.stream == InputStream::poll && e->text.size() == 1 &&
      static_cast<std::uint8_t>(e->text[0]) == key::kBreakCharacter) {
    machine_.cut_music();
  }
  return e;
}

void Play::record(const InputEvent& event) {
  if (tap_ != nullptr) tap_->record(event);
}

void Play::cut_short() {
  if (tap_ != nullptr) tap_->cut_short();
}

void Play::stop_if_player_stops() {
  // Keys typed during playback do not reach the game; only the ones that stop it count.
  machine_.pump_keys();
  bool stop = machine_.take_break();
  while (const auto k = machine_.take_typed_key()) stop = stop || is_quit(*k);
  if (stop) {
    tap_->stopped_by_player();
    stop_playback(0, {});
  }
}

void Play::end_run(int status, std::string message) {
  machine_.cut_music();
  machine_.give_back_display(true);
  for (auto* listener : listeners_) listener->run_ending(status, message);
  throw ProgramExit(status, std::move(message));
}

void Play::present_paused() {
  platform::ScreenImage image = picture(machine_.screen_image());
  image.cursor_visible = false;
  const std::string text = " " + std::string(kPauseNotice) + " ";
  const int first = (platform::kColumns - static_cast<int>(text.size())) / 2 + 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    image.at(kNoticeRow, first + static_cast<int>(i)) = {static_cast<std::uint8_t>(text[i]),
                                                         kNoticeAttribute};
  }
  machine_.present(image);
}

void Play::pause_play() {
  pause_wanted_ = false;
  ask(platform::Asking::pause);
  const platform::MonoTime began = machine_.now();
  // Nothing moves in a pause, so the program sleeps until a key comes (a resize wakes it too).
  // What a recording needs is how long the pause lasted: one "wait" for each clock tick of it, so
  // that a playback pauses as long.
  std::int64_t ticks_written = 0;
  for (bool go = false; !go;) {
    present_paused();
    machine_.sleep_until_key(platform::MonoTime::max());
    write_down_ticks(began, kPauseTick, ticks_written);
    while (const auto k = machine_.keyboard_key()) {
      if (is_quit(*k)) quit_from_pause();
      // Behind the size notice the pause cannot be seen, and only Q counts.
      if (machine_.shows_screen()) go = true;
    }
    machine_.end_if_requested();
    // A stop in the middle of the pause is part of it.
    machine_.take_time_stopped();
  }
  record(InputEvent{kPauseRead, std::string(kPauseGo)});
  machine_.clock().hold(machine_.now() - began);
  ask(platform::Asking::play);
}

void Play::play_back_pause() {
  // A pause shows its notice once, as the recording showed it; then each tick is waited, of a
  // pause or of the wait at game over.
  bool shown = false;
  for (;;) {
    const InputEvent* e = replay(kPauseRead);
    if (e->text == kPauseTick || e->text == kIdleTick) {
      if (!shown) {
        if (e->text == kPauseTick) {
          ask(platform::Asking::pause);
          present_paused();
        } else {
          machine_.present();
        }
        shown = true;
      }
      // The ticks of one line are waited in one go, however many: a playback that does not
      // wait (a timedemo) is through them at once.
      const auto ticks = static_cast<std::int64_t>(1 + tap_->take_repeats(kPauseRead));
      const platform::MonoTime until = machine_.now() + kClockTick * ticks;
      while (machine_.now() < until) {
        machine_.sleep_until_key(until);
        stop_if_player_stops();
      }
      continue;
    }
    // A pause in play that ended within its first tick showed its notice all the same.
    if (!shown && in_play_) present_paused();
    if (e->text == kPauseQuit) quit_from_pause();
    if (in_play_) ask(platform::Asking::play);
    return;
  }
}

void Play::quit_from_pause() {
  record(InputEvent{kPauseRead, std::string(kPauseQuit)});
  machine_.end_program();
}

void Play::stop_playback(int status, std::string message) {
  // Stopped by the player, the run ends as Q ends the game.
  if (status == 0) machine_.end_program();
  end_run(status, std::move(message));
}

void Play::wait_written_down() {
  machine_.pump_keys();
  if (machine_.key_waiting()) return;
  machine_.present();
  const platform::MonoTime began = machine_.now();
  machine_.sleep_until_key(platform::MonoTime::max());
  std::int64_t ticks = 0;
  write_down_ticks(began, kIdleTick, ticks);
  // A wait shorter than a tick is not written down: a playback waits a tick a pass for it.
  if (ticks > 0) record(InputEvent{kPauseRead, std::string(kPauseGo)});
  machine_.pump_keys();
}

void Play::write_down_ticks(platform::MonoTime began, std::string_view tick,
                            std::int64_t& written) {
  if (tap_ == nullptr) return;
  for (const auto ticks = (machine_.now() - began) / kClockTick; written < ticks; ++written) {
    tap_->record(InputEvent{kPauseRead, std::string(tick)});
  }
}

}  // namespace slope
