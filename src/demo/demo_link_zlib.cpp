// SPDX-License-Identifier: MIT
// The link's deflate stream through zlib, for the desktop's program.
#include <zlib.h>

#include <array>

#include "demo_io.hpp"
#include "demo_link.hpp"

namespace slope {

namespace {

// zlib's raw deflate: no header and no checksum, as DecompressionStream('deflate-raw') reads.
constexpr int kRawWindowBits = -15;

// Compresses in one deflate call, which works because the output is given its largest possible
// size beforehand.
Result<std::string> deflate_raw(std::string_view text) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kRawWindowBits, 9,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return Failure{"cannot compress the run: zlib would not start"};
  }
  // The bound depends on the settings given to deflateInit2, so it can be asked for only after
  // that call.
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  // zlib's input pointer is not const by default, but deflate only reads through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&stream, Z_FINISH);
  // The string shrinks from the bound to what was really written; the count is taken before
  // deflateEnd releases the stream.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // With Z_FINISH only Z_STREAM_END means the last block is out; even Z_OK would be an incomplete
  // stream.
  if (done != Z_STREAM_END) return Failure{"cannot compress the run: zlib failed"};
  return out;
}

// Decompresses chunk by chunk, since the stream does not say how large its output will be. `most`
// is the largest output accepted, in bytes; exactly that many still passes.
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
    // Each round starts the chunk afresh, as its contents were appended to `out` the round before.
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t made = chunk.size() - stream.avail_out;
    // Checked before the append, so a small link that expands enormously is given up at no more
    // than one chunk past the limit, and `out` itself never exceeds it.
    if (out.size() + made > most) return Failure{inflate_fault_message(InflateFault::too_big)};
    out.append(chunk.data(), made);
    if (status == Z_STREAM_END) break;
    // deflate_raw sets no dictionary, so a stream that asks for one did not come from it.
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT) {
      return Failure{inflate_fault_message(InflateFault::damaged)};
    }
    // Out of input before the last block: the rest of the link is missing.
    if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 && made == 0)) {
      return Failure{inflate_fault_message(InflateFault::cut_short)};
    }
    // Other errors, such as running out of memory, say nothing about the link, so the message does
    // not call it damaged.
    if (status != Z_OK) return Failure{"cannot read the link: zlib failed"};
  }
  // Inflating stops at the end of the last block; input left then is not part of the run.
  if (stream.avail_in != 0) return Failure{inflate_fault_message(InflateFault::followed)};
  return out;
}

}  // namespace

Result<std::string> run_text_of_demo(std::string_view demo_text) {
  auto deflated = deflate_raw(demo_text);
  if (!deflated) return deflated;
  return run_text_of_deflated(deflated.value());
}

// Two limits apply in turn: deflated_run_of bounds the link's characters, and inflate_raw bounds
// the text they expand to.
Result<std::string> demo_text_of_run(std::string_view link) {
  auto bytes = deflated_run_of(link);
  if (!bytes) return bytes;
  return inflate_raw(bytes.value(), kMaxRunTextBytes);
}

// An argument that looks like a link is never tried as a file, even if a file of that name exists.
Result<ParsedDemo> load_demo_argument(const std::string& argument) {
  if (!is_run_link(argument)) return load_demo(argument);
  const auto text = demo_text_of_run(argument);
  if (!text) return Failure{text.error()};
  return parse_run_demo(text.value());
}

}  // namespace slope
