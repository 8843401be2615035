// SPDX-License-Identifier: MIT
#include "system/silent_tones.hpp"

#include <pthread.h>
#include <signal.h>

#include <chrono>

namespace slope::platform::system {

SilentToneOutput::~SilentToneOutput() {
  stop();
}

std::chrono::nanoseconds SilentToneOutput::tone_length(const Tone& tone) {
  return timer_cycles_to_time(std::uint64_t{tone.duration_ticks} * kTimerCyclesPerTick);
}

void SilentToneOutput::start(ToneSource& source) {
  if (player_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  // The thread inherits the mask in force when it is created.
  sigset_t all{};
  sigset_t previous{};
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  player_ = std::thread([this, &source] { play(source); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void SilentToneOutput::queue_changed() {
  {
    std::lock_guard lock(mutex_);
    ++changes_;
  }
  wake_.notify_one();
}

void SilentToneOutput::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (player_.joinable()) player_.join();
}

void SilentToneOutput::play(ToneSource& source) {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const std::uint32_t cuts = source.cut_count();
    const auto tone = source.next_tone();
    if (!tone) {
      const auto seen = changes_;
      wake_.wait(lock, [&] { return stopping_ || changes_ != seen; });
      continue;
    }
    // The tone "sounds" until its time is up, or until the music is cut off.
    const auto ends = std::chrono::steady_clock::now() + tone_length(*tone);
    wake_.wait_until(lock, ends, [&] { return stopping_ || source.cut_count() != cuts; });
  }
}

}  // namespace slope::platform::system
