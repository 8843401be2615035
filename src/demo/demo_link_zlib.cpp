// SPDX-License-Identifier: MIT
// The link's deflate stream through zlib, for the desktop's program. zlib is loaded the first
// time a link is made or read, not linked: few runs ever need it, and each library linked in
// costs every start of the game some tens of microseconds before its first screen.
#include <dlfcn.h>
#include <zlib.h>

#include <array>

#include "demo_io.hpp"
#include "demo_link.hpp"

namespace slope {

namespace {

// zlib's raw deflate: no header and no checksum, as DecompressionStream('deflate-raw') reads.
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 9;
// The name zlib's ABI has had since its first shared release.
constexpr const char* kZlibLibrary = "libz.so.1";

// The calls made into zlib, found in the library once it is loaded. deflateInit2 and inflateInit2
// are macros over the calls with a trailing underscore, which also check the version.
struct Zlib {
  decltype(&::deflateInit2_) deflate_init;
  decltype(&::deflateBound) deflate_bound;
  decltype(&::deflate) deflate;
  decltype(&::deflateEnd) deflate_end;
  decltype(&::inflateInit2_) inflate_init;
  decltype(&::inflate) inflate;
  decltype(&::inflateEnd) inflate_end;
};

template <typename Call>
bool find(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(::dlsym(library, name));
  return call != nullptr;
}

// zlib, loaded the first time it is asked for and kept; or why it cannot be.
Result<const Zlib*> zlib() {
  static const Result<Zlib> loaded = []() -> Result<Zlib> {
    void* const library = ::dlopen(kZlibLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = ::dlerror();
      return Failure{std::string("zlib cannot be loaded: ") +
                     (why != nullptr ? why : kZlibLibrary)};
    }
    Zlib z{};
    if (!find(library, "deflateInit2_", z.deflate_init) ||
        !find(library, "deflateBound", z.deflate_bound) || !find(library, "deflate", z.deflate) ||
        !find(library, "deflateEnd", z.deflate_end) ||
        !find(library, "inflateInit2_", z.inflate_init) || !find(library, "inflate", z.inflate) ||
        !find(library, "inflateEnd", z.inflate_end)) {
      ::dlclose(library);
      return Failure{std::string(kZlibLibrary) + " is not zlib"};
    }
    return z;
  }();
  if (!loaded) return Failure{loaded.error()};
  return &loaded.value();
}

Result<std::string> deflate_raw(std::string_view text) {
  const auto z = zlib();
  if (!z) return Failure{"cannot compress the run: " + z.error()};
  const Zlib& calls = *z.value();
  z_stream stream{};
  if (calls.deflate_init(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kRawWindowBits, kMemoryLevel,
                         Z_DEFAULT_STRATEGY, ZLIB_VERSION,
                         static_cast<int>(sizeof(z_stream))) != Z_OK) {
    return Failure{"cannot compress the run: zlib would not start"};
  }
  std::string out(calls.deflate_bound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int done = calls.deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  calls.deflate_end(&stream);
  if (done != Z_STREAM_END) return Failure{"cannot compress the run: zlib failed"};
  return out;
}

Result<std::string> inflate_raw(std::string_view bytes, std::size_t most) {
  const auto z = zlib();
  if (!z) return Failure{"cannot read the link: " + z.error()};
  const Zlib& calls = *z.value();
  z_stream stream{};
  if (calls.inflate_init(&stream, kRawWindowBits, ZLIB_VERSION,
                         static_cast<int>(sizeof(z_stream))) != Z_OK) {
    return Failure{"cannot read the link: zlib would not start"};
  }
  // Ends the stream on every way out.
  const struct Ender {
    const Zlib& calls;
    z_stream& stream;
    ~Ender() { calls.inflate_end(&stream); }
  } ender{calls, stream};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  std::array<char, 64 << 10> chunk{};
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    const int status = calls.inflate(&stream, Z_NO_FLUSH);
    const std::size_t made = chunk.size() - stream.avail_out;
    if (out.size() + made > most) return Failure{inflate_fault_message(InflateFault::too_big)};
    out.append(chunk.data(), made);
    if (status == Z_STREAM_END) break;
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT) {
      return Failure{inflate_fault_message(InflateFault::damaged)};
    }
    // Out of input before the last block: the rest of the link is missing.
    if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 && made == 0)) {
      return Failure{inflate_fault_message(InflateFault::cut_short)};
    }
    if (status != Z_OK) return Failure{"cannot read the link: zlib failed"};
  }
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
