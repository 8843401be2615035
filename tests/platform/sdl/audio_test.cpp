// SPDX-License-Identifier: MIT
#include "sdl/audio.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devices.hpp"
#include "headless/headless_machine.hpp"
#include "pc_keys.hpp"
#include "services.hpp"

namespace slope::platform::sdl {
namespace {

using namespace std::chrono_literals;

constexpr double kTickSeconds = static_cast<double>(kTimerCyclesPerTick) / kTimerHz;

// SDL's audio with its disk driver: the device writes every sample it is given to a file, in
// real time, as a sound card would play them.
class DiskAudio {
 public:
  DiskAudio()
      : path_("/tmp/slope-audio-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++) +
              ".raw") {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    if (auto opened = SdlToneOutput::open()) output_ = std::move(opened).value();
  }
  ~DiskAudio() {
    output_.reset();
    std::remove(path_.c_str());
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
  }
  DiskAudio(const DiskAudio&) = delete;
  DiskAudio& operator=(const DiskAudio&) = delete;

  SdlToneOutput* output() { return output_.get(); }

  // Waits until the device has played `seconds` of sound since it started, closes it and reads
  // back what it wrote.
  std::vector<std::int16_t> finish(double seconds) {
    const int rate_hz = output_->sample_rate_hz();
    const auto wanted = static_cast<std::uint64_t>(seconds * rate_hz);
    // The disk driver keeps real time; a loaded machine only makes it slower.
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (output_->samples_rendered() < wanted && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_GE(output_->samples_rendered(), wanted);
    output_->stop();
    std::ifstream file(path_, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }

 private:
  static inline int counter_ = 0;
  std::string path_;
  std::unique_ptr<SdlToneOutput> output_;
};

// The headless machine with SDL's sound in place of its tone recorder.
struct SoundedServices {
  explicit SoundedServices(ToneOutput& tones)
      : headless(machine.devices()),
        devices{headless.display, headless.keyboard, headless.joystick, tones, headless.clock},
        services(devices, {}) {}
  headless::HeadlessMachine machine;
  Devices headless;
  Devices devices;
  Services services;
};

struct Note {
  double start_s = 0;
  double length_s = 0;
  double frequency_hz = 0;
};

// Rising zero crossings, placed between samples by straight-line interpolation.
std::vector<double> rising_crossings(const std::vector<std::int16_t>& s, std::size_t from,
                                     std::size_t to) {
  std::vector<double> at;
  for (std::size_t i = from + 1; i <= to; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      at.push_back(static_cast<double>(i - 1) + -s[i - 1] / static_cast<double>(s[i] - s[i - 1]));
    }
  }
  return at;
}

// The frequency between two sample positions, from whole periods between rising crossings.
double frequency_between(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to,
                         int rate_hz) {
  const auto at = rising_crossings(s, from, to);
  if (at.size() < 2) return 0.0;
  return static_cast<double>(at.size() - 1) * rate_hz / (at.back() - at.front());
}

// The notes in the samples: runs of sound with at least a millisecond of exact silence between
// them, each one's pitch measured past its fade-in and fade-out.
std::vector<Note> notes(const std::vector<std::int16_t>& s, int rate_hz) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // first and last sample with sound
  const auto min_gap = static_cast<std::size_t>(rate_hz / 1000);
  std::size_t zeros = min_gap;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0) {
      ++zeros;
      continue;
    }
    if (zeros >= min_gap) runs.emplace_back(i, i);
    runs.back().second = i;
    zeros = 0;
  }
  std::vector<Note> found;
  const auto edge = static_cast<std::size_t>(rate_hz / 500);
  for (const auto& [first, last] : runs) {
    Note note;
    note.start_s = static_cast<double>(first) / rate_hz;
    note.length_s = static_cast<double>(last + 1 - first) / rate_hz;
    if (last > first + 3 * edge) {
      note.frequency_hz = frequency_between(s, first + edge, last - edge, rate_hz);
    }
    found.push_back(note);
  }
  return found;
}

constexpr std::array<std::uint16_t, 7> kJingleDivisors = {1139, 1015, 904, 854, 760, 677, 603};

void expect_jingle(const std::vector<Note>& found, std::size_t from, double start_s) {
  for (std::size_t i = 0; i < kJingleDivisors.size(); ++i) {
    const auto& note = found[from + i];
    SCOPED_TRACE("note " + std::to_string(from + i));
    EXPECT_NEAR(note.frequency_hz, static_cast<double>(kTimerHz) / kJingleDivisors[i], 1.0);
    EXPECT_NEAR(note.length_s, 31 * kTickSeconds, 0.001);
    EXPECT_NEAR(note.start_s - start_s, 35 * kTickSeconds * static_cast<double>(i), 0.001);
  }
}

TEST(SdlAudioThreads, JingleNotesHaveTheirPitchAndLength) {
  DiskAudio audio;
  ASSERT_NE(audio.output(), nullptr) << "the disk audio driver did not open";
  ASSERT_EQ(audio.output()->sample_rate_hz(), 48000);
  ASSERT_LE(audio.output()->buffer_samples(), 512);
  {
    SoundedServices run(*audio.output());
    run.services.play_music("MB O4 L32 CDEFGAB");
    const auto samples = audio.finish(245 * kTickSeconds + 0.05);
    const auto found = notes(samples, 48000);
    ASSERT_EQ(found.size(), 7u);
    expect_jingle(found, 0, found[0].start_s);
  }
}

// A jingle started while another plays waits behind it: fourteen notes at the same steady pace,
// the second C one silence after the first B.
TEST(SdlAudioThreads, TwoJinglesPlayBackToBack) {
  DiskAudio audio;
  ASSERT_NE(audio.output(), nullptr);
  SoundedServices run(*audio.output());
  run.services.play_music("MB O4 L32 CDEFGAB");
  std::this_thread::sleep_for(100ms);
  run.services.play_music("MB O4 L32 CDEFGAB");
  const auto samples = audio.finish(490 * kTickSeconds + 0.05);
  const auto found = notes(samples, 48000);
  ASSERT_EQ(found.size(), 14u);
  expect_jingle(found, 0, found[0].start_s);
  expect_jingle(found, 7, found[0].start_s + 245 * kTickSeconds);
  const double all_s = found[13].start_s + found[13].length_s - found[0].start_s;
  EXPECT_NEAR(all_s, 486 * kTickSeconds, 0.001);  // about 0.84 s
}

// After half a second of silence the device's thread rests until a tone is queued; the jingle
// then starts with the very next sample, whole and at its pitches.
TEST(SdlAudioThreads, AJingleAfterARestStartsAtOnce) {
  DiskAudio audio;
  ASSERT_NE(audio.output(), nullptr);
  SoundedServices run(*audio.output());
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (!audio.output()->resting() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(audio.output()->resting()) << "the device never rested";
  const auto at_rest = audio.output()->samples_rendered();
  EXPECT_GE(at_rest, 48000u / 2);
  run.services.play_music("MB O4 L32 CDEFGAB");
  const auto samples = audio.finish(static_cast<double>(at_rest) / 48000 + 245 * kTickSeconds);
  const auto found = notes(samples, 48000);
  ASSERT_EQ(found.size(), 7u);
  expect_jingle(found, 0, found[0].start_s);
  // The file also holds the silence SDL wrote while the device was still paused, before it
  // started: whatever is not rendered came first.
  const auto paused = static_cast<double>(samples.size() - audio.output()->samples_rendered());
  EXPECT_NEAR(found[0].start_s * 48000, paused + static_cast<double>(at_rest), 1.0);
}

// A key the line editor does not take sounds its beep: 1000 Hz then 500 Hz, with no break
// between them.
TEST(SdlAudioThreads, LineEditorBeep) {
  DiskAudio audio;
  ASSERT_NE(audio.output(), nullptr);
  SoundedServices run(*audio.output());
  run.machine.type_key({0, key::kF1});
  run.machine.type_text("\r");
  EXPECT_EQ(run.services.read_line("?"), "");
  const auto samples = audio.finish(64 * kTickSeconds + 0.05);
  const auto found = notes(samples, 48000);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].length_s, 64 * kTickSeconds, 0.001);

  // Where the pitch drops: the wave carries on without a break, so in the period that spans the
  // change the time spent at each pitch adds up to one whole period.
  const auto first = static_cast<std::size_t>(std::lround(found[0].start_s * 48000));
  const auto last = first + static_cast<std::size_t>(std::lround(found[0].length_s * 48000)) - 1;
  const auto at = rising_crossings(samples, first, last);
  const double high_period = 48000.0 * 1193 / kTimerHz;
  const double low_period = 48000.0 * 2386 / kTimerHz;
  double change = 0.0;
  for (std::size_t i = 1; i < at.size(); ++i) {
    const double period = at[i] - at[i - 1];
    if (period > 1.05 * high_period) {
      change = at[i - 1] + high_period * (low_period - period) / (low_period - high_period);
      break;
    }
  }
  ASSERT_GT(change, 0.0);
  const double first_s = change / 48000 - found[0].start_s;
  EXPECT_NEAR(first_s, 32 * kTickSeconds, 0.001);
  const auto split = static_cast<std::size_t>(change);
  EXPECT_NEAR(frequency_between(samples, first + 96, split - 48, 48000),
              static_cast<double>(kTimerHz) / 1193, 1.0);
  EXPECT_NEAR(frequency_between(samples, split + 48, last - 96, 48000),
              static_cast<double>(kTimerHz) / 2386, 1.0);
}

// Looking for a sound card prints nothing on the player's terminal, found or not (ALSA prints its
// complaints on a machine without one).
TEST(SdlAudio, LookingForADevicePrintsNothing) {
  std::FILE* capture = std::tmpfile();
  ASSERT_NE(capture, nullptr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(::fileno(capture), STDERR_FILENO);
  for (const char* driver : {"alsa", "pulseaudio", "no-such-driver"}) {
    ::setenv("SDL_AUDIODRIVER", driver, 1);
    (void)SdlToneOutput::open();
  }
  ::unsetenv("SDL_AUDIODRIVER");
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  EXPECT_EQ(std::ftell(capture), 0) << "something was printed";
  std::fclose(capture);
}

TEST(SdlAudio, NoDeviceGivesSdlsReason) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const auto opened = SdlToneOutput::open();
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find("no sound"), std::string::npos) << opened.error();
  ::unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace slope::platform::sdl
