// SPDX-License-Identifier: MIT
#include "terminal/key_decoder.hpp"

#include <curses.h>

#include <algorithm>
#include <climits>
#include <cwchar>

#include "charset/cp437.hpp"
#include "charset/utf8.hpp"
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

std::vector<RawKey> CharacterDecoder::characters_of(std::span<const RawKey> reads) {
  std::vector<RawKey> out;
  // Takes every character `pending_` holds from its start; what is left is a character begun.
  const auto take = [&] {
    while (!pending_.empty() && encoding_ == Encoding::utf8) {
      const auto c = charset::decode_utf8(pending_, 0);
      if (!c.valid && charset::begins_utf8(pending_)) return;
      if (c.valid) out.push_back({static_cast<int>(c.code_point), false});
      pending_.erase(0, c.length);  // a byte that is no character goes alone
    }
    while (!pending_.empty()) {
      std::mbstate_t state{};
      wchar_t c = 0;
      const std::size_t got = std::mbrtowc(&c, pending_.data(), pending_.size(), &state);
      if (got == static_cast<std::size_t>(-2) && pending_.size() < MB_LEN_MAX) return;
      if (got == static_cast<std::size_t>(-1) || got == static_cast<std::size_t>(-2)) {
        pending_.erase(0, 1);  // not a character: the byte alone goes
        continue;
      }
      out.push_back({static_cast<int>(c), false});
      pending_.erase(0, got == 0 ? 1 : got);
    }
  };
  for (const RawKey& read : reads) {
    if (read.is_function_key) {
      pending_.clear();  // a character cut short by a key is none
      out.push_back(read);
      continue;
    }
    pending_ += static_cast<char>(read.code);
    take();
  }
  return out;
}

namespace {

bool is_char(const RawKey& raw, char c) {
  return !raw.is_function_key && raw.code == static_cast<unsigned char>(c);
}
bool is_parameter(const RawKey& raw) {
  return !raw.is_function_key && ((raw.code >= '0' && raw.code <= '9') || raw.code == ';');
}

// A control sequence is short; a string (a title, a colour) may be long, but not this long.
constexpr std::size_t kMostInSequence = 64;
constexpr std::size_t kMostInString = 4096;
constexpr int kBell = 7;

enum class Progress { not_one, so_far, complete };

// How far `held` (which starts with ESC, and was a report so far without its last character) has
// come as one report: a control sequence, ESC [ with
// its parameters, intermediates and final byte; an operating system command, ESC ] to BEL or
// ESC \; a device control string, ESC P, or an application program command, ESC _, to ESC \.
Progress report_progress(const std::vector<RawKey>& held) {
  const std::size_t n = held.size();
  if (n < 2) return Progress::so_far;
  if (held[n - 1].is_function_key) return Progress::not_one;
  const int kind = held[1].code;
  if (kind == '[') {
    if (n > kMostInSequence) return Progress::not_one;
    bool intermediate = false;
    for (std::size_t i = 2; i < n; ++i) {
      const int c = held[i].code;
      if (c >= 0x30 && c <= 0x3F && !intermediate) continue;
      if (c >= 0x20 && c <= 0x2F) {
        intermediate = true;
        continue;
      }
      if (c >= 0x40 && c <= 0x7E && i + 1 == n) return Progress::complete;
      return Progress::not_one;
    }
    return Progress::so_far;
  }
  if (kind != ']' && kind != 'P' && kind != '_') return Progress::not_one;
  if (n > kMostInString) return Progress::not_one;
  if (n >= 3) {
    // What the terminal's reports start with: a number (a colour, a mode), a title's l or L, a
    // version's >, the graphics' G. Alt with ] or P, then another key, is not held for long.
    const int first = held[2].code;
    const bool digit = first >= '0' && first <= '9';
    const bool starts = kind == ']'   ? digit || first == 'l' || first == 'L'
                        : kind == 'P' ? digit || first == '>' || first == '!' || first == '='
                                      : first == 'G';
    if (!starts) return Progress::not_one;
  }
  // Every shorter start was one so far: only the last character is new.
  const int c = held[n - 1].code;
  if (n >= 4 && is_char(held[n - 2], '\x1b')) {
    return c == '\\' ? Progress::complete : Progress::not_one;
  }
  if (c == kBell && kind == ']') return Progress::complete;
  if (c == '\x1b') return Progress::so_far;
  // Text only: a control or a C1 control in the middle is not a report.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return Progress::not_one;
  return Progress::so_far;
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
    // The answers to our own questions are read; every other report is only taken out.
    const bool ours = held_.size() >= 4 && is_char(held_[1], '[') && is_char(held_[2], '?');
    if (ours && is_char(held_.back(), 'c')) {
      attributes_answered_ = true;
    } else if (ours && is_char(held_.back(), 'y') && is_char(held_[held_.size() - 2], '$')) {
      if (const auto numbers = parameters(held_); numbers.size() == 2) {
        modes_.emplace_back(numbers[0], numbers[1]);
      }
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
    const Progress progress = report_progress(held_);
    if (progress == Progress::complete) {
      finish(keys, true);
    } else if (progress == Progress::not_one) {
      // Not a report: what was held is typed, and this read may start one of its own.
      held_.pop_back();
      finish(keys, false);
      if (is_char(raw, '\x1b')) {
        held_.push_back(raw);
      } else {
        keys.push_back(raw);
      }
    }
  }
  // The Escape key, and Alt with [ or ], are never held back: only a start of three or more.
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
