// SPDX-License-Identifier: MIT
#include "sdl/audio.hpp"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <span>

#include "audio_synth.hpp"
#include "sdl/sdl_subsystem.hpp"
#include "system/silent_tones.hpp"

namespace slope::platform::sdl {

namespace {
constexpr int kWantedRateHz = 48000;
// 512 samples: about 11 ms at 48 kHz, so a tone starts and a cut-off takes hold quickly.
constexpr Uint16 kBufferSamples = 512;
// How long the device plays silence before its thread waits for a tone: long enough that the
// tail of the last tone and a beep soon after play through, short enough that a game at rest
// is soon at rest here too.
constexpr std::chrono::milliseconds kIdleBeforeWaiting{500};

}  // namespace

struct SdlToneOutput::Device {
  explicit Device(int rate_hz) : synth(rate_hz) {}

  static void SDLCALL callback(void* userdata, Uint8* stream, int length_bytes) {
    auto& self = *static_cast<Device*>(userdata);
    const auto count = static_cast<std::size_t>(length_bytes) / sizeof(std::int16_t);
    // Silence costs nothing: once nothing has been queued for a while, SDL's thread waits here
    // for the next tone instead of being woken for every buffer of silence. Any tone queued
    // since the last buffer was made changes the count, so the wait ends at once.
    if (self.silent_samples >= self.idle_samples && !self.closing.load(std::memory_order_acquire)) {
      self.resting.store(true, std::memory_order_release);
      self.changes.wait(self.changes_seen, std::memory_order_acquire);
      self.resting.store(false, std::memory_order_release);
      self.silent_samples = 0;
    }
    self.changes_seen = self.changes.load(std::memory_order_acquire);
    self.synth.render(std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(stream), count));
    self.silent_samples = self.synth.idle() ? self.silent_samples + count : 0;
    self.rendered.store(self.synth.samples_rendered(), std::memory_order_release);
  }

  // Any thread: the queue changed, or the device closes.
  void wake() {
    changes.fetch_add(1, std::memory_order_release);
    changes.notify_all();
  }

  std::unique_ptr<Subsystem> subsystem;
  SDL_AudioDeviceID id = 0;
  SDL_AudioSpec format{};
  ToneSynth synth;
  std::atomic<std::uint64_t> rendered{0};
  // Counts queue_changed() calls; the device's thread waits on it while it is idle.
  std::atomic<std::uint32_t> changes{0};
  std::atomic<bool> closing{false};  // SDL waits for the thread to leave the callback
  std::atomic<bool> resting{false};  // the thread waits for a tone
  // SDL's thread only.
  std::uint32_t changes_seen = 0;
  std::size_t silent_samples = 0;
  std::size_t idle_samples = 0;  // of silence before the thread waits
};

Result<std::unique_ptr<SdlToneOutput>> SdlToneOutput::open() {
  const QuietStandardError quiet;
  auto subsystem = std::make_unique<Subsystem>(SDL_INIT_AUDIO);
  if (!subsystem->started()) return Failure{"no sound: " + subsystem->error()};
  SDL_AudioSpec wanted{};
  wanted.freq = kWantedRateHz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = kBufferSamples;
  wanted.callback = &Device::callback;
  // The synthesiser is made for the rate the device gives, so the callback needs the rate first:
  // open with a placeholder, then build the device state before the callback can run (the device
  // opens paused and is started only by start()).
  auto device = std::make_unique<Device>(kWantedRateHz);
  wanted.userdata = device.get();
  SDL_AudioSpec obtained{};
  const auto id =
      SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (id == 0) return Failure{std::string("no sound card: ") + SDL_GetError()};
  device->subsystem = std::move(subsystem);
  device->id = id;
  device->format = obtained;
  if (obtained.freq != kWantedRateHz) device->synth = ToneSynth(obtained.freq);
  device->idle_samples = static_cast<std::size_t>(
      std::chrono::duration<double>(kIdleBeforeWaiting).count() * obtained.freq);
  return std::unique_ptr<SdlToneOutput>(new SdlToneOutput(std::move(device)));
}

SdlToneOutput::SdlToneOutput(std::unique_ptr<Device> device) : device_(std::move(device)) {}

SdlToneOutput::~SdlToneOutput() {
  stop();
}

void SdlToneOutput::start(ToneSource& source) {
  if (device_->id == 0) return;
  // The device is paused until here, so its thread has not touched the synthesiser yet; unpausing
  // takes the device's lock, which hands the state over to that thread.
  device_->synth.start(source);
  SDL_PauseAudioDevice(device_->id, 0);
}

void SdlToneOutput::queue_changed() {
  device_->wake();
}

void SdlToneOutput::stop() {
  if (device_->id == 0) return;
  // SDL closes the device under the lock its thread holds through the callback.
  device_->closing.store(true, std::memory_order_release);
  device_->wake();
  SDL_CloseAudioDevice(device_->id);
  device_->id = 0;
}

int SdlToneOutput::sample_rate_hz() const {
  return device_->format.freq;
}
int SdlToneOutput::buffer_samples() const {
  return device_->format.samples;
}
bool SdlToneOutput::resting() const {
  return device_->resting.load(std::memory_order_acquire);
}
std::uint64_t SdlToneOutput::samples_rendered() const {
  return device_->rendered.load(std::memory_order_acquire);
}

}  // namespace slope::platform::sdl
