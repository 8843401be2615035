// SPDX-License-Identifier: MIT
#include "system/tone_relay.hpp"

#include <thread>

namespace slope::platform::system {

ToneRelay::~ToneRelay() {
  if (started_) real_.stop();
}

void ToneRelay::start(ToneSource& source) {
  source_.store(&source);
  if (!started_) {
    started_ = true;
    real_.start(*this);
  }
  real_.queue_changed();
}

void ToneRelay::stop() {
  ToneSource* const source = source_.exchange(nullptr);
  // One more than the last source's cuts: the count the real speaker sees changes, whatever the
  // next source's count starts at.
  if (source != nullptr) cuts_before_.fetch_add(source->cut_count() + 1);
  real_.queue_changed();
  // A call that read the source before it went may still be using it; each is one step of the
  // queue, never a wait.
  while (reading_.load() != 0) std::this_thread::yield();
}

std::optional<Tone> ToneRelay::next_tone() {
  reading_.fetch_add(1);
  ToneSource* const source = source_.load();
  std::optional<Tone> tone = source != nullptr ? source->next_tone() : std::nullopt;
  reading_.fetch_sub(1);
  return tone;
}

std::uint32_t ToneRelay::cut_count() const {
  reading_.fetch_add(1);
  const ToneSource* const source = source_.load();
  const std::uint32_t cuts = cuts_before_.load() + (source != nullptr ? source->cut_count() : 0);
  reading_.fetch_sub(1);
  return cuts;
}

}  // namespace slope::platform::system
