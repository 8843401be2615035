// SPDX-License-Identifier: MIT
// The rules of play the game's machine never had: the pause, the size notice, the easy keys and
// the hint (services.hpp says what they do).

#include <cstdint>
#include <string>

#include "pc_keys.hpp"
#include "services_impl.hpp"

namespace slope {

namespace {

using platform::kClockTick;
constexpr InputRead kPauseRead{InputStream::pause};

// The notice stands in the middle of the screen, a blank either side, bright white on blue.
constexpr int kNoticeRow = 12;
constexpr std::uint8_t kNoticeAttribute = platform::text_attribute(15, 1, false);

bool is_quit(const platform::KeyEvent& key) {
  return !key.is_break && (key.character == 'Q' || key.character == 'q');
}

bool is_pause(const platform::KeyEvent& key) {
  if (key.is_break) return false;
  return key.character == 'P' || key.character == 'p' ||
         (key.character == 0 && key.scan_code == platform::key::kPause);
}

// The steering key an easy key stands for, or 0.
char easy_steering(const platform::KeyEvent& key) {
  if (key.is_break) return 0;
  switch (key.character) {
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
  switch (key.scan_code) {
    case platform::key::kLeft:
      return 'F';
    case platform::key::kDown:
      return 'G';
    case platform::key::kRight:
      return 'H';
    default:
      return 0;
  }
}

}  // namespace

void Services::Impl::take_key(platform::KeyEvent key) {
  if (live() && !devices.display.shows_screen()) {
    // The size notice says "press Q to quit"; any other key would be typed blind.
    if (is_quit(key)) quit_from_pause();
    if (!key.is_break) return;
  }
  if (in_play && live()) {
    if (is_pause(key)) {
      pause_wanted = true;
      return;
    }
    if (options.easy_keys) {
      if (const char steer = easy_steering(key); steer != 0) {
        key = platform::KeyEvent{static_cast<std::uint8_t>(steer),
                                 platform::key::alt_letter_scan_code(steer), false};
      }
    } else if (key.character == 'f' || key.character == 'g' || key.character == 'h') {
      margin.hint = std::string(kCapsLockHint);
      show_margin();
    } else if (!margin.hint.empty() &&
               (key.character == 'F' || key.character == 'G' || key.character == 'H')) {
      // The player has found the keys.
      margin.hint.clear();
      show_margin();
    }
  }
  if (keys.add(key)) cut_music();
}

void Services::Impl::end_play() {
  if (!in_play) return;
  in_play = false;
  pause_wanted = false;
  // Whole seconds as TIME showed them: rounded to the nearest.
  if (watcher != nullptr) watcher->game_ended((clock.hundredths_since_set() + 50) / 100);
}

void Services::Impl::present_paused() {
  platform::ScreenImage image = screen.image();
  image.cursor_visible = false;
  const std::string text = " " + std::string(kPauseNotice) + " ";
  const int first = (platform::kColumns - static_cast<int>(text.size())) / 2 + 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    image.at(kNoticeRow, first + static_cast<int>(i)) = {static_cast<std::uint8_t>(text[i]),
                                                         kNoticeAttribute};
  }
  devices.display.present(image);
}

void Services::Impl::pause_play() {
  pause_wanted = false;
  const platform::MonoTime began = devices.clock.now();
  // Nothing moves in a pause, so the program sleeps until a key comes (a resize wakes it too).
  // What a recording needs is how long the pause lasted: one "wait" for each clock tick of it, so
  // that a playback pauses as long.
  std::int64_t ticks_written = 0;
  for (bool go = false; !go;) {
    present_paused();
    devices.keyboard.wait_for_key(platform::MonoTime::max());
    write_down_ticks(began, kPauseTick, ticks_written);
    while (const auto key = devices.keyboard.next_key()) {
      if (is_quit(*key)) quit_from_pause();
      // Behind the size notice the pause cannot be seen, and only Q counts.
      if (devices.display.shows_screen()) go = true;
    }
    end_if_requested();
    // A stop in the middle of the pause is part of it.
    devices.keyboard.take_time_stopped();
  }
  recorded(kPauseRead, std::string(kPauseGo));
  clock.hold(devices.clock.now() - began);
}

void Services::Impl::play_back_pause() {
  // A pause shows its notice once, as the recording showed it; then each tick is waited, of a
  // pause or of the wait at game over.
  bool shown = false;
  for (;;) {
    const InputEvent* e = replay(kPauseRead);
    if (e->text == kPauseTick || e->text == kIdleTick) {
      if (!shown) {
        if (e->text == kPauseTick) {
          present_paused();
        } else {
          present();
        }
        shown = true;
      }
      // The ticks of one line are waited in one go, however many: a playback that does not
      // wait (a timedemo) is through them at once.
      const auto ticks = static_cast<std::int64_t>(1 + tap->take_repeats(kPauseRead));
      const platform::MonoTime until = devices.clock.now() + kClockTick * ticks;
      while (devices.clock.now() < until) {
        devices.keyboard.wait_for_key(until);
        stop_if_player_stops();
      }
      continue;
    }
    // A pause in play that ended within its first tick showed its notice all the same.
    if (!shown && in_play) present_paused();
    if (e->text == kPauseQuit) quit_from_pause();
    return;
  }
}

void Services::Impl::quit_from_pause() {
  recorded(kPauseRead, std::string(kPauseQuit));
  // As end_program() ends the run.
  screen.line_end();
  cut_music();
  screen.line_end();
  give_back_display();
  throw ProgramExit(0);
}

void Services::set_play_watcher(PlayWatcher* watcher) {
  impl_->watcher = watcher;
}

void Services::show_best(std::string text) {
  if (impl_->margin.best == text) return;
  impl_->margin.best = std::move(text);
  impl_->show_margin();
}

}  // namespace slope
