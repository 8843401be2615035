// SPDX-License-Identifier: MIT
#pragma once
// What the page's program asks of its page besides the devices: the browser's own inflater for
// a run in a link, and the playback controls a demo played back offers.

#include <cstddef>
#include <string>
#include <string_view>

#include "result.hpp"

namespace slope::platform::web {

// Why the browser's stream gave no bytes.
enum class InflateFailure { cut_short, damaged, too_big, unsupported };

// The raw deflate stream `bytes`, inflated by DecompressionStream('deflate-raw'): at most `most`
// bytes, read chunk by chunk and given up past that. The game's thread sleeps meanwhile
// (ASYNCIFY), so only the program's own thread calls it, never the page through an export.
Result<std::string, InflateFailure> inflate_raw(std::string_view bytes, std::size_t most);

// The run plays a demo back: from now on the page may hold it and play it faster. Only the pace
// of its pictures follows (the browser's clock the waits are measured on, held or sped up), as
// every read the game makes comes from the demo.
void offer_playback_pace();

}  // namespace slope::platform::web
