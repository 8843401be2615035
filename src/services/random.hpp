// SPDX-License-Identifier: MIT
#pragma once
// The game's random numbers: a 24-bit linear congruential generator whose values are exact
// single-precision fractions.

#include <cstdint>

namespace slope {

class RandomGenerator final {
 public:
  static constexpr std::uint32_t kStart = 5;
  static constexpr std::uint32_t kStateMask = 0xFFFFFFu;

  // The 16-bit pattern of n goes into bits 8-23 of the state; bits 0-7 stay.
  void seed(int n) {
    state_ = (static_cast<std::uint32_t>(static_cast<std::uint16_t>(n)) << 8) | (state_ & 0xFFu);
  }
  // r with 0 <= r < 1: the new state over 2^24, which a float holds exactly.
  float next() {
    state_ = (state_ * 214013u + 1744579u) & kStateMask;
    return static_cast<float>(state_) / 16777216.0f;
  }
  std::uint32_t state() const { return state_; }
  // The whole state at once (its low 24 bits), for a host that starts a game where it chooses;
  // seeding keeps the low byte, so it reaches only a 256th of the states.
  void set_state(std::uint32_t state) { state_ = state & kStateMask; }

 private:
  std::uint32_t state_ = kStart;
};

}  // namespace slope
