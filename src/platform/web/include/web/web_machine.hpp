// SPDX-License-Identifier: MIT
#pragma once
// The game in a web page: the text area drawn on a canvas as the window draws it, the keys typed
// into the canvas, the gamepad, Web Audio tones and the browser's clocks. The game's blocking
// waits sleep through emscripten's ASYNCIFY, so the page stays live while the game waits.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "devices.hpp"
#include "vga/text_area.hpp"

namespace slope::platform::web {

// Web Audio tones: each tone is put on the audio clock as it comes due, a little ahead, so the
// lengths add up on the clock the speaker is heard by. Without sound (not yet allowed by a key or
// click, or muted) the tones are taken off the queue on the page's clock, so the music's timing
// is the same either way.
class WebToneOutput final : public ToneOutput {
 public:
  void start(ToneSource& source) override;
  void queue_changed() override { pump(); }
  void stop() override;
  // Takes and schedules the tones due soon; called before every wait. How soon to look again
  // while tones wait in the queue; nothing when the queue is empty.
  std::optional<MonoTime> pump();

 private:
  ToneSource* source_ = nullptr;
  std::uint32_t cuts_seen_ = 0;
  bool on_audio_clock_ = false;
  double scheduled_until_s_ = 0;  // where the last tone taken ends, on the clock in use
};

// The Gamepad API's first two pads as the game port's two sticks. A page that touches the API has
// the browser look for pads 60 times a second for as long as it is open, so the pads are looked at
// only from the first time the game measures a stick's position, as joystick play does; until
// then no stick answers. Without a first pad, a phone's or tablet's tilt is the first stick's x
// axis, and a tap on the game its second button, the one that starts a new game.
class WebJoystick final : public Joystick {
 public:
  AxisReadings measure_axes() override;
  bool button_down(int button) override;
  unsigned buttons_down_since_last_call() override;
  bool attached() override { return pad_seen_; }
  // Looks at the buttons, so that a press between two reads is not missed.
  void sample();

 private:
  unsigned down_now();
  bool looking_ = false;
  bool pad_seen_ = false;  // the last measure found a pad
  unsigned pressed_ = 0;
};

// The canvas, the keyboard and the clocks. The keys are taken from the page as they are asked for;
// every wait sleeps in the browser until a key comes or the wait is over, puts the tones due on the
// audio clock and keeps the cursor and the blinking characters blinking. The time of day comes from
// Date, the monotonic clock from performance.now().
class WebScreen final : public Display, public Keyboard, public Clock {
 public:
  WebScreen(WebToneOutput& tones, WebJoystick& joystick);
  ~WebScreen() override;
  WebScreen(const WebScreen&) = delete;
  WebScreen& operator=(const WebScreen&) = delete;

  void present(const ScreenImage& image) override;
  // The last screen stays on the canvas for the page to show what happened below it, its cursor
  // shown, no longer blinking, as a terminal given back shows its own.
  void give_back() override;
  // Under the canvas; what is asked chooses the page's pads.
  void show_margin(const Margin& margin) override;

  std::optional<KeyEvent> next_key() override;
  void wait_for_key(MonoTime deadline) override;

  std::int32_t time_of_day_cs() override;
  MonoTime now() override;
  void sleep_until(MonoTime deadline) override { sleep(deadline, false); }

  // The screen last presented.
  const ScreenImage& image() const { return image_; }

 private:
  // Sleeps in the browser until `deadline`, or until a key comes when `wake_on_key`.
  void sleep(MonoTime deadline, bool wake_on_key);
  void take_page_keys();
  // Paints what changed of the screen in `phase` of the blink, or all of it with `whole`.
  void draw(bool whole, vga::BlinkPhase phase);
  void draw(bool whole);

  WebToneOutput& tones_;
  WebJoystick& joystick_;
  ScreenImage image_{};
  vga::TextAreaPainter painter_;
  std::vector<std::uint8_t> rgba_;
  int border_shown_ = -1;
  std::deque<KeyEvent> keys_;
};

}  // namespace slope::platform::web
