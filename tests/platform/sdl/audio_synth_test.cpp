// SPDX-License-Identifier: MIT
#include "audio_synth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <numbers>
#include <vector>

#include "devices.hpp"
#include "pc_timer.hpp"

namespace slope::platform::sdl {
namespace {

// The tones the synth is given, as the game's music queue gives them: in order, and all dropped
// at a cut.
class ToneList final : public ToneSource {
 public:
  bool push(const Tone& tone) {
    tones_.push_back(tone);
    return true;
  }
  void cut() {
    tones_.clear();
    ++cuts_;
  }
  std::optional<Tone> next_tone() override {
    if (tones_.empty()) return std::nullopt;
    const Tone tone = tones_.front();
    tones_.pop_front();
    return tone;
  }
  std::uint32_t cut_count() const override { return cuts_; }

 private:
  std::deque<Tone> tones_;
  std::uint32_t cuts_ = 0;
};

struct Burst {
  std::size_t first = 0;  // first sample that is not zero
  std::size_t last = 0;   // last sample that is not zero
};

// Runs of sound separated by at least `min_gap` samples of exact silence.
std::vector<Burst> bursts(const std::vector<std::int16_t>& samples, std::size_t min_gap) {
  std::vector<Burst> found;
  std::size_t zeros = min_gap;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) {
      ++zeros;
      continue;
    }
    if (zeros >= min_gap) {
      found.push_back({i, i});
    }
    found.back().last = i;
    zeros = 0;
  }
  return found;
}

// Renders in blocks of an awkward size, so tones end inside blocks and across their edges.
std::vector<std::int16_t> render(ToneSynth& synth, std::size_t count, std::size_t block = 331) {
  std::vector<std::int16_t> out(count);
  for (std::size_t at = 0; at < count; at += block) {
    synth.render(std::span(out).subspan(at, std::min(block, count - at)));
  }
  return out;
}

class ToneSynthRates : public ::testing::TestWithParam<int> {};

// Tones of odd lengths, each followed by a silence: every tone must start at the sample its
// exact start time falls on, however many tones came before it.
TEST_P(ToneSynthRates, ToneStartsStayExactOverALongRun) {
  const int rate_hz = GetParam();
  ToneList queue;
  std::vector<std::uint64_t> starts_cycles;
  std::uint64_t at_cycles = 0;
  for (int i = 0; i < 120; ++i) {
    const auto ticks = static_cast<std::uint16_t>(3 + (i * 7) % 23);
    starts_cycles.push_back(at_cycles);
    ASSERT_TRUE(queue.push({static_cast<std::uint16_t>(600 + 37 * (i % 11)), ticks}));
    ASSERT_TRUE(queue.push({0, static_cast<std::uint16_t>(1 + i % 3)}));
    at_cycles += std::uint64_t{ticks + 1u + i % 3u} * kTimerCyclesPerTick;
  }
  ToneSynth synth(rate_hz);
  synth.start(queue);
  const auto total = static_cast<std::size_t>(at_cycles * rate_hz / kTimerHz + rate_hz / 10);
  const auto samples = render(synth, total);

  const auto found = bursts(samples, static_cast<std::size_t>(rate_hz / 2000));
  ASSERT_EQ(found.size(), starts_cycles.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    // The first sample at or after the exact start.
    const auto expected = (starts_cycles[i] * rate_hz + kTimerHz - 1) / kTimerHz;
    EXPECT_NEAR(static_cast<double>(found[i].first), static_cast<double>(expected), 1.0)
        << "tone " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, ToneSynthRates, ::testing::Values(48000, 44100, 22050));

// The level of `frequency_hz` in `samples`, relative to a full-scale sine.
double level_at(const std::vector<std::int16_t>& samples, double frequency_hz, int rate_hz) {
  // A Hann window keeps the strong harmonics from leaking over the faint aliases.
  double re = 0.0;
  double im = 0.0;
  const double n = static_cast<double>(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto x = static_cast<double>(i);
    const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * x / n);
    const double angle = 2.0 * std::numbers::pi * frequency_hz * x / rate_hz;
    re += window * samples[i] * std::cos(angle);
    im += window * samples[i] * std::sin(angle);
  }
  return 2.0 * std::hypot(re, im) / (0.5 * n) / 32767.0;
}

// A square wave's harmonics above half the sample rate fold back as tones that are not part of
// the note; a naive square at 1976 Hz has them at -22 to -36 dB.
TEST(ToneSynth, SquareWaveIsBandLimited) {
  constexpr int kRateHz = 48000;
  ToneList queue;
  ASSERT_TRUE(queue.push({603, 200}));
  ToneSynth synth(kRateHz);
  synth.start(queue);
  auto samples = render(synth, 16384);
  samples.erase(samples.begin(), samples.begin() + 4096);  // past the fade-in

  const double frequency_hz = static_cast<double>(kTimerHz) / 603;
  const double fundamental = level_at(samples, frequency_hz, kRateHz);
  EXPECT_NEAR(fundamental, kToneLevel * 4.0 / std::numbers::pi, 0.02);
  for (int harmonic = 13; harmonic <= 61; harmonic += 2) {
    double folded_hz = std::fmod(harmonic * frequency_hz, kRateHz);
    if (folded_hz > kRateHz / 2.0) folded_hz = kRateHz - folded_hz;
    const double alias_db = 20.0 * std::log10(level_at(samples, folded_hz, kRateHz) / fundamental);
    const double naive_db = -20.0 * std::log10(harmonic);
    SCOPED_TRACE("harmonic " + std::to_string(harmonic));
    // Well under a naive square everywhere, and far under it where the ear is keenest.
    EXPECT_LT(alias_db, naive_db - 8.0);
    if (folded_hz < 12000.0) {
      EXPECT_LT(alias_db, -45.0);
    }
  }
}

// A cut drops the tone within the fade-out ramp and the rest of the queue with it; music queued
// afterwards plays.
TEST(ToneSynth, CutStopsTheToneAtOnceAndLaterMusicPlays) {
  constexpr int kRateHz = 48000;
  constexpr std::size_t kBlock = 512;
  const auto ramp = static_cast<std::size_t>(kRateHz * ToneSynth::kRampSeconds);
  ToneList queue;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(queue.push({1139, 100}));
  ToneSynth synth(kRateHz);
  synth.start(queue);
  const auto before = render(synth, 4 * kBlock, kBlock);
  EXPECT_NE(before.back(), 0);

  queue.cut();
  const auto after_cut = render(synth, 8 * kBlock, kBlock);
  for (std::size_t i = ramp; i < after_cut.size(); ++i) ASSERT_EQ(after_cut[i], 0) << i;
  // It fades rather than stopping dead, which would click.
  EXPECT_NE(*std::max_element(after_cut.begin(), after_cut.begin() + ramp / 2), 0);

  ASSERT_TRUE(queue.push({603, 10}));
  const auto later = render(synth, 2 * kBlock, kBlock);
  const auto found = bursts(later, 24);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, 0u);
}

// A tone that the sample rate cannot carry, and every silence, give exact zeros.
TEST(ToneSynth, SilencesAndUnplayableTonesAreSilent) {
  ToneList queue;
  ASSERT_TRUE(queue.push({0, 20}));
  ASSERT_TRUE(queue.push({40, 20}));  // 29.8 kHz, above half of 48 kHz
  ASSERT_TRUE(queue.push({0, 20}));
  ToneSynth synth(48000);
  synth.start(queue);
  for (const auto sample : render(synth, 4000)) ASSERT_EQ(sample, 0);
}

}  // namespace
}  // namespace slope::platform::sdl
