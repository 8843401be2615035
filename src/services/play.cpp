// SPDX-License-Identifier: MIT
#include "play.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "program_exit.hpp"
#include "services.hpp"

namespace slope {

namespace {

namespace key = platform::key;
using platform::kClockTick;
using platform::KeyEvent;
constexpr InputRead kPauseRead{InputStream::pause};

// The notice stands in the middle of the screen, a blank either side, bright white on blue; the
// hints look the same.
constexpr int kNoticeRow = 12;
constexpr std::uint8_t kNoticeAttribute = platform::text_attribute(15, 1, false);

// Where the hints stand. The question's is two rows under the question's own (or over it, when
// the question has come down to the bottom rows); the others are in the panel right of the
// slope, from its first column, in its two rows the game leaves empty. Row 25 is not used: a
// terminal of 24 lines leaves it off.
constexpr int kQuestionHintGap = 2;
constexpr int kLowestHintRow = 24;
constexpr int kPanelColumn = 31;
constexpr int kPanelRows[] = {21, 23};

// A hint: its text (code page 437) and where it starts.
struct Hint {
  int row = 0;
  int column = 0;
  std::string text;
};

std::string padded(std::string_view text) {
  return " " + std::string(text) + " ";
}

// A text in the middle of `row`.
Hint centred(int row, std::string_view text) {
  std::string line = padded(text);
  return {row, (platform::kColumns - static_cast<int>(line.size())) / 2 + 1, std::move(line)};
}

void draw(platform::ScreenImage& image, const Hint& hint) {
  for (std::size_t i = 0; i < hint.text.size(); ++i) {
    image.at(hint.row, hint.column + static_cast<int>(i)) = {
        static_cast<std::uint8_t>(hint.text[i]), kNoticeAttribute};
  }
}

// A hint is drawn only where the game has drawn nothing: each of its cells blank on the screen.
bool has_room(const platform::ScreenImage& screen, const Hint& hint) {
  const int last = hint.column + static_cast<int>(hint.text.size()) - 1;
  if (hint.row < 1 || hint.row > platform::kRows || hint.column < 1 || last > platform::kColumns) {
    return false;
  }
  for (int column = hint.column; column <= last; ++column) {
    const std::uint8_t c = screen.at(hint.row, column).character;
    if (c != ' ' && c != 0) return false;
  }
  return true;
}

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

bool is_restart(const KeyEvent& k) {
  return !k.is_break && (k.character == 'R' || k.character == 'r');
}

// A playback pauses for the space bar too, as the page's does.
bool is_playback_pause(const KeyEvent& k) {
  return is_pause(k) || is_escape(k) || (!k.is_break && k.character == ' ');
}

// The pace a key asks a playback for: 1, 2 or 4 times, or 0.
int pace_of(const KeyEvent& k) {
  if (k.is_break) return 0;
  switch (k.character) {
    case '1':
      return 1;
    case '2':
      return 2;
    case '4':
      return 4;
    default:
      return 0;
  }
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

Play::Play(Machine& machine, const ServicesOptions& options)
    : machine_(machine),
      easy_keys_(options.easy_keys),
      easy_keys_advice_(options.easy_keys_advice),
      hints_(options.hints),
      playback_controls_(options.playback_controls) {
  machine_.set_rules(*this);
  margin_.legend = std::string(kLegend);
  show_margin();
}

void Play::set_input_tap(InputTap* tap) {
  tap_ = tap;
  margin_.legend = std::string(live()               ? kLegend
                               : playback_controls_ ? kPlaybackControlsLegend
                                                    : kPlaybackLegend);
  show_margin();
}

void Play::question_asked() {
  end_play();
  question_open_ = true;
  ask(platform::Asking::question);
}

void Play::question_answered() {
  question_open_ = false;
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

std::string caps_lock_advice(std::string_view easy_keys_advice) {
  return "(or " + std::string(easy_keys_advice) + ")";
}

std::string caps_lock_hint(std::string_view easy_keys_advice) {
  return std::string(kCapsLockOff) + " " + caps_lock_advice(easy_keys_advice);
}

const platform::ScreenImage& Play::picture(const platform::ScreenImage& screen) {
  std::vector<Hint> hints;
  if (hints_ && live() && !ending_) {
    if (question_open_) {
      const int below = screen.cursor_row + kQuestionHintGap;
      hints.push_back(centred(
          below <= kLowestHintRow ? below : screen.cursor_row - kQuestionHintGap, kQuestionHint));
    } else if (in_play_ && !margin_.hint.empty()) {
      hints.push_back({kPanelRows[0], kPanelColumn, padded(kCapsLockOff)});
      hints.push_back({kPanelRows[1], kPanelColumn, padded(caps_lock_advice(easy_keys_advice_))});
    } else if (in_play_ && games_begun_ == 1 &&
               machine_.clock().hundredths_since_set() < kPauseHintSeconds * 100) {
      hints.push_back({kPanelRows[1], kPanelColumn, padded(kPauseHint)});
    }
    std::erase_if(hints, [&screen](const Hint& hint) { return !has_room(screen, hint); });
  }
  if (hints.empty() && overlays_.empty()) return screen;
  picture_ = screen;
  for (const Hint& hint : hints) draw(picture_, hint);
  draw_overlays(picture_);
  return picture_;
}

void Play::draw_overlays(platform::ScreenImage& image) const {
  for (const auto* overlay : overlays_) overlay->draw(image);
}

void Play::game_begun() {
  ++games_begun_;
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
  // The player's pause of a playback, as the player's own in play, between two frames.
  if (pause_playback_if_wanted()) return true;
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
    pause_playback_if_wanted();
    if (tap_->next_begins(kPauseRead)) {
      play_back_pause();
    } else {
      machine_.wait_for_key(kClockTick / pace_);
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
  take_playback_keys();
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
  // Ended from outside: a playback's last screen is not held.
  ends_unheld_ = true;
  if (tap_ != nullptr) tap_->cut_short();
}

void Play::take_playback_keys() {
  // Keys typed during playback do not reach the game; only the ones for the playback count.
  machine_.pump_keys();
  bool stop = machine_.take_break();
  while (const auto k = machine_.take_typed_key()) {
    if (stop || is_quit(*k)) {
      stop = true;
      continue;
    }
    if (!playback_controls_) continue;
    if (is_restart(*k)) restart_playback();
    if (const int times = pace_of(*k); times != 0) set_pace(times);
    if (is_playback_pause(*k)) playback_pause_wanted_ = true;
  }
  if (stop) {
    tap_->stopped_by_player();
    stop_playback(0, {});
  }
}

std::optional<platform::MonoTime> Play::pause_playback_if_wanted() {
  if (!playback_pause_wanted_) return std::nullopt;
  playback_pause_wanted_ = false;
  return pause_playback();
}

platform::MonoTime Play::pause_playback() {
  // As the player's pause in play: the program sleeps until a key, which goes on. The playback's
  // own keys do what they do at any time.
  const platform::MonoTime began = machine_.now();
  for (bool go = false; !go;) {
    present_notice(kPlaybackPausedNotice);
    machine_.sleep_until_key(platform::MonoTime::max());
    while (const auto k = machine_.keyboard_key()) {
      if (k->is_break || is_quit(*k)) {
        tap_->stopped_by_player();
        stop_playback(0, {});
      }
      if (is_restart(*k)) restart_playback();
      if (const int times = pace_of(*k); times != 0) set_pace(times);
      // Behind the size notice the pause cannot be seen: only the keys above count.
      if (machine_.shows_screen()) go = true;
    }
    machine_.end_if_requested();
    machine_.take_time_stopped();
  }
  return machine_.now() - began;
}

void Play::hold_last_screen() {
  // An end asked for from outside while the screen is held ends the run at once.
  ends_unheld_ = true;
  for (bool done = false; !done;) {
    present_notice(kPlaybackEndNotice, true);
    machine_.sleep_until_key(platform::MonoTime::max());
    while (const auto k = machine_.keyboard_key()) {
      if (is_restart(*k)) restart_playback();
      // Behind the size notice, only its Q counts.
      if (machine_.shows_screen() || is_quit(*k)) done = true;
    }
    machine_.end_if_requested();
    machine_.take_time_stopped();
  }
}

void Play::set_pace(int times) {
  pace_ = times;
  machine_.set_pace(times);
}

void Play::restart_playback() {
  restarting_ = true;
  end_run(0, {});
}

void Play::end_run(int status, std::string message) {
  // A playback that came to its own end stands on its last screen until the player is done with
  // it; one that no longer fits the game ends at once, with its message.
  if (!restarting_ && playback_controls_ && !live() && !ends_unheld_ &&
      status != kInputMismatchStatus) {
    hold_last_screen();
  }
  machine_.cut_music();
  // A playback started again keeps the display, and nothing has ended for the listeners.
  if (!restarting_) {
    ending_ = true;
    machine_.give_back_display(true);
    for (auto* listener : listeners_) listener->run_ending(status, message);
  }
  throw ProgramExit(restarting_ ? ProgramExit(ProgramExit::Restart{})
                                : ProgramExit(status, std::move(message)));
}

void Play::present_notice(std::string_view notice, bool in_panel) {
  // The host's overlays stand under the notice, as on every picture; the hints do not.
  platform::ScreenImage image = machine_.screen_image();
  draw_overlays(image);
  image.cursor_visible = false;
  draw(image,
       in_panel ? Hint{kPanelRows[1], kPanelColumn, padded(notice)} : centred(kNoticeRow, notice));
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
      // A faster playback waits as much less; the player's pause of it does not count.
      const auto ticks = static_cast<std::int64_t>(1 + tap_->take_repeats(kPauseRead));
      platform::MonoTime until = machine_.now() + kClockTick * ticks / pace_;
      while (machine_.now() < until) {
        machine_.sleep_until_key(until);
        take_playback_keys();
        if (const auto paused = pause_playback_if_wanted()) {
          until += *paused;
          // What the recording showed, again in place of the player's notice.
          if (e->text == kPauseTick) {
            present_paused();
          } else {
            machine_.present();
          }
        }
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
  ends_unheld_ = true;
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
