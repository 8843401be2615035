// SPDX-License-Identifier: MIT
#pragma once
// The PC speaker as samples: tones taken from a ToneSource and rendered as a band-limited square
// wave. Plain code without SDL, run on the audio device's thread; it never locks or allocates.

#include <cstdint>
#include <optional>
#include <span>

#include "devices.hpp"

namespace slope::platform::sdl {

class ToneSynth final {
 public:
  // Fade-in and fade-out of a tone, so that starts and stops do not click.
  static constexpr double kRampSeconds = 0.001;

  explicit ToneSynth(int sample_rate_hz);

  int sample_rate_hz() const { return sample_rate_hz_; }

  // Takes tones from `source` from now on; called once, before the first render().
  void start(ToneSource& source);
  // Fills `out` with the next samples. Tones follow one another to the sample: their lengths are
  // counted in timer cycles over the whole run, so rounding never adds up from tone to tone.
  void render(std::span<std::int16_t> out);
  // Samples rendered so far.
  std::uint64_t samples_rendered() const { return samples_rendered_; }
  // Whether the last render ended in silence with nothing left to play.
  bool idle() const { return !playing_ && !lookahead_; }

 private:
  // A tone taken off the queue and how much of it is left, in 1 / sample_rate_hz timer cycles.
  struct Playing {
    Tone tone{};
    std::int64_t remaining_units = 0;
  };

  std::optional<Tone> take();
  void drop_on_cut();
  void begin(const Tone& tone, std::int64_t carry_units);
  double next_sample();

  int sample_rate_hz_ = 48000;
  int ramp_samples_ = 48;
  ToneSource* source_ = nullptr;
  std::uint32_t cuts_seen_ = 0;

  std::optional<Playing> playing_;
  std::optional<Tone> lookahead_;  // the entry after the playing one, once it is near its end
  bool looked_ahead_ = false;
  bool fade_out_ = false;  // the playing tone falls silent at its end
  bool audible_ = false;   // a tone is sounding, so the next one carries on without a fade-in
  std::int64_t carry_units_ = 0;  // how far the last tone's end lies before the next sample
  double phase_ = 0.0;            // of the square wave, 0 to 1, the high half first
  double phase_step_ = 0.0;
  bool sine_only_ = false;  // only the fundamental is below half the sample rate
  int ramp_position_ = 0;   // samples into the fade-in
  std::uint64_t samples_rendered_ = 0;
};

// How much of a tone's length one sample covers, in the units ToneSynth counts in: a tone of
// `cycles` timer cycles is cycles x sample_rate_hz units, and one sample is kTimerHz units.
inline constexpr std::int64_t kUnitsPerSample = kTimerHz;

}  // namespace slope::platform::sdl
