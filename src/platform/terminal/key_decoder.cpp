// SPDX-License-Identifier: MIT
#include "terminal/key_decoder.hpp"

#include <curses.h>

#include <algorithm>

#include "charset/cp437.hpp"
#include "pc_keys.hpp"
#include "terminal/glyphs.hpp"

namespace slope::platform::terminal {

namespace {

namespace pc = platform::key;

constexpr int kCtrlC = 3;
constexpr int kEscape = 27;
constexpr int kDelete = 127;

using pc::kScanBackspace;
using pc::kScanEnter;
using pc::kScanEscape;
using pc::kScanTab;

KeyEvent character(std::uint8_t c, std::uint8_t scan_code = 0) {
  return {c, scan_code, false};
}
KeyEvent scan(std::uint8_t scan_code) {
  return {0, scan_code, false};
}

std::optional<KeyEvent> decode_function_key(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(10)) {
    return scan(static_cast<std::uint8_t>(pc::kF1 + (code - KEY_F(1))));
  }
  switch (code) {
    case KEY_F(11):
      return scan(pc::kF11);
    case KEY_F(12):
      return scan(pc::kF12);
    case KEY_UP:
      return scan(pc::kUp);
    case KEY_DOWN:
      return scan(pc::kDown);
    case KEY_LEFT:
      return scan(pc::kLeft);
    case KEY_RIGHT:
      return scan(pc::kRight);
    case KEY_HOME:
      return scan(pc::kHome);
    case KEY_END:
      return scan(pc::kEnd);
    case KEY_PPAGE:
      return scan(pc::kPageUp);
    case KEY_NPAGE:
      return scan(pc::kPageDown);
    case KEY_IC:
      return scan(pc::kInsert);
    case KEY_DC:
      return scan(pc::kDelete);
    case KEY_BACKSPACE:
      return character(pc::kBackspace, kScanBackspace);
    case KEY_ENTER:
      return character(pc::kEnter, kScanEnter);
    // The keypad's corners and centre, as curses names them with Num Lock off.
    case KEY_A1:
      return scan(pc::kHome);
    case KEY_A3:
      return scan(pc::kPageUp);
    case KEY_C1:
      return scan(pc::kEnd);
    case KEY_C3:
      return scan(pc::kPageDown);
    // The Pause key, on the terminals that send one.
    case KEY_SUSPEND:
      return scan(pc::kPause);
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<KeyEvent> decode_key(const RawKey& raw) {
  if (raw.is_function_key) return decode_function_key(raw.code);
  const int c = raw.code;
  switch (c) {
    case kCtrlC:
      return KeyEvent{.is_break = true};
    case '\r':
    case '\n':
      return character(pc::kEnter, kScanEnter);
    case '\b':
    case kDelete:
      return character(pc::kBackspace, kScanBackspace);
    case '\t':
      return character(pc::kTab, kScanTab);
    case kEscape:
      return character(pc::kEscape, kScanEscape);
    default:
      break;
  }
  if (c >= 0 && c < 32) return character(static_cast<std::uint8_t>(c));  // Ctrl and a letter
  const auto code = charset::cp437_from_unicode(static_cast<char32_t>(c));
  if (!code) return std::nullopt;
  const char letter = static_cast<char>(*code);
  return character(*code, *code < 128 ? pc::alt_letter_scan_code(letter) : 0);
}

std::vector<KeyEvent> decode_keys(std::span<const RawKey> raws) {
  std::vector<KeyEvent> keys;
  for (std::size_t i = 0; i < raws.size(); ++i) {
    const RawKey& raw = raws[i];
    if (!raw.is_function_key && raw.code == kEscape && i + 1 < raws.size()) {
      const RawKey& next = raws[i + 1];
      const char letter =
          static_cast<char>(!next.is_function_key && next.code < 128 ? next.code : 0);
      const std::uint8_t alt = pc::alt_letter_scan_code(letter);
      if (alt != 0) {
        keys.push_back(scan(alt));
        ++i;
        continue;
      }
    }
    if (const auto key = decode_key(raw)) keys.push_back(*key);
  }
  return keys;
}

namespace {

bool is_char(const RawKey& raw, char c) {
  return !raw.is_function_key && raw.code == static_cast<unsigned char>(c);
}
bool is_parameter(const RawKey& raw) {
  return !raw.is_function_key && ((raw.code >= '0' && raw.code <= '9') || raw.code == ';');
}

// Where `held` (which starts ESC [ ?) stands: -1 not an answer, 0 an answer so far, 1 complete.
int answer_progress(const std::vector<RawKey>& held) {
  const std::size_t n = held.size();
  if (n >= 1 && !is_char(held[0], '\x1b')) return -1;
  if (n >= 2 && !is_char(held[1], '[')) return -1;
  if (n >= 3 && !is_char(held[2], '?')) return -1;
  for (std::size_t i = 3; i < n; ++i) {
    if (is_parameter(held[i])) continue;
    const bool last = i + 1 == n;
    if (is_char(held[i], 'c') && last) return 1;
    if (is_char(held[i], '$') && last) return 0;
    if (is_char(held[i], '$') && i + 2 == n && is_char(held[i + 1], 'y')) return 1;
    return -1;
  }
  return 0;
}

// The numbers between ESC [ ? and the final character.
std::vector<int> parameters(const std::vector<RawKey>& held) {
  std::vector<int> numbers{0};
  for (std::size_t i = 3; i < held.size() && is_parameter(held[i]); ++i) {
    if (held[i].code == ';') {
      numbers.push_back(0);
    } else {
      numbers.back() = std::min(numbers.back() * 10 + (held[i].code - '0'), 1'000'000);
    }
  }
  return numbers;
}

}  // namespace

void ReplyFilter::finish(std::vector<RawKey>& keys, bool complete) {
  if (complete) {
    if (is_char(held_.back(), 'c')) {
      attributes_answered_ = true;
    } else if (const auto numbers = parameters(held_); numbers.size() == 2) {
      modes_.emplace_back(numbers[0], numbers[1]);
    }
  } else {
    keys.insert(keys.end(), held_.begin(), held_.end());
  }
  held_.clear();
}

std::vector<RawKey> ReplyFilter::keys_of(std::span<const RawKey> raws) {
  std::vector<RawKey> keys;
  for (const RawKey& raw : raws) {
    if (held_.empty() && !is_char(raw, '\x1b')) {
      keys.push_back(raw);
      continue;
    }
    held_.push_back(raw);
    const int progress = answer_progress(held_);
    if (progress == 1) {
      finish(keys, true);
    } else if (progress < 0) {
      // Not an answer: what was held is typed, and this read may start one of its own.
      held_.pop_back();
      finish(keys, false);
      if (is_char(raw, '\x1b')) {
        held_.push_back(raw);
      } else {
        keys.push_back(raw);
      }
    }
  }
  if (!held_.empty() && held_.size() < 3) finish(keys, false);
  return keys;
}

std::optional<int> ReplyFilter::mode_state(int mode) const {
  for (const auto& [m, state] : modes_) {
    if (m == mode) return state;
  }
  return std::nullopt;
}

}  // namespace slope::platform::terminal
