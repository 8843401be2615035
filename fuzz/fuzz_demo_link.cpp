// SPDX-License-Identifier: MIT
// Any link at all: the decoder either says in one line what is wrong with it or gives a demo's
// text within the limit, which links again to a run that decodes to the same text. Inputs that
// start with an odd byte are taken as the deflated bytes themselves, written into a link, so
// that the search reaches into the inflater and not only the check of the characters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "demo_link.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string link = (data[0] & 1) != 0
                               ? "https://x.example/#run=" + slope::run_text_of_deflated(rest)
                               : std::string(rest);
  const auto text = slope::demo_text_of_run(link);
  if (!text) {
    if (text.error().empty() || text.error().find('\n') != std::string::npos) std::abort();
    return 0;
  }
  if (text->size() > slope::kMaxRunTextBytes) std::abort();
  const auto again = slope::run_text_of_demo(text.value());
  if (!again) std::abort();
  const auto back = slope::demo_text_of_run(again.value());
  if (!back || back.value() != text.value()) std::abort();
  // What it holds is read as a demo, which names a line or gives runs.
  const auto demo = slope::load_demo_argument(link);
  if (!demo && demo.error().empty()) std::abort();
  return 0;
}
