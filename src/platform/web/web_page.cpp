// SPDX-License-Identifier: MIT
#include "web/web_page.hpp"

#include <emscripten.h>

namespace slope::platform::web {

namespace {

// clang-format off
// The stream's bytes are kept on the page until the program has room for them: their count, or a
// negative InflateFailure (less one).
EM_ASYNC_JS(double, js_inflate_raw, (const char* bytes, double size, double most), {
  const devices = Module['slope'];
  const inflated = await devices.inflate_raw(HEAPU8.slice(bytes, bytes + size), most);
  devices.inflated = inflated.bytes || null;
  // InflateFailure's order.
  const failures = ['cut_short', 'damaged', 'too_big', 'unsupported'];
  return inflated.bytes ? inflated.bytes.length : -1 - failures.indexOf(inflated.failure);
});

EM_JS(void, js_take_inflated, (char* into), {
  const devices = Module['slope'];
  HEAPU8.set(devices.inflated, into);
  devices.inflated = null;
});

EM_JS(void, js_offer_playback_pace, (), { Module['slope'].offer_pace(); });
// clang-format on

}  // namespace

Result<std::string, InflateFailure> inflate_raw(std::string_view bytes, std::size_t most) {
  const double size =
      js_inflate_raw(bytes.data(), static_cast<double>(bytes.size()), static_cast<double>(most));
  if (size < 0) {
    return Failure<InflateFailure>{static_cast<InflateFailure>(static_cast<int>(-1 - size))};
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  js_take_inflated(text.data());
  return text;
}

void offer_playback_pace() {
  js_offer_playback_pace();
}

}  // namespace slope::platform::web
