// SPDX-License-Identifier: MIT
// Any text at all: the demo parser either names a line and a fault or gives runs that the
// writer puts back into a text it reads again as the same runs, ended the same way.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "demo_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = slope::parse_demo(text);
  if (!result) {
    if (result.error().line < 1 || result.error().message.empty()) std::abort();
    return 0;
  }
  const auto& parsed = result.value();
  std::uint64_t reads = 0;
  for (const auto& run : parsed.runs) {
    if (run.count < 1) std::abort();
    reads += run.count;
  }
  if (reads != parsed.reads) std::abort();
  // Written out run by run, in its version and ended as it was, the text reads back the same.
  std::string again = "slope-demo " + std::to_string(parsed.version) + "\n";
  if (parsed.easy_keys) again += "keys easy\n";
  if (parsed.daily) again += "daily " + *parsed.daily + "\n";
  for (const auto& run : parsed.runs) again += slope::format_run(run) + "\n";
  if (parsed.end == slope::DemoEnd::whole) again += "end " + std::to_string(reads) + "\n";
  const auto reparsed_result = slope::parse_demo(again);
  if (!reparsed_result) std::abort();
  const auto& reparsed = reparsed_result.value();
  if (reparsed.end != parsed.end || reparsed.daily != parsed.daily) std::abort();
  if (reparsed.runs.size() != parsed.runs.size()) std::abort();
  for (std::size_t i = 0; i < parsed.runs.size(); ++i) {
    if (reparsed.runs[i].event != parsed.runs[i].event) std::abort();
    if (reparsed.runs[i].count != parsed.runs[i].count) std::abort();
  }
  // Whole, a race's raced runs within it too, the writer's text reads back to itself.
  const std::string whole = slope::format_demo(parsed);
  const auto whole_again = slope::parse_demo(whole);
  if (!whole_again || slope::format_demo(whole_again.value()) != whole) std::abort();
  if (whole_again->race.has_value() != parsed.race.has_value()) std::abort();
  return 0;
}
