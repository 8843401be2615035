// SPDX-License-Identifier: MIT
#include "music.hpp"

#include <cctype>

namespace slope {

namespace {

// Octave 6, C to B; lower octaves halve these, rounded half up.
constexpr std::array<int, 7> kOctave6Hz = {4186, 4699, 5274, 5588, 6272, 7040, 7902};
constexpr std::array<int, 7> kLetterToNote = {5, 6, 0, 1, 2, 3, 4};  // A..G to C..B

// Needs `octave` in 0 to 6, since a higher one would make the shift count negative. Doubling both
// sides gives the rounding in integers: B in octave 4 has `divide` 4, so (15804 + 4) / 8 gives
// 1976 for 1975.5.
int note_frequency(int note, int octave) {
  const int divide = 1 << (6 - octave);
  return (kOctave6Hz[static_cast<std::size_t>(note)] * 2 + divide) / (2 * divide);
}

// Reads an unsigned number at `i`; nothing when there are no digits.
std::optional<int> read_number(std::string_view text, std::size_t& i) {
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  int value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + (text[i] - '0');
    // Checked after each digit, so a long run of digits fails before `value` can overflow.
    if (value > 32767) return std::nullopt;
    ++i;
  }
  return value;
}

}  // namespace

std::optional<std::vector<platform::Tone>> parse_music(std::string_view text,
                                                       MusicSettings& settings) {
  std::vector<platform::Tone> tones;
  // Commands change this copy, so a text that fails halfway leaves the caller's settings as they
  // were.
  MusicSettings s = settings;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
    if (c == ' ') continue;
    if (c == 'M') {
      if (i >= text.size()) return std::nullopt;
      const char mode = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
      if (mode == 'B') {
        s.background = true;
      } else if (mode == 'F') {
        s.background = false;
      } else {
        return std::nullopt;
      }
    } else if (c == 'O') {
      const auto n = read_number(text, i);
      if (!n || *n > 6) return std::nullopt;
      s.octave = *n;
    } else if (c == 'L') {
      const auto n = read_number(text, i);
      // Zero must not get through: the length is a divisor in the note's duration.
      if (!n || *n < 1 || *n > 64) return std::nullopt;
      s.length = *n;
    } else if (c >= 'A' && c <= 'G') {
      const int note = kLetterToNote[static_cast<std::size_t>(c - 'A')];
      // At tempo 120 and length 4 this is 139776 / 480 = 291, which splits into 254 of sound and
      // 36 of silence; each division drops its remainder.
      const int duration = 139776 / (s.tempo * s.length);
      const auto divisor = timer_divisor(note_frequency(note, s.octave));
      // Normal articulation: seven eighths sound, one eighth is silent.
      tones.push_back({divisor, static_cast<std::uint16_t>(7 * duration / 8)});
      tones.push_back({0, static_cast<std::uint16_t>(duration / 8)});
    } else {
      return std::nullopt;
    }
  }
  settings = s;
  return tones;
}

bool MusicQueue::push(const platform::Tone& tone) {
  // A slot is free only once the device has moved past it, cut-off entries included, so that it
  // never reads a slot while it is being written.
  const auto head = head_.load(std::memory_order_relaxed);
  // Head and tail count entries and do not wrap at the capacity; only the slot index does. Their
  // difference is therefore the number of slots in use.
  if (head - tail_.load(std::memory_order_acquire) >= kCapacity) return false;
  slots_[head % kCapacity] = tone;
  // Published after the slot is written, so a device that sees the new head also sees the tone.
  head_.store(head + 1, std::memory_order_release);
  return true;
}

std::size_t MusicQueue::queued() const {
  const auto head = head_.load(std::memory_order_relaxed);
  auto tail = tail_.load(std::memory_order_acquire);
  const auto discard = discard_.load(std::memory_order_relaxed);
  // The device may not have skipped a cut yet: with head 10, tail 4 and discard 10, nothing is
  // waiting.
  if (tail < discard) tail = discard;
  return static_cast<std::size_t>(head - tail);
}

bool MusicQueue::taken_up_to(std::uint64_t place) const {
  return tail_.load(std::memory_order_acquire) >= place ||
         discard_.load(std::memory_order_acquire) >= place;
}

void MusicQueue::cut() {
  // Tones pushed after this lie at or above the mark and still play.
  discard_.store(head_.load(std::memory_order_relaxed), std::memory_order_release);
  cuts_.fetch_add(1, std::memory_order_acq_rel);
}

std::optional<platform::Tone> MusicQueue::next_tone() {
  auto tail = tail_.load(std::memory_order_relaxed);
  const auto discard = discard_.load(std::memory_order_acquire);
  if (tail < discard) tail = discard;
  const auto head = head_.load(std::memory_order_acquire);
  if (tail >= head) {
    // Moving the tail past cut entries even with nothing to play frees their slots for `push`.
    tail_.store(tail, std::memory_order_release);
    return std::nullopt;
  }
  // Copied before the tail moves, because `push` may then overwrite the slot.
  const auto tone = slots_[tail % kCapacity];
  tail_.store(tail + 1, std::memory_order_release);
  return tone;
}

}  // namespace slope
