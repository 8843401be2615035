// SPDX-License-Identifier: MIT
#include "web/web_machine.hpp"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "vga/stick_axis.hpp"
#include "vga_palette.hpp"
#include "web_keys.hpp"

namespace slope::platform::web {

namespace {

// clang-format off
// Each of these carries its arguments to the devices of devices.js and back, no more.
EM_JS(double, js_now_ms, (), { return Module['slope'].now_ms(); });

EM_JS(int, js_time_of_day_cs, (), { return Module['slope'].time_of_day_cs(); });

// The program is suspended until the page's promise settles, so page events go on meanwhile and a
// key pressed during the wait can end it when wake_on_key is set.
EM_ASYNC_JS(void, js_wait, (double ms, int wake_on_key), {
  await Module['slope'].wait(ms, wake_on_key !== 0);
});

// The oldest key press the page holds: its key name into `key` and its modifiers, or -1.
EM_JS(int, js_take_key, (char* key, int key_size), {
  const press = Module['slope'].take_key();
  if (!press) return -1;
  stringToUTF8(press.key, key, key_size);
  return press.modifiers;
});

EM_JS(int, js_keys_waiting, (), { return Module['slope'].keys_waiting(); });

// `rgba` is the address of the whole picture, so the changed rows are found by an offset of four
// bytes a pixel: with a width of 10 and first_y 2, 80 bytes are skipped. The subarray is a view of
// the program's memory, not a copy, so its bytes hold just until the next draw writes there.
EM_JS(void, js_draw_rows, (const std::uint8_t* rgba, int width, int height, int first_y,
                           int rows), {
  const from = rgba + first_y * width * 4;
  Module['slope'].draw_rows(HEAPU8.subarray(from, from + rows * width * 4), width, height, first_y,
                            rows);
});

EM_JS(void, js_set_border, (int border, int rgb), { Module['slope'].set_border(border, rgb); });

EM_JS(void, js_frame_presented, (), { Module['slope'].frame_presented(); });

EM_JS(void, js_toggle_full_screen, (), { Module['slope'].toggle_full_screen(); });

// The sign tells which clock is running: zero or more is the audio clock, less than zero another
// one whose time is the absolute value. js_play_tone takes its start in the same form.
EM_JS(double, js_tone_clock_s, (), { return Module['slope'].tone_clock_s(); });

EM_JS(int, js_sample_rate_hz, (), { return Module['slope'].sample_rate_hz(); });

EM_JS(void, js_play_tone, (double frequency_hz, int divisor, int ticks, double start_s,
                           double length_s, int audible, double level), {
  Module['slope'].play_tone(frequency_hz, divisor, ticks, start_s, length_s, audible !== 0, level);
});

EM_JS(void, js_stop_tones, (), { Module['slope'].stop_voices(); });

// The pads' four axes into `axes`; their buttons as bits.
EM_JS(int, js_read_pads, (double* axes), {
  const read = Module['slope'].read_pads();
  HEAPF64.set(read.axes, axes >> 3);
  return read.buttons;
});

EM_JS(void, js_stick_in_use, (), { Module['slope'].use_stick(); });

EM_JS(void, js_show_margin, (const char* hint, const char* notice, const char* legend,
                             const char* best, const char* asking), {
  Module['slope'].show_margin({hint: UTF8ToString(hint), notice: UTF8ToString(notice),
                               legend: UTF8ToString(legend), best: UTF8ToString(best),
                               asking: UTF8ToString(asking)});
});
// clang-format on

// What is asked, by name, as the page's pads are marked.
constexpr std::array<const char*, 5> kAskingNames = {"nothing", "question", "play", "pause",
                                                     "game_over"};

constexpr double kLookAheadS = 0.1;  // how far ahead tones are put on the clock

}  // namespace

// The source is held by pointer, so it must live until stop() or the next start(). Taking over its
// cut count keeps cuts made before now from being seen as new by pump().
void WebToneOutput::start(ToneSource& source) {
  source_ = &source;
  cuts_seen_ = source.cut_count();
}

void WebToneOutput::stop() {
  js_stop_tones();
  source_ = nullptr;
}

// Tops up the page's clock from the source. scheduled_until_s_ is where the last tone put there
// ends and so where the next begins. The result is how long the caller may wait before it calls
// again, or nothing when there is no source or its queue ran empty.
std::optional<MonoTime> WebToneOutput::pump() {
  if (source_ == nullptr) return std::nullopt;
  const auto cuts = source_->cut_count();
  const double clock = js_tone_clock_s();
  const bool on_audio = clock >= 0;
  const double now_s = std::abs(clock);
  if (cuts != cuts_seen_ || on_audio != on_audio_clock_) {
    // A cut drops what was put on the clock; a change of clock starts the music afresh on it.
    if (cuts != cuts_seen_) js_stop_tones();
    cuts_seen_ = cuts;
    on_audio_clock_ = on_audio;
    scheduled_until_s_ = now_s;
  }
  // An idle speaker starts the next tone now.
  scheduled_until_s_ = std::max(scheduled_until_s_, now_s);
  const int sample_rate_hz = js_sample_rate_hz();
  // Tones of 0.03 s starting now go in four at a time: the fourth starts at 0.09, still under 0.1,
  // and ends at 0.12. The caller is then asked back in 0.12 - 0.05 = 0.07 s, while sound is still
  // left to play.
  while (scheduled_until_s_ < now_s + kLookAheadS) {
    const auto tone = source_->next_tone();
    // With the queue empty, only the game's queue_changed() brings more.
    if (!tone) return std::nullopt;
    const double length_s = static_cast<double>(tone->duration_ticks) * kTimerCyclesPerTick /
                            static_cast<double>(kTimerHz);
    const double frequency_hz =
        tone->divisor == 0 ? 0.0 : static_cast<double>(kTimerHz) / tone->divisor;
    // Above half the sample rate a tone cannot be played, like the speaker beyond hearing.
    const bool audible = tone->divisor != 0 && 2.0 * frequency_hz < sample_rate_hz;
    // An inaudible tone or a rest is sent too and takes up its length, so the tones after it keep
    // their time.
    js_play_tone(frequency_hz, tone->divisor, tone->duration_ticks,
                 on_audio ? scheduled_until_s_ : -scheduled_until_s_, length_s, audible ? 1 : 0,
                 kToneLevel);
    scheduled_until_s_ += length_s;
  }
  // More may wait in the queue: look again when what was put on the clock is half played.
  const double look_in_s = std::max(0.01, scheduled_until_s_ - now_s - kLookAheadS / 2);
  return MonoTime(static_cast<std::int64_t>(look_in_s * 1e9));
}

// Until measure_axes() has run once the pads are not read at all, and no button counts as down.
unsigned WebJoystick::down_now() {
  if (!looking_) return 0;
  std::array<double, kAxes> axes{};
  return static_cast<unsigned>(js_read_pads(axes.data()));
}

// The first call tells the page that the stick is in use and turns on the button reads of
// down_now(). Buttons seen during this read are added to pressed_, so a short press is not lost to
// buttons_down_since_last_call().
AxisReadings WebJoystick::measure_axes() {
  if (!looking_) js_stick_in_use();
  looking_ = true;
  std::array<double, kAxes> axes{};
  pressed_ |= static_cast<unsigned>(js_read_pads(axes.data()));
  pad_seen_ = std::any_of(axes.begin(), axes.end(), [](double axis) { return !std::isnan(axis); });
  AxisReadings readings{};
  for (std::size_t i = 0; i < axes.size(); ++i) {
    // NaN marks an axis no pad gives; its reading keeps the value it was initialized with.
    if (std::isnan(axes[i])) continue;
    readings[i] = vga::axis_reading_of_fraction(axes[i]);
  }
  return readings;
}

bool WebJoystick::button_down(int button) {
  return (down_now() & (1u << button)) != 0;
}

// Gives the buttons gathered by earlier reads and those down now, then forgets the gathered ones.
// A button tapped and let go between two calls is reported once if a sample caught it; one held is
// reported by each call.
unsigned WebJoystick::buttons_down_since_last_call() {
  const unsigned pressed = pressed_ | down_now();
  pressed_ = 0;
  return pressed;
}

// Called from present() and from each turn of sleep(), so presses are gathered while the game is
// not asking for them.
void WebJoystick::sample() {
  pressed_ |= down_now();
}

WebScreen::WebScreen(WebToneOutput& tones, WebJoystick& joystick)
    : tones_(tones),
      joystick_(joystick),
      rgba_(static_cast<std::size_t>(vga::kTextAreaWidth) * vga::kTextAreaHeight * 4, 0) {}

WebScreen::~WebScreen() = default;

std::int32_t WebScreen::time_of_day_cs() {
  return js_time_of_day_cs();
}

MonoTime WebScreen::now() {
  return MonoTime(static_cast<std::int64_t>(js_now_ms() * 1e6));
}

// The clock is read for a blink phase just when the picture has something that blinks; otherwise
// the default phase serves.
void WebScreen::draw(bool whole) {
  vga::BlinkPhase phase{};
  if (vga::TextAreaPainter::blinks(image_)) phase = vga::blink_phase_at(now());
  draw(whole, phase);
}

// Leaves the last picture in the default blink phase, since no later sleep() may come to change
// it.
void WebScreen::give_back() {
  // Nothing was shown, nothing to keep.
  if (border_shown_ < 0) return;
  draw(false, vga::BlinkPhase{});
}

void WebScreen::draw(bool whole, vga::BlinkPhase phase) {
  if (whole) painter_.invalidate();
  if (painter_.paint(image_, phase)) {
    const auto& pixels = painter_.pixels();
    const auto& changed = painter_.changed_rows();
    constexpr int kCellHeight = vga::kTextAreaHeight / kRows;
    // Neighbouring changed rows go to the page in one call: with rows 3, 4 and 7 changed, the
    // first call covers 3 and 4 and the second covers 7.
    for (int row = 0; row < kRows;) {
      if (!changed[static_cast<std::size_t>(row)]) {
        ++row;
        continue;
      }
      const int first = row;
      while (row < kRows && changed[static_cast<std::size_t>(row)]) ++row;
      const auto begin = static_cast<std::size_t>(first * kCellHeight * vga::kTextAreaWidth);
      const auto end = static_cast<std::size_t>(row * kCellHeight * vga::kTextAreaWidth);
      // A pixel holds red, green and blue from bit 16 down, while the page wants them as bytes in
      // that order with full opacity: 0xAA5500 becomes AA, 55, 00, FF.
      for (std::size_t i = begin; i < end; ++i) {
        const std::uint32_t p = pixels[i];
        rgba_[i * 4 + 0] = static_cast<std::uint8_t>(p >> 16);
        rgba_[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
        rgba_[i * 4 + 2] = static_cast<std::uint8_t>(p);
        rgba_[i * 4 + 3] = 0xFF;
      }
      js_draw_rows(rgba_.data(), vga::kTextAreaWidth, vga::kTextAreaHeight, first * kCellHeight,
                   (row - first) * kCellHeight);
    }
  }
  // border_shown_ is below zero until the first draw, so the first border is sent whatever its
  // colour. present() and give_back() read that same mark to know whether anything was shown.
  if (image_.border != border_shown_) {
    border_shown_ = image_.border;
    js_set_border(image_.border & 0x0F, static_cast<int>(kVgaPalette[image_.border & 0x0F]));
  }
}

// kAskingNames is indexed by the value of `asking`, so its names must stay in the order of that
// enum; a value past the last name throws from at().
void WebScreen::show_margin(const Margin& margin) {
  js_show_margin(margin.hint.c_str(), margin.notice.c_str(), margin.legend.c_str(),
                 margin.best.c_str(), kAskingNames.at(static_cast<std::size_t>(margin.asking)));
}

void WebScreen::present(const ScreenImage& image) {
  // Read before draw(), which sets border_shown_: the first picture has to be painted whole, later
  // ones just where they changed.
  const bool first = border_shown_ < 0;
  image_ = image;
  draw(first);
  js_frame_presented();
  tones_.pump();
  joystick_.sample();
}

// Empties the page's queue into keys_. One press may give several key events or none, and a
// full-screen toggle is acted on here without reaching the game.
void WebScreen::take_page_keys() {
  std::array<char, 64> name{};
  for (;;) {
    const int modifiers = js_take_key(name.data(), static_cast<int>(name.size()));
    if (modifiers < 0) return;
    const auto press = translate_page_key(name.data(), static_cast<unsigned>(modifiers));
    if (press.toggle_full_screen) js_toggle_full_screen();
    keys_.insert(keys_.end(), press.keys.begin(), press.keys.end());
  }
}

std::optional<KeyEvent> WebScreen::next_key() {
  take_page_keys();
  if (keys_.empty()) return std::nullopt;
  const KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

// Waits in pieces, each ending at the deadline, the next tone top-up or the next blink change,
// whichever is first. Tones and buttons are served before the checks that may return, so even a
// sleep whose deadline has passed does that much.
void WebScreen::sleep(MonoTime deadline, bool wake_on_key) {
  for (;;) {
    const auto tones_due = tones_.pump();
    joystick_.sample();
    // A press still on the page counts before it is translated, so a wait can end on one that
    // gives the game no key; next_key() then returns nothing.
    if (wake_on_key && (!keys_.empty() || js_keys_waiting() > 0)) return;
    const MonoTime at = now();
    if (at >= deadline) return;
    MonoTime until = deadline;
    if (tones_due) until = std::min(until, at + *tones_due);
    if (vga::TextAreaPainter::blinks(image_)) {
      until = std::min(until, vga::next_blink_change(at));
    }
    js_wait(static_cast<double>((until - at).count()) / 1e6, wake_on_key ? 1 : 0);
    // The wait may have ended on a blink change, so the picture is brought up to the phase of the
    // present moment.
    draw(false);
  }
}

void WebScreen::wait_for_key(MonoTime deadline) {
  sleep(deadline, true);
}

}  // namespace slope::platform::web
