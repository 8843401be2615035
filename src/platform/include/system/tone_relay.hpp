// SPDX-License-Identifier: MIT
#pragma once
// A speaker that one machine after another starts and stops, over a real one that is started
// once and stopped once: a playback started again gets a machine of its own, and the sound card
// stays open between the two. The real speaker's thread reads the queue of whichever machine
// has started the relay last, and nothing between one machine's stop and the next one's start.

#include <atomic>
#include <cstdint>
#include <optional>

#include "devices.hpp"

namespace slope::platform::system {

class ToneRelay final : public ToneOutput, private ToneSource {
 public:
  // `real` outlives the relay; it is started at the relay's first start.
  explicit ToneRelay(ToneOutput& real) : real_(real) {}
  // Stops the real speaker, if it was started.
  ~ToneRelay() override;
  ToneRelay(const ToneRelay&) = delete;
  ToneRelay& operator=(const ToneRelay&) = delete;

  void start(ToneSource& source) override;
  void queue_changed() override { real_.queue_changed(); }
  // Lets go of the source: once this returns, the real speaker's thread does not touch it again,
  // and the tone it was playing is cut off. The real speaker goes on.
  void stop() override;

 private:
  // What the real speaker reads, on its own thread.
  std::optional<Tone> next_tone() override;
  std::uint32_t cut_count() const override;

  ToneOutput& real_;
  bool started_ = false;
  std::atomic<ToneSource*> source_{nullptr};
  // The real speaker's calls under way: a stop waits for them to be over.
  mutable std::atomic<int> reading_{0};
  // The cuts of the sources let go of, each stop counted as one more: the count the real speaker
  // sees changes at every stop, so that a tone of the last source is dropped at once.
  std::atomic<std::uint32_t> cuts_before_{0};
};

}  // namespace slope::platform::system
