// SPDX-License-Identifier: MIT
#pragma once
// The music of the PC's speaker: the music text turned into tones, and the queue the tone
// device plays them from on its own thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "devices.hpp"

namespace slope {

// What the music text leaves set for the next one.
struct MusicSettings {
  bool background = false;  // "MB": play on while the program goes on
  int octave = 4;
  int length = 4;   // a note is 1/length of a whole note
  int tempo = 120;  // quarter notes a minute
};

// The tones of a music text, each note as its sound and its silence; nothing when the text has
// a command the game's music does not use or a value out of range.
std::optional<std::vector<platform::Tone>> parse_music(std::string_view text,
                                                       MusicSettings& settings);

// The PC's timer divisor for a frequency.
constexpr std::uint16_t timer_divisor(int frequency_hz) {
  return static_cast<std::uint16_t>(platform::kTimerHz / static_cast<std::uint32_t>(frequency_hz));
}

// The music queue: the game thread adds, the tone device takes. Single producer, single
// consumer, without locks; a cut-off is a mark the consumer skips past.
class MusicQueue final : public platform::ToneSource {
 public:
  static constexpr std::size_t kCapacity = 256;

  // Game thread. False when the queue is full.
  bool push(const platform::Tone& tone);
  // Entries waiting to be played.
  std::size_t queued() const;
  // Game thread: how many entries were ever pushed, so that an entry's place can be kept.
  std::uint64_t pushed() const { return head_.load(std::memory_order_relaxed); }
  // Whether every entry pushed before `place` has been taken by the device or cut off.
  bool taken_up_to(std::uint64_t place) const;
  // Game thread: empties the queue and tells the device to stop the tone it plays.
  void cut();

  // Device thread.
  std::optional<platform::Tone> next_tone() override;
  std::uint32_t cut_count() const override { return cuts_.load(std::memory_order_acquire); }

 private:
  std::array<platform::Tone, kCapacity> slots_{};
  std::atomic<std::uint64_t> head_{0};     // next slot to fill; written by the game thread
  std::atomic<std::uint64_t> tail_{0};     // next slot to play; written by the device thread
  std::atomic<std::uint64_t> discard_{0};  // entries below this were cut off
  std::atomic<std::uint32_t> cuts_{0};
};

}  // namespace slope
