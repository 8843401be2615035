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
  std::lock_guard lock(mutex_);
  source_ = &source;
}

void SilentToneOutput::queue_changed() {
  std::lock_guard lock(mutex_);
  if (playing_) {
    wake_.notify_one();  // a cut ends the tone at once
    return;
  }
  if (stopping_ || source_ == nullptr) return;
  // No player runs, so this thread may take the next tone; a thread is started only for one.
  const std::uint32_t cuts = source_->cut_count();
  const auto tone = source_->next_tone();
  if (!tone) return;
  // The last player has said it ends and no longer takes the lock: joining it is quick.
  if (player_.joinable()) player_.join();
  playing_ = true;
  // The thread inherits the mask in force when it is created: every signal goes to the game.
  sigset_t all{};
  sigset_t previous{};
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  player_ =
      std::thread([this, &source = *source_, first = *tone, cuts] { play(source, first, cuts); });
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

void SilentToneOutput::play(ToneSource& source, Tone tone, std::uint32_t cuts) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // The tone "sounds" until its time is up, or until the music is cut off.
    const auto ends = std::chrono::steady_clock::now() + tone_length(tone);
    wake_.wait_until(lock, ends, [&] { return stopping_ || source.cut_count() != cuts; });
    if (stopping_) break;
    cuts = source.cut_count();
    const auto next = source.next_tone();
    if (!next) break;
    tone = *next;
  }
  playing_ = false;
}

}  // namespace slope::platform::system
