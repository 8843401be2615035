// SPDX-License-Identifier: MIT
#include "board/names.hpp"

#include "charset/utf8.hpp"

namespace slope::board {

namespace {

// Characters a name may not hold: the controls, and those that change how the text around them
// is laid out or shown without a mark of their own (bidirectional overrides, zero-width joiners,
// line and paragraph separators), with which a name could pass for another or reverse its
// neighbours' text.
bool is_hidden_or_control(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == 0xAD || c == 0x034F || c == 0x061C || c == 0x180E) return true;
  if (c >= 0x200B && c <= 0x200F) return true;  // zero-width and direction marks
  if (c >= 0x2028 && c <= 0x202E) return true;  // separators and embeddings
  if (c >= 0x2060 && c <= 0x206F) return true;  // word joiner, isolates, invisible operators
  if (c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF)) return true;
  if (c >= 0xE000 && c <= 0xF8FF) return true;  // private use
  if (c >= 0xE0000) return true;                // tags, variation selectors, private use
  return false;
}

bool is_blank(char32_t c) {
  return c == ' ' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x1680;
}

}  // namespace

Result<std::string> check_name(std::string_view name) {
  if (name.empty()) return Failure{std::string("the name is empty")};
  std::size_t characters = 0;
  char32_t first = 0;
  char32_t last = 0;
  for (std::size_t at = 0; at < name.size();) {
    const auto c = charset::decode_utf8(name, at);
    if (!c.valid) return Failure{std::string("the name is not UTF-8")};
    if (is_hidden_or_control(c.code_point)) {
      return Failure{std::string("the name holds a control or invisible character")};
    }
    if (characters == 0) first = c.code_point;
    last = c.code_point;
    at += c.length;
    if (++characters > kMaxNameCharacters) {
      return Failure{"the name is longer than " + std::to_string(kMaxNameCharacters) +
                     " characters"};
    }
  }
  if (is_blank(first) || is_blank(last)) {
    return Failure{std::string("the name begins or ends with a blank")};
  }
  return std::string(name);
}

}  // namespace slope::board
