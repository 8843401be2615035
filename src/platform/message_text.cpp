// SPDX-License-Identifier: MIT
#include "message_text.hpp"

#include <array>

#include "charset/utf8.hpp"

namespace slope::platform {

namespace {

void append_escaped(std::string& out, unsigned char byte) {
  constexpr std::string_view kHex = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto c = charset::decode_utf8(text, at);
    const bool control = c.code_point < 0x20 || (c.code_point >= 0x7F && c.code_point < 0xA0);
    // Only one byte is escaped per pass, so the C1 control U+009B, bytes C2 9B, comes out as
    // \xc2\x9b: its second byte, now alone, is invalid.
    if (!c.valid || control) {
      append_escaped(out, static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    out.append(text.substr(at, c.length));
    at += c.length;
  }
  return out;
}

std::string in_quotes(std::string_view text, char quote) {
  std::string_view kept = text;
  if (kept.size() > kQuotedMostBytes) {
    // text[end] is the first byte dropped, in range because the text is longer; a three-byte
    // character at bytes 59-61 moves end from 60 to 59.
    std::size_t end = kQuotedMostBytes;
    // Not in the middle of a character: continuation bytes go with the one they belong to.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    kept = text.substr(0, end);
  }
  std::string out(1, quote);
  // Escaping follows the cut, so no \xNN is split, but the result can exceed kQuotedMostBytes.
  out += printable(kept);
  if (kept.size() < text.size()) out += "...";
  out += quote;
  return out;
}

void print_message(std::FILE* to, std::string_view message) {
  // The line end is added after printable(), which would turn it into \x0a.
  const std::string line = "slope: " + printable(message) + "\n";
  std::fputs(line.c_str(), to);
}

}  // namespace slope::platform
