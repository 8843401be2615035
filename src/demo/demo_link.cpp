// SPDX-License-Identifier: MIT
#include "demo_link.hpp"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <utility>

#include "demo_io.hpp"

namespace slope {

namespace {

constexpr std::string_view kLinkName = "the link";

constexpr std::string_view kBase64Url =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Each byte's value in base64url, or -1 for a byte that is not one of its characters.
constexpr std::array<std::int8_t, 256> kBase64UrlValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kBase64Url.size(); ++i) {
    values[static_cast<unsigned char>(kBase64Url[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}();

std::string base64url(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : bytes) {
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

Result<std::string> from_base64url(std::string_view text) {
  if (text.size() % 4 == 1) return Failure{"the link is cut short"};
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

// zlib's raw deflate: no header and no checksum, as DecompressionStream('deflate-raw') reads.
constexpr int kRawWindowBits = -15;

Result<std::string> deflate_raw(std::string_view text) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kRawWindowBits, 9,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return Failure{"cannot compress the run: zlib would not start"};
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (done != Z_STREAM_END) return Failure{"cannot compress the run: zlib failed"};
  return out;
}

Result<std::string> inflate_raw(std::string_view bytes, std::size_t most) {
  z_stream stream{};
  if (inflateInit2(&stream, kRawWindowBits) != Z_OK) {
    return Failure{"cannot read the link: zlib would not start"};
  }
  // Ends the stream on every way out.
  const struct Ender {
    z_stream& stream;
    ~Ender() { inflateEnd(&stream); }
  } ender{stream};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  std::array<char, 64 << 10> chunk{};
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t made = chunk.size() - stream.avail_out;
    if (out.size() + made > most) {
      return Failure{"the link holds a run far too big (over " + std::to_string(most >> 20) +
                     " MiB)"};
    }
    out.append(chunk.data(), made);
    if (status == Z_STREAM_END) break;
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT) {
      return Failure{"the link is damaged: its run does not decompress"};
    }
    // Out of input before the last block: the rest of the link is missing.
    if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 && made == 0)) {
      return Failure{"the link is cut short"};
    }
    if (status != Z_OK) return Failure{"cannot read the link: zlib failed"};
  }
  if (stream.avail_in != 0) return Failure{"the link is damaged: something follows its run"};
  return out;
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

Result<std::string> run_text_of_demo(std::string_view demo_text) {
  auto deflated = deflate_raw(demo_text);
  if (!deflated) return deflated;
  return std::string(kRunTextPrefix) + base64url(deflated.value());
}

Result<std::string> demo_text_of_run(std::string_view link) {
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
  auto bytes = from_base64url(payload);
  if (!bytes) return bytes;
  return inflate_raw(bytes.value(), kMaxRunTextBytes);
}

std::string demo_argument_name(const std::string& argument) {
  return is_run_link(argument) ? std::string(kLinkName) : argument;
}

Result<ParsedDemo> load_demo_argument(const std::string& argument) {
  if (!is_run_link(argument)) return load_demo(argument);
  const auto text = demo_text_of_run(argument);
  if (!text) return Failure{text.error()};
  auto parsed = parse_demo(text.value());
  if (!parsed) {
    return Failure{std::string(kLinkName) + ":" + std::to_string(parsed.error().line) + ": " +
                   parsed.error().message};
  }
  return std::move(parsed).value();
}

}  // namespace slope
