// SPDX-License-Identifier: MIT
#pragma once
// The PC keyboard codes the services hand to the game: characters as typed, and scan codes for
// the keys that have no character.

#include <cstdint>

namespace slope::platform::key {

inline constexpr std::uint8_t kBreakCharacter = 3;  // how the key poll reports the break key
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEscape = 27;

// Scan codes that come with the keys that have characters.
inline constexpr std::uint8_t kScanEscape = 0x01;
inline constexpr std::uint8_t kScanBackspace = 0x0E;
inline constexpr std::uint8_t kScanTab = 0x0F;
inline constexpr std::uint8_t kScanEnter = 0x1C;
inline constexpr std::uint8_t kScanKeypadEnter = 0xE0;  // how the enhanced keyboard tells it apart

// Scan codes of keys without a character.
inline constexpr std::uint8_t kF1 = 0x3B;  // F1-F10 are 0x3B-0x44
inline constexpr std::uint8_t kF11 = 0x85;
inline constexpr std::uint8_t kF12 = 0x86;
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPageUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPageDown = 0x51;
inline constexpr std::uint8_t kInsert = 0x52;
inline constexpr std::uint8_t kDelete = 0x53;
inline constexpr std::uint8_t kKeypad5 = 0x4C;  // the keypad's centre, without Num Lock
// The Pause key: the PC's keyboard service never hands it to a program (it halts the machine
// itself), so it has no code of its own; the devices report it with this one, which no key uses,
// and the services take it for the pause.
inline constexpr std::uint8_t kPause = 0xC5;

// Alt plus a letter: the scan code of the letter's key.
constexpr std::uint8_t alt_letter_scan_code(char letter) {
  constexpr std::uint8_t kRows[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // a-m
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // n-z
  };
  const char lower =
      (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
  return (lower >= 'a' && lower <= 'z') ? kRows[lower - 'a'] : 0;
}

}  // namespace slope::platform::key
