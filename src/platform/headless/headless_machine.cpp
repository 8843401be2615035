// SPDX-License-Identifier: MIT
#include "headless/headless_machine.hpp"

#include <algorithm>
#include <utility>

#include "charset/cp437.hpp"
#include "charset/utf8.hpp"

namespace slope::platform::headless {

// Simulates the screen, keyboard, joystick, tone device and clock in memory, on a clock that moves
// only through State::advance_to. Calls such as type_key, set_button and request_end write a
// script into one shared State, and the five device classes read it back through the interfaces
// the game plays on. Sleeping or waiting for a key jumps the clock ahead at once, and each jump
// also plays the queued tones up to the new time. Frames, tones, sleeps and waits are recorded
// there for the caller to inspect. Nothing locks, so the machine and its devices belong on one
// thread.
struct HeadlessMachine::State {
  MonoTime now{};
  std::int32_t time_of_day_at_zero = 0;

  ScreenImage screen{};
  int presents = 0;
  bool given_back = false;
  std::function<void(const ScreenImage&)> present_hook;
  bool shows_screen = true;
  Margin margin;
  MonoTime stopped{};  // stopped from outside and not yet told

  struct TimedKey {
    MonoTime at;
    KeyEvent key;
  };
  // A deque, since keys are taken from the front while type_key may insert anywhere.
  std::deque<TimedKey> keys;  // kept in order of `at`
  std::optional<int> end_status;
  MonoTime end_at{};
  int key_waits = 0;
  int sleeps = 0;

  AxisReadings axes{};
  std::array<bool, kButtons> buttons_down{};
  // Bit 1 << button, set by a press and kept after the release until buttons_down_since_last_call
  // reports it.
  unsigned buttons_seen_down = 0;

  ToneSource* source = nullptr;
  std::vector<PlayedTone> played;
  bool tone_active = false;
  std::uint64_t tone_start_cycle = 0;  // of the tone in progress
  std::uint64_t tone_end_cycle = 0;
  std::uint32_t cut_seen = 0;

  // Plays the queue up to the cycle `until`: tones follow each other without a gap.
  void play_until(std::uint64_t until) {
    if (source == nullptr) return;
    const auto cuts = source->cut_count();
    if (cuts != cut_seen) {
      cut_seen = cuts;
      if (tone_active) {
        // A tone that had already run out before the cut was noticed counts only to its own end.
        // For a tone over cycles 1000 to 1600, a cut seen at 1300 leaves 300 cycles played, and
        // one seen at 2000 leaves 600.
        const auto at = std::min(until, tone_end_cycle);
        played.back().cycles_played = at - tone_start_cycle;
        tone_active = false;
        tone_end_cycle = at;
      }
    }
    for (;;) {
      if (tone_active && tone_end_cycle > until) return;
      // After an idle spell the next tone starts at `until`; after a tone still marked active it
      // starts at that tone's end. With a tone ending at 1600 and `until` at 2000, the next one
      // starts at 1600.
      std::uint64_t start = until;
      if (tone_active) {
        start = tone_end_cycle;
        tone_active = false;
      }
      const auto next = source->next_tone();
      if (!next) return;
      tone_active = true;
      tone_start_cycle = start;
      tone_end_cycle = start + std::uint64_t{next->duration_ticks} * kTimerCyclesPerTick;
      // Recorded at its full length when it starts; a cut or stop() shortens the entry later.
      played.push_back({timer_cycles_to_time(start), *next, tone_end_cycle - start});
    }
  }

  void advance_to(MonoTime t) {
    // A time already passed changes nothing, so the clock never goes back and the unsigned cycle
    // counts never have to run backwards.
    if (t <= now) return;
    // Tones that end before `t` hand over to the next one at their exact end.
    now = t;
    play_until(time_to_timer_cycles_up(t));
  }
};

class HeadlessMachine::HeadlessDisplay final : public Display {
 public:
  explicit HeadlessDisplay(State& s) : s_(s) {}
  void present(const ScreenImage& image) override {
    s_.screen = image;
    ++s_.presents;
    if (s_.present_hook) s_.present_hook(s_.screen);
  }
  void give_back() override { s_.given_back = true; }
  bool shows_screen() override { return s_.shows_screen; }
  void show_margin(const Margin& margin) override { s_.margin = margin; }

 private:
  State& s_;
};

class HeadlessMachine::HeadlessKeyboard final : public Keyboard {
 public:
  explicit HeadlessKeyboard(State& s) : s_(s) {}
  std::optional<KeyEvent> next_key() override {
    if (s_.keys.empty() || s_.keys.front().at > s_.now) return std::nullopt;
    const auto key = s_.keys.front().key;
    s_.keys.pop_front();
    return key;
  }
  // Moves the clock to the earliest of the deadline, the first key and an end still to come: with
  // a deadline of 100 ms, a key at 40 and an end at 70, it stops at 40. A key already due leaves
  // the clock where it is.
  void wait_for_key(MonoTime deadline) override {
    ++s_.key_waits;
    auto until = deadline;
    if (!s_.keys.empty()) until = std::min(until, s_.keys.front().at);
    if (s_.end_status && s_.end_at > s_.now) until = std::min(until, s_.end_at);
    // A wait for a key that nothing scripted will bring: the machine cannot tell when the player
    // would have typed, so its clock stands still.
    if (until == MonoTime::max()) return;
    s_.advance_to(until);
  }
  std::optional<int> end_requested() override {
    // The request is not cleared, so once due it is reported on every call.
    if (s_.end_status && s_.end_at <= s_.now) return s_.end_status;
    return std::nullopt;
  }
  MonoTime take_time_stopped() override { return std::exchange(s_.stopped, MonoTime{}); }

 private:
  State& s_;
};

class HeadlessMachine::HeadlessJoystick final : public Joystick {
 public:
  explicit HeadlessJoystick(State& s) : s_(s) {}
  AxisReadings measure_axes() override { return s_.axes; }
  bool button_down(int button) override {
    return button >= 0 && button < kButtons && s_.buttons_down[button];
  }
  // Joins the presses remembered since the last call with the buttons held now. With button 0 held
  // and button 2 tapped, the first call gives 5 and the next gives 1.
  unsigned buttons_down_since_last_call() override {
    unsigned bits = s_.buttons_seen_down;
    for (int b = 0; b < kButtons; ++b) {
      if (s_.buttons_down[b]) bits |= 1u << b;
    }
    s_.buttons_seen_down = 0;
    return bits;
  }

 private:
  State& s_;
};

class HeadlessMachine::HeadlessTones final : public ToneOutput {
 public:
  explicit HeadlessTones(State& s) : s_(s) {}
  void start(ToneSource& source) override {
    s_.source = &source;
    // Cuts made before the start are taken as seen, so they cannot cut the first tone.
    s_.cut_seen = source.cut_count();
  }
  void queue_changed() override { s_.play_until(time_to_timer_cycles_up(s_.now)); }
  void stop() override {
    // Catches up first, so that tones finished by now keep their full length and only the one in
    // progress is shortened.
    s_.play_until(time_to_timer_cycles_up(s_.now));
    if (s_.tone_active) {
      const auto at = std::max(s_.tone_start_cycle, time_to_timer_cycles_up(s_.now));
      s_.played.back().cycles_played = at - s_.tone_start_cycle;
      s_.tone_active = false;
    }
    // Without a source play_until returns at once, which keeps the promise that the source is not
    // touched after stop().
    s_.source = nullptr;
  }

 private:
  State& s_;
};

class HeadlessMachine::HeadlessClock final : public Clock {
 public:
  explicit HeadlessClock(State& s) : s_(s) {}
  std::int32_t time_of_day_cs() override {
    const auto hundredths = std::chrono::duration_cast<Hundredths>(s_.now).count();
    // Wraps at midnight: 8,639,990 at zero plus 150 ms is 8,640,005, which gives 5.
    return static_cast<std::int32_t>((s_.time_of_day_at_zero + hundredths) % kHundredthsPerDay);
  }
  MonoTime now() override { return s_.now; }
  void sleep_until(MonoTime deadline) override {
    ++s_.sleeps;
    s_.advance_to(deadline);
  }

 private:
  State& s_;
};

// The devices hold references to the State, so it must stay at one address for as long as they are
// used.
struct HeadlessMachine::Owned {
  HeadlessDisplay display;
  HeadlessKeyboard keyboard;
  HeadlessJoystick joystick;
  HeadlessTones tones;
  HeadlessClock clock;
  explicit Owned(State& s) : display(s), keyboard(s), joystick(s), tones(s), clock(s) {}
};

// Owned binds to *state_, so the class must declare state_ before owned_: members are initialised
// in the order of declaration.
HeadlessMachine::HeadlessMachine()
    : state_(std::make_unique<State>()), owned_(std::make_unique<Owned>(*state_)) {}
// Defined here because deleting State and Owned needs their complete types.
HeadlessMachine::~HeadlessMachine() = default;

Devices HeadlessMachine::devices() {
  return Devices{owned_->display, owned_->keyboard, owned_->joystick, owned_->tones, owned_->clock};
}

MonoTime HeadlessMachine::now() const {
  return state_->now;
}
void HeadlessMachine::advance_to(MonoTime t) {
  state_->advance_to(t);
}
void HeadlessMachine::set_time_of_day_cs(std::int32_t hundredths) {
  state_->time_of_day_at_zero = hundredths;
}

void HeadlessMachine::type_key(KeyEvent key, MonoTime at) {
  auto& keys = state_->keys;
  // upper_bound places a key after those with the same time, so keys typed for one moment come out
  // in the order they were added; type_text relies on this.
  const auto pos = std::upper_bound(keys.begin(), keys.end(), at,
                                    [](MonoTime t, const State::TimedKey& k) { return t < k.at; });
  keys.insert(pos, State::TimedKey{at, key});
}
// Each byte becomes one key's character code, with no UTF-8 decoding.
void HeadlessMachine::type_text(std::string_view text, MonoTime at) {
  for (const char c : text) type_key(KeyEvent{static_cast<std::uint8_t>(c), 0, false}, at);
}
void HeadlessMachine::press_break(MonoTime at) {
  type_key(KeyEvent{0, 0, true}, at);
}
void HeadlessMachine::request_end(int status, MonoTime at) {
  state_->end_status = status;
  state_->end_at = at;
}
std::size_t HeadlessMachine::keys_waiting() const {
  return state_->keys.size();
}

void HeadlessMachine::set_axes(const AxisReadings& readings) {
  state_->axes = readings;
}
void HeadlessMachine::set_axis(int axis, std::optional<std::uint8_t> reading) {
  state_->axes.at(static_cast<std::size_t>(axis)) = reading;
}
void HeadlessMachine::set_button(int button, bool down) {
  // at() throws for a button out of range, before the shift below can use it.
  state_->buttons_down.at(static_cast<std::size_t>(button)) = down;
  if (down) state_->buttons_seen_down |= 1u << button;
}
// Leaves the button up but remembered: button_down says no, while the next
// buttons_down_since_last_call still reports the press.
void HeadlessMachine::tap_button(int button) {
  state_->buttons_down.at(static_cast<std::size_t>(button)) = false;
  state_->buttons_seen_down |= 1u << button;
}

const ScreenImage& HeadlessMachine::screen() const {
  return state_->screen;
}
int HeadlessMachine::presents() const {
  return state_->presents;
}
void HeadlessMachine::set_shows_screen(bool shows) {
  state_->shows_screen = shows;
}

const Margin& HeadlessMachine::margin() const {
  return state_->margin;
}

// The clock and the tones run on through the stop; the length adds up until take_time_stopped
// hands it over and resets it.
void HeadlessMachine::stop_for(MonoTime d) {
  state_->advance_to(state_->now + d);
  state_->stopped += d;
}

bool HeadlessMachine::given_back() const {
  return state_->given_back;
}
void HeadlessMachine::on_present(std::function<void(const ScreenImage&)> hook) {
  state_->present_hook = std::move(hook);
}
const std::vector<PlayedTone>& HeadlessMachine::played_tones() const {
  return state_->played;
}
bool HeadlessMachine::sounding() const {
  // A silence entry keeps the device busy but the speaker off.
  return state_->tone_active && state_->played.back().tone.divisor != 0 &&
         state_->tone_end_cycle > time_to_timer_cycles_up(state_->now);
}
int HeadlessMachine::sleeps() const {
  return state_->sleeps;
}
int HeadlessMachine::key_waits() const {
  return state_->key_waits;
}

// Columns count from 1 and `last` is included. Characters outside ASCII take several bytes, so a
// byte offset in the result need not match a column.
std::string row_text(const ScreenImage& image, int row, int first, int last) {
  std::string out;
  for (int c = first; c <= last; ++c)
    charset::append_utf8(out, charset::kCp437ToUnicode[image.at(row, c).character]);
  return out;
}

std::string screen_text(const ScreenImage& image) {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    out += row_text(image, r);
    out += '\n';
  }
  return out;
}

std::string screen_attributes(const ScreenImage& image) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const auto a = image.at(r, c).attribute;
      if (c > 1) out += ' ';
      // The high digit holds blink and background, the low one the foreground: attribute 7 prints
      // as 07.
      out += kHex[a >> 4];
      out += kHex[a & 15];
    }
    out += '\n';
  }
  return out;
}

}  // namespace slope::platform::headless
