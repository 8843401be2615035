// SPDX-License-Identifier: MIT
// The rules of a link that need no inflater: its length, its mark and prefix, base64url, its
// checksum, the words of each fault, and the demo its text holds. demo_link_zlib.cpp inflates and
// deflates.
#include "demo_link.hpp"

#include <array>
#include <cstdint>
#include <utility>

namespace slope {

namespace {

// Stands where a file's name would in what the user reads: parse_run_demo puts it before a line
// number, and demo_argument_name returns it so that a message does not repeat a whole link.
constexpr std::string_view kLinkName = "the link";

constexpr std::string_view kBase64Url =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Each byte's value in base64url, or -1 for a byte that is not one of its characters.
constexpr std::array<std::int8_t, 256> kBase64UrlValues = [] {
  std::array<std::int8_t, 256> values{};
  // Zero is the value of 'A', so a table left zero-filled would take every foreign byte for one.
  values.fill(-1);
  for (std::size_t i = 0; i < kBase64Url.size(); ++i) {
    values[static_cast<unsigned char>(kBase64Url[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}();

// Writes no '=' padding. The byte 0x4D gives 'T' from its top six bits (19), then 'Q' from the two
// left over, moved up to 010000 (16): "TQ".
std::string base64url(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : bytes) {
    // At most 12 bits are waiting at once; older ones shift out of the top harmlessly. The cast
    // keeps a negative char from setting the bits above its own eight.
    bits = (bits << 8) | static_cast<unsigned char>(c);
    held += 8;
    while (held >= 6) {
      held -= 6;
      text += kBase64Url[(bits >> held) & 0x3F];
    }
  }
  if (held > 0) text += kBase64Url[(bits << (6 - held)) & 0x3F];
  return text;
}

bool is_base64url(std::string_view text) {
  for (const char c : text) {
    if (kBase64UrlValues[static_cast<unsigned char>(c)] < 0) return false;
  }
  return true;
}

Failure<> foreign_character() {
  return Failure{"the link is damaged: it holds a character a link does not have"};
}

Result<std::string> from_base64url(std::string_view text) {
  // Must come before the loop below, which casts table values to unsigned and would smear a -1
  // over every bit.
  if (!is_base64url(text)) return foreign_character();
  // Four characters carry three bytes, so one left over holds six bits, too few for any byte: the
  // text has lost its end.
  if (text.size() % 4 == 1) return Failure{inflate_fault_message(InflateFault::cut_short)};
  std::string bytes;
  bytes.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : text) {
    bits =
        (bits << 6) | static_cast<std::uint32_t>(kBase64UrlValues[static_cast<unsigned char>(c)]);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  // A writer leaves them 0: anything else is another character in the link's last place.
  if ((bits & ((1u << held) - 1)) != 0) {
    // This leaves each byte string a single spelling: "TQ" is 0x4D, and "TR", which would decode
    // to the same byte with a stray bit over, is refused.
    return Failure{"the link is damaged: its last character is not one a link ends with"};
  }
  return bytes;
}

// CRC-32 as zlib and PNG reckon it: the reflected polynomial 0xEDB88320, from all ones, inverted.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < table.size(); ++n) {
    std::uint32_t c = n;
    // Eight one-bit steps, lowest bit first, worked out ahead for each byte so that crc32 can take
    // a whole byte at a time.
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

constexpr std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char b : bytes) c = kCrcTable[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}
// The standard check value for CRC-32; a slip in the table or the loop stops the build.
static_assert(crc32("123456789") == 0xCBF43926u);

// The checksum of a payload as the link writes it: its CRC-32's bytes, the highest first.
std::string checksum_of(std::string_view payload) {
  const std::uint32_t crc = crc32(payload);
  // Shifting, rather than copying the integer's memory, gives the same text whatever the machine's
  // byte order.
  const std::array<char, 4> bytes = {static_cast<char>(crc >> 24), static_cast<char>(crc >> 16),
                                     static_cast<char>(crc >> 8), static_cast<char>(crc)};
  return base64url(std::string_view(bytes.data(), bytes.size()));
}

// The run's text within a link: what follows its first "#run=", or the whole argument.
std::string_view run_of(std::string_view link) {
  if (const auto mark = link.find(kRunLinkMark); mark != link.npos) {
    return link.substr(mark + kRunLinkMark.size());
  }
  return link;
}

}  // namespace

bool is_run_link(std::string_view argument) {
  return argument.starts_with(kRunTextPrefix) || argument.find(kRunLinkMark) != argument.npos;
}

// Gives back the still deflated bytes; demo_text_of_run inflates them. The checks go from cheap to
// dear, and each has its own message.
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
  std::string_view payload = run.substr(kRunTextPrefix.size());
  // The checksum is optional: a payload without the mark goes straight to decoding.
  if (const auto mark = payload.find(kRunChecksumMark); mark != payload.npos) {
    const std::string_view checksum = payload.substr(mark + 1);
    payload = payload.substr(0, mark);
    // Tested before the checksum is compared, so that a foreign character is named as such and not
    // as a mismatch.
    if (!is_base64url(payload) || !is_base64url(checksum)) return foreign_character();
    if (checksum.size() < kRunChecksumChars) {
      return Failure{inflate_fault_message(InflateFault::cut_short)};
    }
    // The checksum covers the payload's characters, not the bytes they decode to, so nothing is
    // decoded first. One that is too long fails here too.
    if (checksum != checksum_of(payload)) {
      return Failure{"the link is damaged: its checksum does not match its run"};
    }
  }
  // The CRC-32 of nothing is 0, a valid checksum, and from_base64url accepts empty text, so an
  // empty payload has to be caught here.
  if (payload.empty()) return Failure{"the link is cut short: it holds no run"};
  return from_base64url(payload);
}

std::string run_text_of_deflated(std::string_view deflated) {
  const std::string payload = base64url(deflated);
  return std::string(kRunTextPrefix) + payload + kRunChecksumMark + checksum_of(payload);
}

Result<std::string> run_link(std::string_view base, std::string_view run) {
  const std::size_t size = base.size() + kRunLinkMark.size() + run.size();
  // The same limit deflated_run_of reads by, so a link made here is never refused there for its
  // length.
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
      return "the link holds a run far too big (over " + std::to_string(kMaxRunTextBytes >> 20) +
             " MiB)";
  }
  // Reached only by a value outside the enumerators; with no default case, a compiler can warn
  // when a new one is not handled.
  return "the link is damaged";
}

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
