// SPDX-License-Identifier: MIT
#include "demo_file.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "message_text.hpp"

namespace slope {

namespace {

// Turns a recorded sequence of input reads into text and back. Parsing goes line by line:
// parse_demo_within deals with the version, header and end lines itself, hands the other lines to
// parse_run, and calls itself for the run nested under a race line. Writing goes through the same
// heading, run and end-line helpers whether the source is a parsed demo or a DemoWriter, so both
// give one layout. DemoWriter joins equal reads of a stream into counted runs as they arrive. Its
// text comes either whole from text(), or piecewise from take_lines() calls closed by end_line().
struct StreamName {
  InputStream stream;
  std::string_view name;
  bool numbered;  // followed by the axis or button number
  // Inclusive, as parse_run passes it to parse_count as the maximum. Streams that are not numbered
  // never have it read.
  int highest_number;
};

// Both directions use this table: parse_run looks a stream up by name, format_run by its
// enumerator. A stream missing here could not be read back, and would be written under the first
// entry's name.
constexpr std::array<StreamName, 6> kStreams = {{
    {InputStream::clock, "clock", false, 0},
    {InputStream::poll, "poll", false, 0},
    {InputStream::line, "line", false, 0},
    {InputStream::stick, "stick", true, 3},
    {InputStream::button, "button", true, 7},
    {InputStream::pause, "pause", false, 0},
}};

// These words are stored in the event's text as they stand and written back unchanged, so a word
// added here also needs a look at the version checks in parse_demo_within and DemoWriter::text.
constexpr std::array<std::string_view, 4> kPauseValues = {kPauseTick, kIdleTick, kPauseGo,
                                                          kPauseQuit};

constexpr std::string_view kRaceAndDay =
    "bad line: a race is on its raced game's slope, not a day's: \"race\" and \"daily\" do not "
    "go together";

const StreamName& stream_name(InputStream stream) {
  for (const auto& s : kStreams) {
    if (s.stream == stream) return s;
  }
  // Reached only for a stream the table lacks; the function returns a reference, so it needs some
  // entry that outlives the call.
  return kStreams[0];
}

// An unsigned decimal without a sign or needless leading zeros, at most `max`.
std::optional<std::uint64_t> parse_count(std::string_view token, std::uint64_t max) {
  // The largest number of 19 digits, 9999999999999999999, is still below 2^64, so the conversion
  // below cannot overflow.
  if (token.empty() || token.size() > 19) return std::nullopt;
  // "0" passes and "07" does not, which leaves one spelling for each number.
  if (token.size() > 1 && token[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  // from_chars stops without an error at the first character that is no digit: "12x" gives 12 with
  // `end` on the x, and only the comparison with the token's end refuses it.
  if (ec != std::errc{} || end != token.data() + token.size() || value > max) return std::nullopt;
  return value;
}

// A space is left out because split_blanks separates tokens by it; a key that is a space is
// written by its code, "#32".
bool is_printable(unsigned char c) {
  return c > ' ' && c < 127;
}

// Reads what format_key writes, in three forms: a printable character stands for itself, "#27" is
// the single byte 27, and "@72" is the two bytes 0 and 72. It also takes "#65", which format_key
// would write as "A".
std::optional<std::string> parse_key(std::string_view token) {
  // This test comes before the look at the marks, so "#" or "@" alone is the key itself and not a
  // mark without a code.
  if (token.size() == 1 && is_printable(static_cast<unsigned char>(token[0]))) {
    return std::string(token);
  }
  if (token.size() < 2 || (token[0] != '#' && token[0] != '@')) return std::nullopt;
  const auto code = parse_count(token.substr(1), 255);
  if (!code) return std::nullopt;
  // The braces make a string of two characters, the zero byte first; parentheses would take the
  // first value as a length.
  if (token[0] == '@') return std::string{'\0', static_cast<char>(*code)};
  // Code 0 is how a key without a character starts: that one is written with @.
  if (*code == 0) return std::nullopt;
  return std::string(1, static_cast<char>(*code));
}

// A mark and a code, built up in place (GCC 12 warns wrongly about "@" + std::to_string()).
std::string coded(char mark, unsigned code) {
  std::string out(1, mark);
  out += std::to_string(code);
  return out;
}

std::string format_key(std::string_view text) {
  // The size test matters: a zero byte marks a key without a character only when a code follows
  // it.
  if (text.size() == 2 && text[0] == '\0') return coded('@', static_cast<unsigned char>(text[1]));
  // Goes through unsigned char so that a byte from 128 up gives a code such as 200 and not a
  // negative number.
  const auto c = static_cast<unsigned char>(text.empty() ? 0 : text[0]);
  if (is_printable(c)) return std::string(1, static_cast<char>(c));
  return coded('#', c);
}

bool is_clock_text(std::string_view t) {
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return false;
  // Digits are checked before the arithmetic below, which relies on each of these characters being
  // 0 to 9.
  for (const std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  const int hours = (t[0] - '0') * 10 + (t[1] - '0');
  const int minutes = (t[3] - '0') * 10 + (t[4] - '0');
  const int seconds = (t[6] - '0') * 10 + (t[7] - '0');
  // Rounded to the nearest second, the last half second of a day reads 24:00:00.
  if (hours == 24) return minutes == 0 && seconds == 0;
  return hours < 24 && minutes < 60 && seconds < 60;
}

// The tokens are views into `line` and are valid only as long as its text is. Only the space
// separates; several in a row, or some at either end, give no empty tokens.
std::vector<std::string_view> split_blanks(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

std::string quoted(std::string_view s) {
  return platform::in_quotes(s, '"');
}

// One line of a run, or the message saying why it is not one.
Result<DemoRun> parse_run(std::string_view line) {
  auto tokens = split_blanks(line);
  const StreamName* stream = nullptr;
  for (const auto& s : kStreams) {
    if (!tokens.empty() && tokens[0] == s.name) stream = &s;
  }
  // With no tokens at all the whole line is quoted, since there is no first word to name.
  if (stream == nullptr) {
    return Failure{"bad line: " + quoted(tokens.empty() ? line : tokens[0]) + " is not a read"};
  }
  DemoRun run;
  run.event.read.stream = stream->stream;
  // Index of the token to be read next: 1 after the stream's name, 2 once a stick or button number
  // has been taken.
  std::size_t next = 1;
  if (stream->numbered) {
    // A missing number and one out of range take the same way out: "stick" and "stick 9 128" get
    // the same message.
    const auto number =
        next < tokens.size() ? parse_count(tokens[next], stream->highest_number) : std::nullopt;
    if (!number) {
      return Failure{"bad line: " + std::string(stream->name) + " needs a number from 0 to " +
                     std::to_string(stream->highest_number)};
    }
    run.event.read.number = static_cast<int>(*number);
    ++next;
  }
  // The number of tokens left tells whether there is a count. In "stick 2 5 128" `next` is 2 and
  // there are 4 tokens, so 5 is the count and 128 the value; "stick 2 128" has 3 and so no count.
  if (tokens.size() == next + 2) {
    const auto count = parse_count(tokens[next], DemoWriter::kMaxCount);
    if (!count || *count == 0) {
      return Failure{"bad line: " + quoted(tokens[next]) + " is not a count from 1 to " +
                     std::to_string(DemoWriter::kMaxCount)};
    }
    run.count = static_cast<std::uint32_t>(*count);
    ++next;
  } else if (tokens.size() != next + 1) {
    return Failure{"bad line: " + std::string(stream->name) +
                   " takes an optional count and one value"};
  }
  // Exactly one token is left here, as both branches above that go on make sure, so the index is
  // in range.
  const std::string_view value = tokens[next];
  auto& e = run.event;
  switch (stream->stream) {
    case InputStream::clock:
      if (!is_clock_text(value))
        return Failure{"bad line: " + quoted(value) + " is not a clock reading"};
      e.text = std::string(value);
      break;
    case InputStream::poll:
      // "empty" leaves the text unset, and format_run writes a poll with an empty text as "empty".
      // The word cannot be mistaken for a key, because a longer key token starts with # or @.
      if (value != "empty") {
        const auto key = parse_key(value);
        if (!key) return Failure{"bad line: " + quoted(value) + " is not a key or \"empty\""};
        e.text = *key;
      }
      break;
    case InputStream::line:
      if (value == "break") {
        e.is_break = true;
      } else {
        const auto key = parse_key(value);
        if (!key) return Failure{"bad line: " + quoted(value) + " is not a key or \"break\""};
        e.text = *key;
      }
      break;
    case InputStream::stick: {
      const auto reading = parse_count(value, 255);
      if (!reading)
        return Failure{"bad line: " + quoted(value) + " is not a stick reading from 0 to 255"};
      e.value = static_cast<int>(*reading);
      break;
    }
    case InputStream::button:
      // Compared as text because parse_count takes no sign.
      if (value == "-1") {
        e.value = -1;
      } else if (value != "0") {
        return Failure{"bad line: " + quoted(value) + " is not a button reading, -1 or 0"};
      }
      break;
    case InputStream::pause:
      if (std::find(kPauseValues.begin(), kPauseValues.end(), value) == kPauseValues.end()) {
        return Failure{"bad line: " + quoted(value) + " is not wait, idle, go or quit"};
      }
      e.text = std::string(value);
      break;
  }
  return run;
}

// What stands before a demo's runs.
struct DemoHeader {
  int version = kDemoFirstVersion;
  bool easy_keys = false;
  // A reference, like the view in race_text: the header copies neither, so what it is built from
  // must outlive it. It is only made as an argument for the length of one call.
  const std::optional<std::string>& daily;
  int rules = kFirstRulesVersion;
  int race_game = 0;  // 0: not a race
  std::string_view race_text{};
};

// The version line, the keys, daily and rules lines, and the race line with the raced run's lines
// after it.
std::string heading(const DemoHeader& header) {
  std::string out = std::string(kDemoMagic) + " " + std::to_string(header.version) + "\n";
  if (header.easy_keys) out += "keys easy\n";
  if (header.daily) out += "daily " + *header.daily + "\n";
  // A text without a rules line stands for the first rules version.
  if (header.rules != kFirstRulesVersion) out += "rules " + std::to_string(header.rules) + "\n";
  if (header.race_game > 0) {
    out += "race " + std::to_string(header.race_game) + "\n";
    // Puts the mark before each line of the raced run, empty ones too, and ends each with a
    // newline even if the last had none. A race inside the raced run is already marked there, so
    // its lines carry the mark twice, and each level of parsing takes one off.
    for (std::size_t pos = 0; pos < header.race_text.size();) {
      auto end_of_line = header.race_text.find('\n', pos);
      if (end_of_line == std::string_view::npos) end_of_line = header.race_text.size();
      out += kRacedLineMark;
      out += header.race_text.substr(pos, end_of_line - pos);
      out += '\n';
      pos = end_of_line + 1;
    }
  }
  return out;
}

std::string run_lines(const std::vector<DemoRun>& runs) {
  std::string out;
  for (const auto& run : runs) {
    out += format_run(run);
    out += '\n';
  }
  return out;
}

std::string end_line_of(std::uint64_t reads) {
  return "end " + std::to_string(reads) + "\n";
}

// The whole text: the heading, the runs and, for a whole demo, the end line.
std::string demo_text(const DemoHeader& header, const std::vector<DemoRun>& runs,
                      std::uint64_t reads, DemoEnd end) {
  return heading(header) + run_lines(runs) +
         (end == DemoEnd::whole ? end_line_of(reads) : std::string());
}

}  // namespace

// Accepts real calendar days only: "2024-02-29" passes, "2023-02-29" and "2024-04-31" do not.
bool is_day_text(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  const auto number = [&t](std::size_t at, std::size_t digits) {
    int n = 0;
    for (std::size_t i = at; i < at + digits; ++i) n = n * 10 + (t[i] - '0');
    return n;
  };
  const int year = number(0, 4);
  const int month = number(5, 2);
  const int day = number(8, 2);
  // The month must be known to be 1 to 12 before it is used as an index into kDays.
  if (year == 0 || month < 1 || month > 12 || day < 1) return false;
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The Gregorian rule: 2000 is a leap year, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[static_cast<std::size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
}

std::string describe_read(const InputRead& read) {
  switch (read.stream) {
    case InputStream::clock:
      return "the clock";
    case InputStream::poll:
      return "a key poll";
    case InputStream::line:
      return "a key for the answer line";
    case InputStream::stick:
      return "stick axis " + std::to_string(read.number);
    case InputStream::button:
      return "button " + std::to_string(read.number);
    case InputStream::pause:
      return "a pause";
  }
  return "a read";
}

namespace {

// A demo's text that starts on the line after `offset` of the text it stands in (a raced run's
// lines stand in its race's), itself a raced run `depth` races deep.
Result<ParsedDemo, DemoError> parse_demo_within(std::string_view text, int depth, int offset) {
  ParsedDemo demo;
  // Adds the offset, so an error inside a raced run names its line in the outermost text.
  auto fail = [offset](int line, std::string message) -> Result<ParsedDemo, DemoError> {
    return Failure<DemoError>{DemoError{offset + line, std::move(message)}};
  };

  int line_number = 0;
  std::size_t pos = 0;
  bool have_end = false;
  bool have_rules = false;
  // Set by "keys exact" as well, which demo.easy_keys could not show; the daily line needs it to
  // know whether it may stand third.
  bool keys_line = false;
  while (pos < text.size()) {
    auto end_of_line = text.find('\n', pos);
    if (end_of_line == std::string_view::npos) end_of_line = text.size();
    std::string_view line = text.substr(pos, end_of_line - pos);
    // After a last line without a newline this is one past the text's size, which ends the loop.
    pos = end_of_line + 1;
    ++line_number;
    // Line ends of the CRLF kind are accepted; the return has to go before the check below, which
    // would refuse it as a control character.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (const char c : line) {
      const auto u = static_cast<unsigned char>(c);
      if (u < ' ' || u >= 127) {
        return line_number == 1 ? fail(1, "not a demo (it is not text)")
                                : fail(line_number, "bad line: a character that is not text");
      }
    }

    if (line_number == 1) {
      const auto tokens = split_blanks(line);
      if (tokens.size() != 2 || tokens[0] != kDemoMagic) {
        return fail(1, "not a demo: it should start with \"" + std::string(kDemoMagic) + " " +
                           std::to_string(kDemoVersion) + "\"");
      }
      const auto version = parse_count(tokens[1], 999'999);
      if (!version || *version == 0)
        return fail(1, "not a demo: a bad version " + quoted(tokens[1]));
      // Refused before anything else is read, as later lines could follow rules this parser does
      // not know.
      if (*version > static_cast<std::uint64_t>(kDemoVersion)) {
        return fail(1, "a demo of a newer version (" + std::to_string(*version) +
                           "); this program plays versions up to " + std::to_string(kDemoVersion));
      }
      demo.version = static_cast<int>(*version);
      continue;
    }
    if (have_end) {
      // Blank lines may trail the end line; anything else there is refused.
      if (line.find_first_not_of(' ') == std::string_view::npos) continue;
      return fail(line_number, "bad line: nothing may follow the end line");
    }

    const auto tokens = split_blanks(line);
    if (tokens.empty()) return fail(line_number, "bad line: an empty line");
    if (tokens[0] == "end") {
      const auto total = tokens.size() == 2 ? parse_count(tokens[1], UINT64_MAX / 2) : std::nullopt;
      if (!total) return fail(line_number, "bad line: end takes the number of reads");
      // The reads are the sum of the counts: "poll 3 empty" and one "clock 12:00:00" need "end 4".
      // A lost line shows up here. The reads of a raced run are not part of the sum, as it is
      // checked against its own end line.
      if (*total != demo.reads) {
        return fail(line_number, "truncated or damaged: the end line counts " +
                                     std::to_string(*total) + " reads, the lines above hold " +
                                     std::to_string(demo.reads));
      }
      have_end = true;
      continue;
    }
    if (tokens[0] == "keys") {
      if (demo.version < 2) return fail(line_number, "bad line: \"keys\" needs a version 2 demo");
      if (line_number != 2) return fail(line_number, "bad line: \"keys\" must be the second line");
      if (tokens.size() != 2 || (tokens[1] != "easy" && tokens[1] != "exact")) {
        return fail(line_number, "bad line: keys takes easy or exact");
      }
      demo.easy_keys = tokens[1] == "easy";
      keys_line = true;
      continue;
    }
    if (tokens[0] == "daily") {
      if (demo.version < 4) return fail(line_number, "bad line: \"daily\" needs a version 4 demo");
      if (demo.daily || !(line_number == 2 || (line_number == 3 && keys_line))) {
        return fail(line_number,
                    "bad line: \"daily\" must follow the version line (or the keys line)");
      }
      if (tokens.size() != 2 || !is_day_text(tokens[1])) {
        return fail(line_number, "bad line: daily takes a day, YYYY-MM-DD");
      }
      demo.daily = std::string(tokens[1]);
      continue;
    }
    if (tokens[0] == "rules") {
      if (have_rules || !demo.runs.empty()) {
        return fail(line_number, "bad line: \"rules\" must come before the first read, once");
      }
      const auto rules = tokens.size() == 2 ? parse_count(tokens[1], 999'999) : std::nullopt;
      if (!rules || *rules == 0) return fail(line_number, "bad line: rules takes a version");
      demo.rules = static_cast<int>(*rules);
      have_rules = true;
      continue;
    }
    if (tokens[0] == "race") {
      if (demo.version < 5) return fail(line_number, "bad line: \"race\" needs a version 5 demo");
      if (demo.daily) return fail(line_number, std::string(kRaceAndDay));
      if (demo.race || !demo.runs.empty()) {
        return fail(line_number, "bad line: \"race\" must come before the first read, once");
      }
      const auto game = tokens.size() == 2 ? parse_count(tokens[1], 999'999) : std::nullopt;
      if (!game || *game == 0) {
        return fail(line_number, "bad line: race takes the raced game's place in its run, from 1");
      }
      // Stops the recursion before it goes deeper. The outermost demo has depth 0, so
      // kMaxRaceDepth races may be nested and one more is refused.
      if (depth >= kMaxRaceDepth) {
        return fail(line_number,
                    "a race of races more than " + std::to_string(kMaxRaceDepth) + " deep");
      }
      // The raced run's text: every line from here on that starts with the mark, without it.
      const int race_line = line_number;
      std::string raced;
      // The bound is tested first because substr throws for a position past the end.
      while (pos < text.size() && text.substr(pos).starts_with(kRacedLineMark)) {
        auto end_of_raced = text.find('\n', pos);
        const bool whole_line = end_of_raced != std::string_view::npos;
        if (!whole_line) end_of_raced = text.size();
        raced +=
            text.substr(pos + kRacedLineMark.size(), end_of_raced - pos - kRacedLineMark.size());
        // The newline is copied only where there was one, so a raced run that stops in the middle
        // of a line is still found to be truncated by its own parse.
        if (whole_line) raced += '\n';
        pos = end_of_raced + 1;
        ++line_number;
      }
      if (raced.empty()) {
        return fail(race_line,
                    "bad line: \"race\" needs the raced run's lines after it, each "
                    "after \"" +
                        std::string(kRacedLineMark) + "\"");
      }
      auto run = parse_demo_within(raced, depth + 1, offset + race_line);
      // Passed on as it is: its line already includes the offset, and fail() would add it again.
      if (!run) return Failure<DemoError>{run.error()};
      demo.race = DemoRace{static_cast<int>(*game),
                           std::make_shared<const ParsedDemo>(std::move(run).value())};
      continue;
    }
    auto parsed = parse_run(line);
    if (!parsed) return fail(line_number, parsed.error());
    DemoRun run = std::move(parsed).value();
    // These words are checked against the demo's version here because parse_run sees one line and
    // does not know the version.
    if (run.event.read.stream == InputStream::pause && demo.version < 2) {
      return fail(line_number, "bad line: \"pause\" needs a version 2 demo");
    }
    if (run.event.read.stream == InputStream::pause && run.event.text == kIdleTick &&
        demo.version < 3) {
      return fail(line_number, "bad line: \"pause idle\" needs a version 3 demo");
    }
    // Counted in the outermost text too, so a run inside a raced demo can be found in the file.
    run.line = offset + line_number;
    demo.reads += run.count;
    demo.runs.push_back(std::move(run));
  }
  if (line_number == 0) return fail(1, "not a demo (the file is empty)");
  if (!have_end) {
    // Where a recording was cut short its lines simply stop, each one whole.
    if (!text.ends_with('\n')) {
      return fail(line_number, "truncated: the demo stops in the middle of a line");
    }
    demo.end = DemoEnd::cut_short;
  }
  return demo;
}

}  // namespace

// Depth 0 and offset 0 make this the outermost demo, with lines counted from 1.
Result<ParsedDemo, DemoError> parse_demo(std::string_view text) {
  return parse_demo_within(text, 0, 0);
}

// The reverse of parse_run, without the newline. Stick 2 reading 128 five times gives "stick 2 5
// 128"; read once, it gives "stick 2 128", as a count of 1 is left out.
std::string format_run(const DemoRun& run) {
  const auto& e = run.event;
  const auto& s = stream_name(e.read.stream);
  std::string line(s.name);
  if (s.numbered) {
    line += ' ';
    line += std::to_string(e.read.number);
  }
  if (run.count != 1) {
    line += ' ';
    line += std::to_string(run.count);
  }
  line += ' ';
  switch (e.read.stream) {
    case InputStream::clock:
      line += e.text;
      break;
    case InputStream::poll:
      line += e.text.empty() ? "empty" : format_key(e.text);
      break;
    case InputStream::line:
      line += e.is_break ? "break" : format_key(e.text);
      break;
    case InputStream::stick:
    case InputStream::button:
      line += std::to_string(e.value);
      break;
    case InputStream::pause:
      line += e.text;
      break;
  }
  return line;
}

// Counts how often each length of clock run occurs between `lowest` and `highest`, both included,
// and returns the commonest. A run's length is how many clock reads in succession gave the same
// second: lengths 45, 60, 60 and 30 give 60, while 30, 30, 60 and 60 give nothing.
std::optional<int> recorded_frame_rate(const std::vector<DemoRun>& runs, int lowest, int highest) {
  // One slot for each length from 0 to `highest`. The max keeps at least one slot even for a
  // negative `highest`, so max_element below has something to point at.
  std::vector<int> seen(static_cast<std::size_t>(std::max(highest, 0)) + 1, 0);
  for (const auto& run : runs) {
    if (run.event.read.stream != InputStream::clock) continue;
    // Widened to a signed type so that comparing with the int limits does not turn a negative
    // limit into a huge unsigned number.
    const auto count = static_cast<std::int64_t>(run.count);
    if (count >= lowest && count <= highest) ++seen[static_cast<std::size_t>(count)];
  }
  const auto most = std::max_element(seen.begin(), seen.end());
  if (*most == 0) return std::nullopt;
  // A tie tells nothing.
  if (std::count(seen.begin(), seen.end(), *most) > 1) return std::nullopt;
  return static_cast<int>(most - seen.begin());
}

// A race is formatted first, by the same function, down to the run that races nothing; heading
// then marks its lines.
std::string format_demo(const ParsedDemo& demo) {
  const std::string raced = demo.race ? format_demo(*demo.race->run) : std::string();
  return demo_text({demo.version, demo.easy_keys, demo.daily, demo.rules,
                    demo.race ? demo.race->game : 0, raced},
                   demo.runs, demo.reads, demo.end);
}

// Needs the very same version: older and newer rules are both refused. Only the demo's own rules
// are compared, not those of a run it races.
Result<void> rules_fit(const ParsedDemo& demo) {
  if (demo.rules == kRulesVersion) return {};
  return Failure{"recorded under the rules of version " + std::to_string(demo.rules) +
                 "; this program plays version " + std::to_string(kRulesVersion)};
}

// Each slot of open_ holds the index of the run its stream can still extend. Reads of other
// streams do not close it: poll empty, clock, poll empty becomes "poll 2 empty" and one clock
// line. Order is therefore kept within a stream but not between streams, except across a pause.
void DemoWriter::add(const InputEvent& event) {
  ++reads_;
  auto& open = open_[input_stream_slot(event.read)];
  // At kMaxCount the next equal read starts a new run, which keeps the count within what parse_run
  // accepts.
  if (open && runs_[*open].event == event && runs_[*open].count < kMaxCount) {
    ++runs_[*open].count;
  } else {
    // Taken before the push, so it is the new run's index. An index stays right when the vector
    // grows and moves its elements, where a pointer would not.
    open = runs_.size();
    runs_.push_back(DemoRun{event, 1, 0});
  }
  if (event.read.stream == InputStream::pause) {
    // A pause stands between two reads: no run goes on over it, so that a playback comes to it
    // once every read before it was played, and to nothing after it first.
    has_pause_ = true;
    // Remembered for text(), which needs version 3 for an idle tick and only version 2 for other
    // pauses.
    has_idle_ = has_idle_ || event.text == kIdleTick;
    for (auto& other : open_) {
      // The pause's own run stays open only after a tick, so successive equal ticks share a line
      // while two "go" values make two lines.
      if (&other != &open || (event.text != kPauseTick && event.text != kIdleTick)) other.reset();
    }
  }
}

// Built from the runs still held, which take_lines empties, so the whole demo can be had this way
// only from a writer whose lines were not taken.
std::string DemoWriter::text(DemoEnd end) const {
  // A demo is written in the oldest version that holds it, so that older programs play it.
  const int version = race_game_ > 0             ? 5
                      : daily_                   ? 4
                      : has_idle_                ? 3
                      : easy_keys_ || has_pause_ ? 2
                                                 : kDemoFirstVersion;
  return demo_text({version, easy_keys_, daily_, kRulesVersion, race_game_, race_text_}, runs_,
                   reads_, end);
}

// Gives what was added since the last call, with the heading before it the first time, even if
// there are no runs yet. The heading names the newest version because what is still to come, a
// pause for example, is not known yet.
std::string DemoWriter::take_lines() {
  std::string out =
      lines_taken_
          ? std::string()
          : heading({kDemoVersion, easy_keys_, daily_, kRulesVersion, race_game_, race_text_});
  // From here on the heading is not written again, so the keys, daily and race settings have to be
  // in place before the first call.
  lines_taken_ = true;
  out += run_lines(runs_);
  runs_.clear();
  // The indexes point into the runs just cleared; left set, the next add would read past the end
  // of an empty vector. Equal reads on both sides of a call thus become two lines.
  for (auto& open : open_) open.reset();
  return out;
}

// reads_ is not reset by take_lines, so this counts the lines already taken too. It belongs after
// the last of them.
std::string DemoWriter::end_line() const {
  return end_line_of(reads_);
}

}  // namespace slope
