// SPDX-License-Identifier: MIT
#include "machine.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace slope {

namespace {
using platform::kMusicTick;
}  // namespace

Machine::Machine(const platform::Devices& devices, int frames_per_second)
    : devices_(devices), clock_(devices.clock) {
  // A rate of zero or less falls back to 15, which also keeps the division below from dividing by
  // zero; 15 gives a period of about 66.7 ms.
  const int fps = frames_per_second > 0 ? frames_per_second : 15;
  rate_period_ = platform::MonoTime(std::chrono::seconds(1)) / fps;
  frame_period_ = rate_period_;
  devices_.tones.start(music_);
}

Machine::~Machine() {
  // The constructor handed the tone device a reference to music_, so the device has to stop before
  // the members are destroyed.
  devices_.tones.stop();
}

void Machine::give_back_display(bool show_last) {
  if (display_given_back_) return;
  // Set before anything is shown, so a later call returns at once even if this one is left by an
  // exception.
  display_given_back_ = true;
  if (show_last) {
    screen_.show_cursor(true);
    present();
  }
  devices_.display.give_back();
}

void Machine::end_run(int status, std::string message) {
  rules_->end_run(status, std::move(message));
  // The compiler does not take a virtual call for one that cannot return; the rules never do.
  std::terminate();
}

void Machine::run_time_error(std::string_view message) {
  screen_.line_end();
  for (const char c : message) screen_.put_char(static_cast<unsigned char>(c));
  screen_.line_end();
  screen_.line_end();
  end_run(1, std::string(message));
}

void Machine::break_program() {
  screen_.line_end();
  screen_.write_text("*Break*", true);
  end_run(130, {});
}

void Machine::end_program() {
  screen_.line_end();
  screen_.line_end();
  end_run(0, {});
}

void Machine::cut_music() {
  music_.cut();
  devices_.tones.queue_changed();
}

void Machine::pump_keys() {
  while (const auto key = devices_.keyboard.next_key()) {
    // The rules see the key first and may swap it or keep it. A break silences the music here, at
    // once, while its pending flag stays set until a reader takes it.
    if (const auto kept = rules_->take_key(*key); kept && keys_.add(*kept)) cut_music();
  }
  end_if_requested();
  if (const auto stopped = devices_.keyboard.take_time_stopped(); stopped > platform::MonoTime{}) {
    rules_->stopped_for(stopped);
  }
}

bool Machine::take_break() {
  const bool pending = keys_.break_pending();
  keys_.clear_break();
  return pending;
}

void Machine::end_if_requested() {
  if (const auto status = devices_.keyboard.end_requested()) {
    // The rules must hear of the outside request before end_run, which does not come back.
    rules_->cut_short();
    end_run(*status, {});
  }
}

void Machine::wait_for_key(std::optional<platform::MonoTime> timeout) {
  // Keys that have already arrived must be collected first, or the wait would begin with one in
  // hand.
  pump_keys();
  if (!keys_.empty()) return;
  present();
  devices_.keyboard.wait_for_key(timeout ? devices_.clock.now() + *timeout
                                         : platform::MonoTime::max());
  // The wait can end with no key, at the timeout for instance, so callers check the buffer again.
  pump_keys();
}

bool Machine::buttons_can_end_wait() {
  return buttons_on_ && devices_.joystick.attached();
}

void Machine::queue_tones(const std::vector<platform::Tone>& tones) {
  for (const auto& tone : tones) {
    // A refused tone is offered again until it fits, so the order of the tones is kept.
    while (!music_.push(tone)) {
      // A full queue waits for a free place; only the break key ends the wait.
      devices_.tones.queue_changed();
      pump_keys();
      if (keys_.break_pending()) break_program();
      devices_.clock.sleep_until(devices_.clock.now() + kMusicTick);
    }
  }
  devices_.tones.queue_changed();
}

std::string Machine::recorded(const InputRead& read, std::string text) {
  rules_->record(InputEvent{read, text, 0, false});
  return text;
}

int Machine::recorded(const InputRead& read, int value) {
  rules_->record(InputEvent{read, {}, value, false});
  return value;
}

std::string Machine::repeat_char(int n, int code) {
  // Checked before the casts: a negative count would turn into a huge size.
  if (n < 0 || n > 255 || code < 0 || code > 255) run_time_error(kIllegalFunctionCall);
  return std::string(static_cast<std::size_t>(n), static_cast<char>(code));
}

std::string Machine::poll_key() {
  constexpr InputRead kPoll{InputStream::poll};
  if (const auto* e = rules_->replay(kPoll)) return e->text;
  pump_keys();
  // A pending break is reported ahead of typed keys, even those typed before it.
  if (take_break()) {
    return recorded(kPoll, std::string(1, static_cast<char>(platform::key::kBreakCharacter)));
  }
  if (const auto key = keys_.take()) return recorded(kPoll, key_text(*key));
  // A poll that finds nothing is recorded too, so that a playback meets the same sequence of
  // polls.
  return recorded(kPoll, std::string());
}

int Machine::read_stick(int n) {
  if (n < 0 || n > 3) run_time_error(kIllegalFunctionCall);
  const InputRead read{InputStream::stick, n};
  if (const auto* e = rules_->replay(read)) return e->value;
  // Only stick 0 measures, and it refreshes every axis; 1 to 3 return what the last live read of 0
  // stored, so a caller reads 0 first.
  if (n == 0) {
    // An axis that gives no signal keeps its previous reading.
    const auto measured = devices_.joystick.measure_axes();
    for (std::size_t i = 0; i < measured.size(); ++i) {
      if (measured[i]) stick_readings_[i] = *measured[i];
    }
    rules_->stick_measured(measured[0].has_value());
  }
  return recorded(read, stick_readings_[static_cast<std::size_t>(n)]);
}

void Machine::enable_buttons() {
  if (buttons_on_) return;
  buttons_on_ = true;
  // Presses before sampling was switched on are not latched.
  devices_.joystick.buttons_down_since_last_call();
  button_latches_ = 0;
}

int Machine::read_button(int n) {
  if (n < 0 || n > 7 || !buttons_on_) run_time_error(kIllegalFunctionCall);
  const InputRead read{InputStream::button, n};
  if (const auto* e = rules_->replay(read)) return e->value;
  // Two numbers share a button: 4 asks whether button 2 was pressed since last asked, 5 whether it
  // is down now.
  const int button = n / 2;
  if (n % 2 == 1) return recorded(read, devices_.joystick.button_down(button) ? -1 : 0);
  // The device reports the presses of all buttons together, so they are merged into the latches;
  // otherwise reading one button would lose another's press.
  button_latches_ |= devices_.joystick.buttons_down_since_last_call();
  const unsigned bit = 1u << button;
  const bool latched = (button_latches_ & bit) != 0;
  // Only this button's latch is used up; the others wait for their own reads.
  button_latches_ &= ~bit;
  return recorded(read, latched ? -1 : 0);
}

void Machine::play_music(std::string_view text) {
  auto tones = parse_music(text, music_settings_);
  if (!tones) run_time_error(kIllegalFunctionCall);
  queue_tones(*tones);
  if (!music_settings_.background) {
    // Foreground music holds the program until it has played.
    while (music_.queued() > 0) {
      pump_keys();
      if (keys_.break_pending()) break_program();
      devices_.clock.sleep_until(devices_.clock.now() + kMusicTick);
    }
  }
}

std::string Machine::read_clock() {
  constexpr InputRead kClock{InputStream::clock};
  if (const auto* e = rules_->replay(kClock)) return e->text;
  return recorded(kClock, clock_.read());
}

void Machine::set_clock(std::string_view text) {
  if (!clock_.set(text)) run_time_error(kIllegalFunctionCall);
}

void Machine::sleep_until_next_frame(bool afresh) {
  const auto now = devices_.clock.now();
  if (afresh || !pacing_started_) {
    pacing_started_ = true;
    next_frame_ = now + frame_period_;
  } else {
    // Counting from the old deadline keeps small delays from adding up. With a 100 ms period and a
    // deadline of 1000, a call at 1150 keeps 1100 and the next is due at 1200; a call at 1250 is
    // 150 late, so the deadline becomes 1250.
    next_frame_ += frame_period_;
    // After a stall the frames do not rush to catch up: the late frame starts a new deadline.
    if (now - next_frame_ > frame_period_) next_frame_ = now;
  }
  devices_.clock.sleep_until(next_frame_);
}

void Machine::set_pace(int times) {
  // Always taken from the base rate, so repeated calls do not multiply; anything below 1 counts as
  // 1.
  frame_period_ = rate_period_ / std::max(times, 1);
  // The old deadline was set with the former period, so the next frame starts a new one.
  pacing_started_ = false;
}

}  // namespace slope
