// SPDX-License-Identifier: MIT
// The rules of a link that need no inflater: its length, its mark and prefix, base64url, the
// words of each fault, and the demo its text holds. demo_link_zlib.cpp inflates and deflates.
#include "demo_link.hpp"

#include <array>
#include <cstdint>
#include <utility>

namespace slope {

namespace {

constexpr std::string_view kLinkName = "the link";

// A character's place here is its value, and both directions use this one table, so reordering it
// would change what existing links decode to.
constexpr std::string_view kBase64Url =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Each byte's value in base64url, or -1 for a byte that is not one of its characters.
constexpr std::array<std::int8_t, 256> kBase64UrlValues = [] {
  // The table covers all 256 byte values, so looking up an unsigned char can never run past its
  // end.
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kBase64Url.size(); ++i) {
    values[static_cast<unsigned char>(kBase64Url[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}();

// Writes no '=' padding. The single byte 0xFF gives '_' for its first six bits; the two left over
// are shifted up to 48, which is 'w', so the text is "_w".
std::string base64url(std::string_view bytes) {
  std::string text;
  // Four characters for three bytes, rounded up: 1 byte needs 2, 2 need 3 and 3 need 4.
  text.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : bytes) {
    // The cast keeps a byte above 127 from spreading its sign over the bits already held. At most
    // 4 bits wait here from before, so the 32-bit word has room to spare; older bits just move out
    // at the top.
    bits = (bits << 8) | static_cast<unsigned char>(c);
    held += 8;
    while (held >= 6) {
      held -= 6;
      text += kBase64Url[(bits >> held) & 0x3F];
    }
  }
  // Two or four bits may remain; they fill the high end of a last character, with zeros below
  // them.
  if (held > 0) text += kBase64Url[(bits << (6 - held)) & 0x3F];
  return text;
}

// The reverse of base64url. Text that ends in a group of 2 characters yields 1 more byte, a group
// of 3 yields 2, and the 4 or 2 bits then left over are dropped.
Result<std::string> from_base64url(std::string_view text) {
  // A last group of one character carries six bits, too few for a byte, so no whole encoding has
  // this length.
  if (text.size() % 4 == 1) return Failure{inflate_fault_message(InflateFault::cut_short)};
  std::string bytes;
  bytes.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : text) {
    const int value = kBase64UrlValues[static_cast<unsigned char>(c)];
    if (value < 0) {
      return Failure{"the link is damaged: it holds a character a link does not have"};
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  return bytes;
}

// The run's text within a link: what follows its first "#run=", or the whole argument.
std::string_view run_of(std::string_view link) {
  if (const auto mark = link.find(kRunLinkMark); mark != link.npos) {
    return link.substr(mark + kRunLinkMark.size());
  }
  return link;
}

}  // namespace

// The prefix has to open the argument, but the mark counts anywhere in it, so a whole address is
// accepted as well as the bare run.
bool is_run_link(std::string_view argument) {
  return argument.starts_with(kRunTextPrefix) || argument.find(kRunLinkMark) != argument.npos;
}

// The length is checked first, so the search and the decoding work on at most kMaxRunLinkChars
// characters. The result is still compressed.
Result<std::string> deflated_run_of(std::string_view link) {
  if (link.size() > kMaxRunLinkChars) {
    return Failure{"the link is far too long (" + std::to_string(link.size()) +
                   " characters; a link holds at most " + std::to_string(kMaxRunLinkChars) + ")"};
  }
  const std::string_view run = run_of(link);
  if (!run.starts_with(kRunTextPrefix)) {
    return Failure{"the link holds no run: \"" + std::string(kRunLinkMark) +
                   "\" should be followed by \"" + std::string(kRunTextPrefix) + "\""};
  }
  const std::string_view payload = run.substr(kRunTextPrefix.size());
  if (payload.empty()) return Failure{"the link is cut short: it holds no run"};
  return from_base64url(payload);
}

std::string run_text_of_deflated(std::string_view deflated) {
  return std::string(kRunTextPrefix) + base64url(deflated);
}

// `run` must already carry its prefix, as run_text_of_deflated gives it. The limit is the one
// deflated_run_of applies, so a link built here is not refused there for its length.
Result<std::string> run_link(std::string_view base, std::string_view run) {
  const std::size_t size = base.size() + kRunLinkMark.size() + run.size();
  if (size > kMaxRunLinkChars) {
    return Failure{"too long a run for a link (" + std::to_string(size) + " characters, at most " +
                   std::to_string(kMaxRunLinkChars) + ")"};
  }
  return std::string(base) + std::string(kRunLinkMark) + std::string(run);
}

std::string inflate_fault_message(InflateFault fault) {
  switch (fault) {
    case InflateFault::cut_short:
      return "the link is cut short";
    case InflateFault::damaged:
      return "the link is damaged: its run does not decompress";
    case InflateFault::followed:
      return "the link is damaged: something follows its run";
    case InflateFault::too_big:
      // Shifting by 20 turns bytes into whole MiB.
      return "the link holds a run far too big (over " + std::to_string(kMaxRunTextBytes >> 20) +
             " MiB)";
  }
  // Reached only by a value that is none of the enumerators.
  return "the link is damaged";
}

// The line number in a fault counts lines of the decompressed text, not of the link.
Result<ParsedDemo> parse_run_demo(std::string_view text) {
  auto parsed = parse_demo(text);
  if (!parsed) {
    return Failure{std::string(kLinkName) + ":" + std::to_string(parsed.error().line) + ": " +
                   parsed.error().message};
  }
  return std::move(parsed).value();
}

std::string demo_argument_name(const std::string& argument) {
  return is_run_link(argument) ? std::string(kLinkName) : argument;
}

}  // namespace slope
