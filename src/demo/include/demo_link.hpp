// SPDX-License-Identifier: MIT
#pragma once
// A run in a link: a demo's text, deflated and written in URL-safe characters, so that a game can
// be sent to anyone and watched in a browser or a terminal.
//
//   https://slope.example/index.html#run=slope-run:hY_BCoMwDIbvPkXeQK0DZTDw4M...
//
// The rules every reader of a link keeps (the page reads it with atob() and
// DecompressionStream('deflate-raw'); this program with zlib):
//
// 1. A link is at most kMaxRunLinkChars characters: anything up to its first "#run=" (the page's
//    address, which is not looked at) and then the run's text, which may also stand alone. The
//    run's text is "slope-run:" and a payload.
// 2. The payload is base64url (RFC 4648, section 5): only A-Z a-z 0-9 - and _, without "="
//    padding, blanks or line breaks. A length of 4n + 1 is a link cut short; the bits left over
//    in the last character are not looked at.
// 3. Its bytes are one raw deflate stream (RFC 1951: no zlib or gzip header, no checksum) whose
//    last block ends exactly where the bytes do: a stream that stops early is a link cut short,
//    and bytes after its end are damage.
// 4. It inflates to at most kMaxRunTextBytes, read as a demo file is read (demo_file.hpp), whose
//    own checks (the count of the end line above all) catch most damage deflate cannot see.
//
// In a page, after the checks of rules 1 and 2: the payload with - and _ made + and /, padded
// with = to a multiple of four, through atob() into bytes; the bytes through
// new DecompressionStream('deflate-raw'), read chunk by chunk and given up past the limit (the
// stream itself refuses a stream cut short and one with bytes after its end); the chunks decoded
// as UTF-8. Writing one: CompressionStream('deflate-raw') over the demo's text, btoa(), and the
// other way round.
//
// Each limit is far beyond a real run: a minute of play takes a few hundred characters.

#include <cstddef>
#include <string>
#include <string_view>

#include "demo_file.hpp"
#include "result.hpp"

namespace slope {

inline constexpr std::string_view kRunTextPrefix = "slope-run:";
inline constexpr std::string_view kRunLinkMark = "#run=";
// Hours of play, and less than the longest argument Linux passes to a program (128 KiB); a longer
// link is refused before it is decoded.
inline constexpr std::size_t kMaxRunLinkChars = 120'000;
// Some thirty hours of play; inflating stops there, so a small link cannot fill the memory.
inline constexpr std::size_t kMaxRunTextBytes = 4u << 20;

// Whether a demo argument (of --playdemo, --timedemo, --verify, --share) is a link or a run's
// text rather than the name of a file: it holds "#run=" or starts with "slope-run:".
bool is_run_link(std::string_view argument);

// The run's text of a demo's text: "slope-run:" and the payload. Fails only where zlib does.
Result<std::string> run_text_of_demo(std::string_view demo_text);

// The demo's text that a link, or a run's text, holds; or one line saying what is wrong with it.
Result<std::string> demo_text_of_run(std::string_view link);

// How messages call a demo argument: the file's name, or "the link".
std::string demo_argument_name(const std::string& argument);

// A demo argument read whole: a link or a run's text decoded, else the file read. Messages as
// load_demo() gives them, "NAME:LINE: what is wrong", with the name above.
Result<ParsedDemo> load_demo_argument(const std::string& argument);

}  // namespace slope
