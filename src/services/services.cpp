// SPDX-License-Identifier: MIT
#include "services.hpp"

#include <cmath>
#include <thread>

#include "pc_keys.hpp"
#include "services_impl.hpp"

namespace slope {

namespace {
// The joystick buttons are sampled once a clock tick.
using platform::kClockTick;
using platform::kMusicTick;
}  // namespace

Services::Impl::Impl(const platform::Devices& d, ServicesOptions o)
    : devices(d), options(o), clock(d.clock) {
  const int fps = options.frames_per_second > 0 ? options.frames_per_second : 15;
  frame_period = platform::MonoTime(std::chrono::seconds(1)) / fps;
  devices.tones.start(music);
}

Services::Impl::~Impl() {
  devices.tones.stop();
}

void Services::Impl::give_back_display() {
  screen.show_cursor(true);
  present();
  if (!display_restored) {
    display_restored = true;
    devices.display.restore();
  }
}

void Services::Impl::run_time_error(std::string_view message) {
  screen.line_end();
  for (const char c : message) screen.put_char(static_cast<unsigned char>(c));
  screen.line_end();
  screen.line_end();
  cut_music();
  give_back_display();
  throw ProgramExit(1, std::string(message));
}

void Services::Impl::break_program() {
  screen.line_end();
  screen.write_text("*Break*", true);
  give_back_display();
  throw ProgramExit(130);
}

void Services::Impl::cut_music() {
  music.cut();
  devices.tones.queue_changed();
}

void Services::Impl::pump_keys() {
  while (const auto key = devices.keyboard.next_key()) take_key(*key);
  end_if_requested();
  if (const auto stopped = devices.keyboard.take_time_stopped(); stopped > platform::MonoTime{}) {
    // TIME does not jump over the time the program was stopped, and play waits for the player.
    if (game_on) clock.hold(stopped);
    if (in_play && live()) pause_wanted = true;
  }
}

void Services::Impl::end_if_requested() {
  if (const auto status = devices.keyboard.end_requested()) {
    if (tap != nullptr) tap->cut_short();
    cut_music();
    give_back_display();
    throw ProgramExit(*status);
  }
}

void Services::Impl::wait_for_key(std::optional<platform::MonoTime> timeout) {
  pump_keys();
  if (!keys.empty()) return;
  present();
  devices.keyboard.wait_for_key(timeout ? devices.clock.now() + *timeout
                                        : platform::MonoTime::max());
  pump_keys();
}

void Services::Impl::wait_for_key_written_down() {
  pump_keys();
  if (!keys.empty()) return;
  present();
  const platform::MonoTime began = devices.clock.now();
  devices.keyboard.wait_for_key(platform::MonoTime::max());
  std::int64_t ticks = 0;
  write_down_ticks(began, kIdleTick, ticks);
  // A wait shorter than a tick is not written down: a playback waits a tick a pass for it.
  if (ticks > 0) recorded(InputRead{InputStream::pause}, std::string(kPauseGo));
  pump_keys();
}

void Services::Impl::write_down_ticks(platform::MonoTime began, std::string_view tick,
                                      std::int64_t& written) {
  if (tap == nullptr) return;
  for (const auto ticks = (devices.clock.now() - began) / kClockTick; written < ticks; ++written) {
    recorded(InputRead{InputStream::pause}, std::string(tick));
  }
}

void Services::Impl::queue_tones(const std::vector<platform::Tone>& tones) {
  for (const auto& tone : tones) {
    while (!music.push(tone)) {
      // A full queue waits for a free place; only the break key ends the wait.
      devices.tones.queue_changed();
      pump_keys();
      if (keys.break_pending()) break_program();
      devices.clock.sleep_until(devices.clock.now() + kMusicTick);
    }
  }
  devices.tones.queue_changed();
}

Services::Services(const platform::Devices& devices, ServicesOptions options)
    : impl_(std::make_unique<Impl>(devices, options)) {}
Services::~Services() = default;

void Services::set_up_text_screen() {
  impl_->screen.set_up_text_screen();
}
void Services::set_colour(std::optional<int> foreground, std::optional<int> background,
                          std::optional<int> border) {
  impl_->screen.set_colour(foreground, background, border);
}
void Services::clear_screen() {
  impl_->screen.clear_screen();
}
void Services::move_cursor(int row, int column) {
  impl_->screen.move_cursor(row, column);
}
void Services::write_text(std::string_view text, bool line_end) {
  impl_->screen.write_text(text, line_end);
}
void Services::write_number(int value, bool line_end) {
  impl_->screen.write_number(value, line_end);
}

std::string Services::repeat_char(int n, int code) {
  if (n < 0 || n > 255 || code < 0 || code > 255) impl_->run_time_error(kIllegalFunctionCall);
  return std::string(static_cast<std::size_t>(n), static_cast<char>(code));
}

void Services::release_display() {
  if (impl_->display_restored) return;
  impl_->display_restored = true;
  impl_->devices.display.restore();
}

void Services::restore_screen() {
  impl_->screen.line_end();
  impl_->give_back_display();
}

std::string Services::poll_key() {
  constexpr InputRead kPoll{InputStream::poll};
  if (const auto* e = impl_->replay(kPoll)) return e->text;
  impl_->pump_keys();
  if (impl_->keys.break_pending()) {
    impl_->keys.clear_break();
    return impl_->recorded(kPoll,
                           std::string(1, static_cast<char>(platform::key::kBreakCharacter)));
  }
  if (const auto key = impl_->keys.take()) return impl_->recorded(kPoll, key_text(*key));
  return impl_->recorded(kPoll, std::string());
}

std::string Services::read_line(std::string_view prompt) {
  impl_->end_play();
  return impl_->read_line(prompt);
}

int Services::read_stick(int n) {
  if (n < 0 || n > 3) impl_->run_time_error(kIllegalFunctionCall);
  const InputRead read{InputStream::stick, n};
  if (const auto* e = impl_->replay(read)) return e->value;
  if (n == 0) {
    // An axis that gives no signal keeps its previous reading.
    const auto measured = impl_->devices.joystick.measure_axes();
    for (std::size_t i = 0; i < measured.size(); ++i) {
      if (measured[i]) impl_->stick_readings[i] = *measured[i];
    }
  }
  return impl_->recorded(read, impl_->stick_readings[static_cast<std::size_t>(n)]);
}

void Services::enable_buttons() {
  impl_->end_play();
  if (impl_->buttons_on) return;
  impl_->buttons_on = true;
  // Presses before sampling was switched on are not latched.
  impl_->devices.joystick.buttons_down_since_last_call();
  impl_->button_latches = 0;
}

int Services::read_button(int n) {
  if (n < 0 || n > 7 || !impl_->buttons_on) impl_->run_time_error(kIllegalFunctionCall);
  const InputRead read{InputStream::button, n};
  if (const auto* e = impl_->replay(read)) return e->value;
  const int button = n / 2;
  if (n % 2 == 1)
    return impl_->recorded(read, impl_->devices.joystick.button_down(button) ? -1 : 0);
  impl_->button_latches |= impl_->devices.joystick.buttons_down_since_last_call();
  const unsigned bit = 1u << button;
  const bool latched = (impl_->button_latches & bit) != 0;
  impl_->button_latches &= ~bit;
  return impl_->recorded(read, latched ? -1 : 0);
}

void Services::play_music(std::string_view text) {
  auto tones = parse_music(text, impl_->music_settings);
  if (!tones) impl_->run_time_error(kIllegalFunctionCall);
  impl_->queue_tones(*tones);
  if (!impl_->music_settings.background) {
    // Foreground music holds the program until it has played.
    while (impl_->music.queued() > 0) {
      impl_->pump_keys();
      if (impl_->keys.break_pending()) impl_->break_program();
      impl_->devices.clock.sleep_until(impl_->devices.clock.now() + kMusicTick);
    }
  }
}

std::string Services::read_clock() {
  constexpr InputRead kClock{InputStream::clock};
  if (const auto* e = impl_->replay(kClock)) return e->text;
  return impl_->recorded(kClock, impl_->clock.read());
}
void Services::set_clock(std::string_view text) {
  if (!impl_->clock.set(text)) impl_->run_time_error(kIllegalFunctionCall);
  impl_->game_on = true;
  impl_->in_play = true;
  impl_->pause_wanted = false;
  if (impl_->tap) impl_->tap->game_begun();
}

void Services::seed_random(int n) {
  impl_->random.seed(n);
}
float Services::next_random() {
  return impl_->random.next();
}
int Services::random_int(int k, int c) {
  const float product = static_cast<float>(k) * impl_->random.next();
  return static_cast<int>(std::floor(product)) + c;
}

void Services::end_program() {
  impl_->screen.line_end();
  impl_->cut_music();
  restore_screen();
  throw ProgramExit(0);
}

void Services::finish_frame() {
  auto& d = impl_->devices;
  impl_->present();
  impl_->pump_keys();
  if (impl_->in_play && impl_->live() && (impl_->pause_wanted || !d.display.shows_screen())) {
    impl_->pause_play();
    // The frame after the pause comes a whole period after it.
    impl_->pacing_started = false;
  } else if (!impl_->live() && impl_->tap->next_begins(InputRead{InputStream::pause})) {
    // A playback pauses where the recording did, between the same two frames.
    impl_->play_back_pause();
    impl_->pacing_started = false;
  }
  const auto now = d.clock.now();
  if (!impl_->pacing_started) {
    impl_->pacing_started = true;
    impl_->next_frame = now + impl_->frame_period;
  } else {
    impl_->next_frame += impl_->frame_period;
    // After a stall the frames do not rush to catch up: the late frame starts a new deadline.
    if (now - impl_->next_frame > impl_->frame_period) impl_->next_frame = now;
  }
  d.clock.sleep_until(impl_->next_frame);
}

void Services::wait_for_input() {
  impl_->end_play();
  if (!impl_->live()) {
    // A playback waits as long as the recording wrote down, or a clock tick a pass.
    if (impl_->tap->next_begins(InputRead{InputStream::pause})) {
      impl_->play_back_pause();
    } else {
      impl_->wait_for_key(kClockTick);
    }
    return;
  }
  // A press can end the wait only once sampling is on and a stick answers; the buttons are then
  // looked at once a clock tick, and a recording's passes are its timing. Otherwise only a key
  // can end it, and the program sleeps until one comes.
  if (impl_->buttons_on && impl_->devices.joystick.attached()) {
    impl_->wait_for_key(kClockTick);
  } else {
    impl_->wait_for_key_written_down();
  }
}

const platform::ScreenImage& Services::screen_image() const {
  return impl_->screen.image();
}

}  // namespace slope
