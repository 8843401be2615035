// SPDX-License-Identifier: MIT
#include "sdl/audio.hpp"

#include <SDL.h>

#include <atomic>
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

}  // namespace

struct SdlToneOutput::Device {
  explicit Device(int rate_hz) : synth(rate_hz) {}

  static void SDLCALL callback(void* userdata, Uint8* stream, int length_bytes) {
    auto& self = *static_cast<Device*>(userdata);
    const auto count = static_cast<std::size_t>(length_bytes) / sizeof(std::int16_t);
    self.synth.render(std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(stream), count));
    self.rendered.store(self.synth.samples_rendered(), std::memory_order_release);
  }

  std::unique_ptr<Subsystem> subsystem;
  SDL_AudioDeviceID id = 0;
  SDL_AudioSpec format{};
  ToneSynth synth;
  std::atomic<std::uint64_t> rendered{0};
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

void SdlToneOutput::stop() {
  if (device_->id == 0) return;
  SDL_CloseAudioDevice(device_->id);
  device_->id = 0;
}

int SdlToneOutput::sample_rate_hz() const {
  return device_->format.freq;
}
int SdlToneOutput::buffer_samples() const {
  return device_->format.samples;
}
std::uint64_t SdlToneOutput::samples_rendered() const {
  return device_->rendered.load(std::memory_order_acquire);
}

BackgroundToneOutput::BackgroundToneOutput() {
  // The device's own thread is started from this one and inherits its mask: neither takes the
  // signals meant for the game thread.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  opener_ = std::thread([this] { open(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

BackgroundToneOutput::~BackgroundToneOutput() {
  stop();
}

void BackgroundToneOutput::open() {
  // SDL keeps per-thread data (its error text) for a thread it did not start; this one gives it
  // back when it ends.
  struct ThreadData final {
    ThreadData() = default;
    ThreadData(const ThreadData&) = delete;
    ThreadData& operator=(const ThreadData&) = delete;
    ~ThreadData() { SDL_TLSCleanup(); }
  } const thread_data;
  std::unique_ptr<ToneOutput> found;
  if (auto opened = SdlToneOutput::open()) {
    found = std::move(opened).value();
  } else {
    // Without a sound card the music still takes its time.
    found = std::make_unique<system::SilentToneOutput>();
  }
  const std::scoped_lock hold(mutex_);
  if (stopped_) return;
  if (source_ != nullptr) found->start(*source_);
  output_ = std::move(found);
}

void BackgroundToneOutput::start(ToneSource& source) {
  const std::scoped_lock hold(mutex_);
  source_ = &source;
  if (output_) output_->start(source);
}

void BackgroundToneOutput::queue_changed() {
  const std::scoped_lock hold(mutex_);
  if (output_) output_->queue_changed();
}

void BackgroundToneOutput::stop() {
  {
    const std::scoped_lock hold(mutex_);
    stopped_ = true;
  }
  if (opener_.joinable()) opener_.join();
  const std::scoped_lock hold(mutex_);
  if (output_) output_->stop();
}

bool BackgroundToneOutput::wait_until_open() {
  if (opener_.joinable()) opener_.join();
  const std::scoped_lock hold(mutex_);
  return dynamic_cast<SdlToneOutput*>(output_.get()) != nullptr;
}

}  // namespace slope::platform::sdl
