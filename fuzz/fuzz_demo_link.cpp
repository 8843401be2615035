// SPDX-License-Identifier: MIT
// Any link at all: the decoder either says in one line what is wrong with it or gives a demo's
// text within the limit, which links again to a run that decodes to the same text. Inputs whose
// first byte is odd are taken as the deflated bytes themselves, written into a link with its
// checksum, so that the search reaches into the inflater and not only the check of the
// characters; when that byte also has its second bit, the next three say where the link's run
// is changed and to what, and a link that decoded must then be refused.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "demo_link.hpp"

namespace {

// Every link with one character of its run changed is refused, in one line.
void check_changed(const std::string& link, const std::uint8_t* change) {
  const std::size_t mark = link.find(slope::kRunLinkMark);
  const std::size_t at = mark + (change[0] | change[1] << 8) % (link.size() - mark);
  if (link[at] == static_cast<char>(change[2])) return;
  std::string changed = link;
  changed[at] = static_cast<char>(change[2]);
  const auto text = slope::demo_text_of_run(changed);
  if (text || text.error().empty() || text.error().find('\n') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool deflated = (data[0] & 1) != 0;
  const bool change = deflated && (data[0] & 2) != 0 && size >= 4;
  const std::size_t skip = change ? 4 : 1;
  const std::string_view rest(reinterpret_cast<const char*>(data) + skip, size - skip);
  const std::string link =
      deflated ? "https://x.example/#run=" + slope::run_text_of_deflated(rest) : std::string(rest);
  const auto text = slope::demo_text_of_run(link);
  if (!text) {
    if (text.error().empty() || text.error().find('\n') != std::string::npos) std::abort();
    return 0;
  }
  if (text->size() > slope::kMaxRunTextBytes) std::abort();
  if (change) check_changed(link, data + 1);
  const auto again = slope::run_text_of_demo(text.value());
  if (!again) std::abort();
  const auto back = slope::demo_text_of_run(again.value());
  if (!back || back.value() != text.value()) std::abort();
  // What it holds is read as a demo, which names a line or gives runs.
  const auto demo = slope::load_demo_argument(link);
  if (!demo && demo.error().empty()) std::abort();
  return 0;
}
