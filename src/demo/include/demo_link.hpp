// SPDX-License-Identifier: MIT
#pragma once
// A run in a link: a demo's text, deflated and written in URL-safe characters, so that a game can
// be sent to anyone and watched in a browser or a terminal.
//
//   https://slope.example/index.html#run=slope-run:hY_BCoMwDIbvPkXeQK0DZTDw4M...
//
// The rules every reader of a link keeps (this program inflates with zlib, the page with its
// browser's DecompressionStream('deflate-raw')):
//
// 1. A link is at most kMaxRunLinkChars characters: anything up to its first "#run=" (the page's
//    address, which is not looked at) and then the run's text, which may also stand alone. The
//    run's text is "slope-run:", a payload, "." and the payload's checksum.
// 2. The payload is base64url (RFC 4648, section 5): only A-Z a-z 0-9 - and _, without "="
//    padding, blanks or line breaks. A length of 4n + 1 is a link cut short; the bits left over
//    in the last character are 0.
// 3. The checksum is the CRC-32 (that of zlib and PNG) of the payload's characters, its four
//    bytes (the highest first) in six characters of base64url. Every link with one character
//    changed is refused by it or by the rules around it; a checksum that does not match is a
//    damaged link, one shorter than six characters a link cut short. Links written before the
//    checksum end with the payload: they read as before, without it.
// 4. The payload's bytes are one raw deflate stream (RFC 1951: no zlib or gzip header, no
//    checksum) whose last block ends exactly where the bytes do: a stream that stops early is a
//    link cut short, and bytes after its end are damage.
// 5. It inflates to at most kMaxRunTextBytes, read as a demo file is read (demo_file.hpp).
//
// The page's program keeps rules 1, 2, 3 and 5 with the functions below that need no zlib, and
// has its browser inflate the bytes of rule 4: the stream itself refuses one cut short (when it
// is closed) and one damaged or with bytes after its end (as it is written), and it is read
// chunk by chunk and given up past the limit. It writes a link the other way round:
// CompressionStream('deflate-raw') over the demo's text, and run_link() over the bytes.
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
inline constexpr char kRunChecksumMark = '.';
inline constexpr std::size_t kRunChecksumChars = 6;
// Hours of play, and less than the longest argument Linux passes to a program (128 KiB); a longer
// link is refused before it is decoded.
inline constexpr std::size_t kMaxRunLinkChars = 120'000;
// Some thirty hours of play; inflating stops there, so a small link cannot fill the memory.
inline constexpr std::size_t kMaxRunTextBytes = 4u << 20;

// Whether a demo argument (of --playdemo, --timedemo, --verify, --share) is a link or a run's
// text rather than the name of a file: it holds "#run=" or starts with "slope-run:".
bool is_run_link(std::string_view argument);

// Rules 1 to 3: the deflated bytes a link, or a run's text, holds; or one line saying what is
// wrong with it.
Result<std::string> deflated_run_of(std::string_view link);

// The run's text of a demo's deflated bytes: "slope-run:", the payload and its checksum.
std::string run_text_of_deflated(std::string_view deflated);

// "BASE#run=RUN": the link of the page at `base` to the run's text `run`, or why it is too long
// for one.
Result<std::string> run_link(std::string_view base, std::string_view run);

// Why a run's bytes do not inflate to a demo's text (rules 4 and 5), in the words every reader
// gives.
enum class InflateFault { cut_short, damaged, followed, too_big };
std::string inflate_fault_message(InflateFault fault);

// The demo a link's text holds (its bytes inflated), read as a demo file is: its faults named
// "the link:LINE: what is wrong".
Result<ParsedDemo> parse_run_demo(std::string_view text);

// How messages call a demo argument: the file's name, or "the link".
std::string demo_argument_name(const std::string& argument);

// Where zlib is (the desktop's program; the page inflates and deflates with its browser's
// streams):

// The run's text of a demo's text, as run_text_of_deflated() writes it. Fails only where zlib
// does.
Result<std::string> run_text_of_demo(std::string_view demo_text);

// The demo's text that a link, or a run's text, holds; or one line saying what is wrong with it.
Result<std::string> demo_text_of_run(std::string_view link);

// A demo argument read whole: a link or a run's text decoded, else the file read. Messages as
// load_demo() gives them, "NAME:LINE: what is wrong", with the name above.
Result<ParsedDemo> load_demo_argument(const std::string& argument);

}  // namespace slope
