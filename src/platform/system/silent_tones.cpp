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
  {
    std::lock_guard lock(mutex_);
    source_ = &source;
  }
  wake();
}

void SilentToneOutput::queue_changed() {
  wake();
  wake_.notify_one();
}

void SilentToneOutput::wake() {
  std::lock_guard lock(mutex_);
  if (playing_ || stopping_ || source_ == nullptr) return;
  // The last player has said it ends and no longer takes the lock: joining it is quick.
  if (player_.joinable()) player_.join();
  playing_ = true;
  // The thread inherits the mask in force when it is created: every signal goes to the game.
  sigset_t all{};
  sigset_t previous{};
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  player_ = std::thread([this, &source = *source_] { play(source); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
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
    if (!tone) break;
    // The tone "sounds" until its time is up, or until the music is cut off.
    const auto ends = std::chrono::steady_clock::now() + tone_length(*tone);
    wake_.wait_until(lock, ends, [&] { return stopping_ || source.cut_count() != cuts; });
  }
  playing_ = false;
}

}  // namespace slope::platform::system
