// SPDX-License-Identifier: MIT
// Any text at all as a settings file: the parser either sets values in their ranges or names one
// line and its fault in one line, which holds no control a terminal would act on once printed
// and quotes nothing at length.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/settings.hpp"
#include "message_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = slope::parse_settings(text, "slope.conf");
  if (parsed) {
    const int fps = parsed.value().frames_per_second;
    if (fps < slope::kMinFramesPerSecond || fps > slope::kMaxFramesPerSecond) std::abort();
    return 0;
  }
  const std::string& message = parsed.error();
  if (!message.starts_with("slope.conf:")) std::abort();
  // What is quoted is cut: a line of the file is never repeated whole.
  if (message.size() > 3 * slope::platform::kQuotedMostBytes + 200) std::abort();
  // Printed, the message is text: no byte below a blank but the line end the printing adds.
  for (const char c : slope::platform::printable(message)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) std::abort();
  }
  return 0;
}
