// SPDX-License-Identifier: MIT
#include "audio_synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace slope::platform::sdl {

namespace {

// The correction a band-limited step needs near a jump of the square wave, at `t` (0 to 1) of the
// period with `dt` the phase step of one sample (the polynomial band-limited step).
double blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// A tone above half the sample rate cannot be represented at all and stays silent, like the
// speaker beyond hearing.
bool is_audible(const Tone& tone, int sample_rate_hz) {
  return tone.divisor != 0 && 2.0 * kTimerHz / tone.divisor < sample_rate_hz;
}

}  // namespace

ToneSynth::ToneSynth(int sample_rate_hz)
    : sample_rate_hz_(sample_rate_hz > 0 ? sample_rate_hz : 48000),
      ramp_samples_(std::max(1, static_cast<int>(std::lround(sample_rate_hz_ * kRampSeconds)))) {}

void ToneSynth::start(ToneSource& source) {
  source_ = &source;
  cuts_seen_ = source.cut_count();
}

void ToneSynth::drop_on_cut() {
  const auto cuts = source_->cut_count();
  if (cuts == cuts_seen_) return;
  cuts_seen_ = cuts;
  lookahead_.reset();
  looked_ahead_ = true;
  if (!playing_) return;
  if (audible_) {
    // A sounding tone stops within one ramp instead of at once, so the cut does not click.
    playing_->remaining_units =
        std::min(playing_->remaining_units, std::int64_t{ramp_samples_} * kUnitsPerSample);
    fade_out_ = true;
  } else {
    playing_.reset();
  }
}

std::optional<Tone> ToneSynth::take() {
  drop_on_cut();
  if (lookahead_) {
    const auto tone = *lookahead_;
    lookahead_.reset();
    return tone;
  }
  return source_->next_tone();
}

void ToneSynth::begin(const Tone& tone, std::int64_t carry_units) {
  playing_ =
      Playing{tone, std::int64_t{tone.duration_ticks} * kTimerCyclesPerTick * sample_rate_hz_ +
                        carry_units};
  fade_out_ = false;
  looked_ahead_ = false;
  const bool sounding = is_audible(tone, sample_rate_hz_);
  if (sounding) {
    const double frequency_hz = static_cast<double>(kTimerHz) / tone.divisor;
    phase_step_ = frequency_hz / sample_rate_hz_;
    // Near the top only the fundamental lies below half the sample rate.
    sine_only_ = 6.0 * frequency_hz >= sample_rate_hz_;
    if (!audible_) {
      // From silence the wave starts afresh, in the middle of its high half, and fades in; from
      // another tone it carries on.
      phase_ = 0.25;
      ramp_position_ = 0;
    }
  }
  audible_ = sounding;
}

double ToneSynth::next_sample() {
  auto& p = *playing_;
  double value = 0.0;
  if (audible_) {
    const auto samples_left = (p.remaining_units + kUnitsPerSample - 1) / kUnitsPerSample;
    if (!looked_ahead_ && samples_left <= ramp_samples_) drop_on_cut();
    if (!looked_ahead_ && samples_left <= ramp_samples_) {
      // Near the end: fade out unless another tone follows straight on.
      looked_ahead_ = true;
      lookahead_ = source_->next_tone();
      fade_out_ = !lookahead_ || !is_audible(*lookahead_, sample_rate_hz_);
    }
    ramp_position_ = std::min(ramp_position_ + 1, ramp_samples_);
    double gain = static_cast<double>(ramp_position_) / ramp_samples_;
    if (fade_out_) {
      gain = std::min(gain, static_cast<double>(samples_left) / ramp_samples_);
    }
    double wave = 0.0;
    if (sine_only_) {
      wave = 4.0 / std::numbers::pi * std::sin(2.0 * std::numbers::pi * phase_);
    } else {
      wave = (phase_ < 0.5 ? 1.0 : -1.0) + blep(phase_, phase_step_) -
             blep(std::fmod(phase_ + 0.5, 1.0), phase_step_);
    }
    value = kToneLevel * gain * wave;
    phase_ += phase_step_;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
  p.remaining_units -= kUnitsPerSample;
  return value;
}

void ToneSynth::render(std::span<std::int16_t> out) {
  if (source_ == nullptr) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    return;
  }
  drop_on_cut();
  bool queue_empty = false;
  for (auto& sample : out) {
    // Take tones until one covers this sample; an entry too short to cover a sample leaves its
    // remainder to the next, so lengths add up exactly.
    while (!playing_ && !queue_empty) {
      const auto tone = take();
      if (!tone) {
        // The next tone starts afresh whenever it comes.
        queue_empty = true;
        carry_units_ = 0;
        break;
      }
      begin(*tone, carry_units_);
      if (playing_->remaining_units <= 0) {
        carry_units_ = playing_->remaining_units;
        playing_.reset();
      }
    }
    if (!playing_) {
      audible_ = false;
      sample = 0;
      continue;
    }
    const double value = next_sample();
    sample = static_cast<std::int16_t>(std::lround(value * 32767.0));
    if (playing_->remaining_units <= 0) {
      carry_units_ = playing_->remaining_units;
      if (fade_out_) audible_ = false;
      playing_.reset();
    }
  }
  samples_rendered_ += out.size();
}

}  // namespace slope::platform::sdl
