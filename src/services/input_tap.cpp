// SPDX-License-Identifier: MIT
// The outside reads of a run, through the tap when one is set.

#include <utility>

#include "pc_keys.hpp"
#include "services_impl.hpp"

namespace slope {

namespace {

platform::KeyEvent key_of(const InputEvent& e) {
  if (e.text.size() == 2 && e.text[0] == '\0') {
    return platform::KeyEvent{0, static_cast<std::uint8_t>(e.text[1])};
  }
  return platform::KeyEvent{static_cast<std::uint8_t>(e.text.empty() ? 0 : e.text[0]), 0};
}

}  // namespace

const InputEvent* Services::Impl::replay(const InputRead& read) {
  if (!tap) return nullptr;
  // Once the clock is set a game is on, and each of its frames shows the clock once.
  if (read.stream == InputStream::clock && game_on) tap->frame_shown();
  if (!tap->plays_back()) return nullptr;

  stop_if_player_stops();

  // A pause stands before the read that came after it.
  if (read.stream != InputStream::pause && tap->next_begins(InputRead{InputStream::pause})) {
    play_back_pause();
  }
  const InputEvent* e = tap->replay(read);
  if (e == nullptr) {
    // Where a recording was cut short, its playback ends as the recorded run did: from
    // outside, with the screen of its last frame.
    if (tap->recording_ends_here()) {
      cut_music();
      give_back_display();
      throw ProgramExit(0, tap->problem());
    }
    stop_playback(kInputMismatchStatus, tap->problem());
  }
  // The break key cut the music off when it was pressed.
  if (read.stream == InputStream::poll && e->text.size() == 1 &&
      static_cast<std::uint8_t>(e->text[0]) == platform::key::kBreakCharacter) {
    cut_music();
  }
  return e;
}

void Services::Impl::stop_if_player_stops() {
  // Keys typed during playback do not reach the game; only the ones that stop it count.
  pump_keys();
  bool stop = keys.break_pending();
  keys.clear_break();
  while (const auto k = keys.take()) {
    if (k->character == 'Q' || k->character == 'q') stop = true;
  }
  if (stop) {
    tap->stopped_by_player();
    stop_playback(0, {});
  }
}

std::string Services::Impl::recorded(const InputRead& read, std::string text) {
  if (tap) tap->record(InputEvent{read, text, 0, false});
  return text;
}

int Services::Impl::recorded(const InputRead& read, int value) {
  if (tap) tap->record(InputEvent{read, {}, value, false});
  return value;
}

std::optional<platform::KeyEvent> Services::Impl::replayed_line_key() {
  const auto* e = replay(InputRead{InputStream::line});
  if (e == nullptr) return std::nullopt;
  if (e->is_break) {
    cut_music();
    screen.show_cursor(false);
    break_program();
  }
  return key_of(*e);
}

platform::KeyEvent Services::Impl::recorded_line_key(platform::KeyEvent key) {
  if (tap) {
    InputEvent e{InputRead{InputStream::line}, {}, 0, key.is_break};
    if (!key.is_break) e.text = key_text(key);
    tap->record(e);
  }
  return key;
}

void Services::Impl::stop_playback(int status, std::string message) {
  if (status == 0) screen.line_end();
  cut_music();
  give_back_display();
  throw ProgramExit(status, std::move(message));
}

void Services::set_input_tap(InputTap* tap) {
  impl_->tap = tap;
}

}  // namespace slope
