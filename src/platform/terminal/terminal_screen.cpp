// SPDX-License-Identifier: MIT
#include "terminal/terminal_screen.hpp"

#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "parameter_string.hpp"
#include "system/character_set.hpp"
#include "system/leak_check.hpp"
#include "system/system_clock.hpp"
#include "terminal_signals.hpp"

// A newterm() that refuses the terminal's type keeps the screen it had begun to make: curses
// cannot free it, and the program ends at once with its message. A build that checks for leaks
// is told so, rather than reporting the library's leak as the program's.
#if SLOPE_LEAK_CHECK
extern "C" const char* __lsan_default_suppressions() {
  return "leak:new_prescr\n";
}
// The message says what went wrong, with no list of the suppressions after it.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif

namespace slope::platform::terminal {

namespace {

constexpr int kCtrlZ = 26;
constexpr int kEscapeDelayMs = 25;
constexpr int kSynchronizedMode = 2026;
// Synchronized output's state, then the device attributes, which every terminal answers.
constexpr std::string_view kStartQuery = "\x1b[?2026$p\x1b[c";

// Taking the terminal needs a few descriptors at once (its terminfo entry; the wake pipe; curses'
// streams; the terminal again, for the signal of its input; standard error and the file it is
// held in): where the limit leaves fewer free, the steps would fail each in its own way.
constexpr int kDescriptorsNeeded = 8;

void check_free_descriptors(int fd_in_use) {
  std::array<int, kDescriptorsNeeded> probe{};
  probe.fill(-1);
  int error = 0;
  for (int& fd : probe) {
    fd = fcntl(fd_in_use, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      error = errno;
      break;
    }
  }
  for (const int fd : probe) {
    if (fd >= 0) ::close(fd);
  }
  if (error != EMFILE && error != ENFILE) return;
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  throw std::runtime_error(
      "too few file descriptors free to take the terminal (the limit, ulimit "
      "-n, is " +
      std::to_string(limit.rlim_cur) + ")");
}

std::string capability(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return without_padding(s);
}

// Points a stream at /dev/null, so that what it holds and what is written to it from now on go
// nowhere.
void silence(FILE* stream) {
  if (stream == nullptr) return;
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, fileno(stream));
    ::close(null_fd);
  }
  fflush(stream);
}

struct LineCharName {
  LineGlyph glyph;
  char vt100;
};
// The VT100 alternate-set letter curses uses for each line-drawing glyph.
constexpr LineCharName kLineChars[] = {
    {LineGlyph::vertical, 'x'},    {LineGlyph::horizontal, 'q'},    {LineGlyph::upper_left, 'l'},
    {LineGlyph::upper_right, 'k'}, {LineGlyph::lower_left, 'm'},    {LineGlyph::lower_right, 'j'},
    {LineGlyph::tee_left, 't'},    {LineGlyph::tee_right, 'u'},     {LineGlyph::tee_up, 'v'},
    {LineGlyph::tee_down, 'w'},    {LineGlyph::cross, 'n'},         {LineGlyph::block, '0'},
    {LineGlyph::checker, 'a'},     {LineGlyph::board, 'h'},         {LineGlyph::bullet, '~'},
    {LineGlyph::diamond, '`'},     {LineGlyph::degree, 'f'},        {LineGlyph::plus_minus, 'g'},
    {LineGlyph::less_equal, 'y'},  {LineGlyph::greater_equal, 'z'}, {LineGlyph::pi, '{'},
    {LineGlyph::arrow_up, '-'},    {LineGlyph::arrow_down, '.'},    {LineGlyph::arrow_left, ','},
    {LineGlyph::arrow_right, '+'}, {LineGlyph::scan_line_1, 'o'},   {LineGlyph::scan_line_9, 's'},
};

// The terminal curses has loaded, as the frame writer needs it.
TerminalStrings read_strings() {
  TerminalStrings strings;
  TerminalCaps& caps = strings.caps;
  caps.colours = std::max(0, tigetnum(const_cast<char*>("colors")));
  caps.utf8 = system::characters_are_utf8();
  caps.deferred_wrap =
      tigetflag(const_cast<char*>("xenl")) > 0 || tigetflag(const_cast<char*>("am")) <= 0;
  caps.clear_attributes = capability("sgr0");
  caps.bold = capability("bold");
  caps.blink = capability("blink");
  caps.hide_cursor = capability("civis");
  caps.show_cursor = capability("cnorm");
  caps.alternate_set_on = capability("smacs");
  caps.alternate_set_off = capability("rmacs");
  const std::string cup = capability("cup");
  if (cup.empty()) throw std::runtime_error("the terminal cannot move its cursor");
  // The frame writer makes every move of the screen once, for each size of terminal.
  if (const auto parsed = ParameterString::parse(cup)) {
    caps.move_to = [parsed = *parsed](int row, int column) { return parsed.format(row, column); };
  } else {
    caps.move_to = [cup](int row, int column) {
      return without_padding(tiparm(cup.c_str(), row, column));
    };
  }
  if (const std::string cuf = capability("cuf"); !cuf.empty()) {
    if (const auto parsed = ParameterString::parse(cuf)) {
      caps.move_right = [parsed = *parsed](int n) { return parsed.format(n); };
    } else {
      caps.move_right = [cuf](int n) { return without_padding(tiparm(cuf.c_str(), n)); };
    }
  }
  if (const std::string fg = capability("setaf"); !fg.empty() && caps.colours >= 8) {
    caps.foreground_to = [fg](int c) { return without_padding(tiparm(fg.c_str(), c)); };
  }
  if (const std::string bg = capability("setab"); !bg.empty() && caps.colours >= 8) {
    caps.background_to = [bg](int c) { return without_padding(tiparm(bg.c_str(), c)); };
  }
  for (const auto& [glyph, vt100] : kLineChars) {
    const chtype ch = NCURSES_ACS(vt100);
    auto& line = caps.line_chars[static_cast<std::size_t>(glyph)];
    line.byte = static_cast<char>(ch & A_CHARTEXT);
    line.alternate = (ch & A_ALTCHARSET) != 0 && !caps.alternate_set_on.empty();
    if (line.byte == 0) line = {};  // no screen has mapped the set: plain ASCII stand-ins
  }
  strings.enter = capability("smcup") + capability("smkx") + caps.hide_cursor;
  strings.leave = caps.clear_attributes + capability("op") + caps.show_cursor + capability("rmkx") +
                  capability("rmcup");
  return strings;
}

// Terminals that take a title by OSC 2 (xterm's sequence), named by the start of TERM.
constexpr std::array<std::string_view, 11> kTitledTerminals = {
    "xterm", "tmux", "screen", "rxvt",    "alacritty", "kitty",
    "foot",  "st-",  "vte",    "konsole", "gnome"};

bool takes_title() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  const std::string_view t(term);
  return std::any_of(kTitledTerminals.begin(), kTitledTerminals.end(),
                     [t](std::string_view name) { return t.starts_with(name); });
}

// xterm's title stack: the terminal's own title is pushed before ours and popped after.
constexpr std::string_view kPushTitle = "\x1b[22;2t";
constexpr std::string_view kPopTitle = "\x1b[23;2t";

}  // namespace

void UndoStack::unwind() noexcept {
  while (!steps_.empty()) {
    const std::function<void()> step = std::move(steps_.back());
    steps_.pop_back();
    try {
      step();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the other steps still run
    }
  }
}

std::string without_padding(std::string_view capability) {
  std::string out;
  out.reserve(capability.size());
  for (std::size_t i = 0; i < capability.size(); ++i) {
    if (capability.compare(i, 2, "$<") == 0) {
      // $< digits, a decimal point, * (by lines affected) or / (mandatory), then >.
      std::size_t j = i + 2;
      while (j < capability.size() &&
             (std::isdigit(static_cast<unsigned char>(capability[j])) || capability[j] == '.' ||
              capability[j] == '*' || capability[j] == '/'))
        ++j;
      if (j < capability.size() && capability[j] == '>') {
        i = j;
        continue;
      }
    }
    out += capability[i];
  }
  return out;
}

TerminalStrings terminal_strings(const char* type) {
  TERMINAL* const previous = cur_term;
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int error = 0;
  const int loaded = setupterm(type, null_fd, &error);
  if (null_fd >= 0) ::close(null_fd);
  if (loaded != OK) {
    if (cur_term != previous) del_curterm(set_curterm(previous));
    throw std::runtime_error("unknown terminal type; set TERM");
  }
  UndoStack undo;
  undo.push([previous] { del_curterm(set_curterm(previous)); });
  return read_strings();
}

TerminalScreen::TerminalScreen(int input_fd, int output_fd)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      characters_(system::characters_are_utf8() ? CharacterDecoder::Encoding::utf8
                                                : CharacterDecoder::Encoding::locale) {
  take_terminal();
}

void TerminalScreen::take_terminal() {
  // Each step pushes its undoing once it has succeeded; a step that throws leaves undo_ to give
  // back what the steps before it took, here or in the destructor of a half-made screen.
  check_free_descriptors(output_fd_);
  // The size is the terminal's own, as the kernel tells it: LINES and COLUMNS left in the
  // environment by a shell of another size would garble the screen. They go, rather than being
  // switched off with use_env(): curses then stops following a resize.
  unsetenv("LINES");
  unsetenv("COLUMNS");
  termios shell_modes{};
  if (tcgetattr(output_fd_, &shell_modes) != 0) {
    throw std::runtime_error("needs a terminal of at least 80x24");
  }
  // TCSAFLUSH: an answer to our query still unread is not handed to the shell as typing.
  undo_.push([this, shell_modes] {
    if (!handed_back_) tcsetattr(output_fd_, TCSAFLUSH, &shell_modes);
  });

  std::array<int, 2> wake{-1, -1};
  if (pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  undo_.push([wake] {
    ::close(wake[0]);
    ::close(wake[1]);
  });
  wake_fd_ = wake[0];

  signals_ = std::make_unique<TerminalSignals>(output_fd_, shell_modes, wake[1]);
  undo_.push([this] { signals_.reset(); });
  // From here a fatal signal gives back at least the modes; the sequences follow once known.
  TerminalSignals::arm();
  undo_.push([] { TerminalSignals::disarm(); });

  FILE* const in = fdopen(dup(input_fd_), "r");
  FILE* const out = fdopen(dup(output_fd_), "w");
  undo_.push([in, out] {
    if (out != nullptr) fclose(out);
    if (in != nullptr) fclose(in);
  });
  if (in == nullptr || out == nullptr) throw std::runtime_error("cannot open the terminal");
  // The type is checked before anything on the terminal changes: curses writes nothing until it
  // is told to, and what it holds for a terminal refused goes nowhere.
  SCREEN* const screen = newterm(nullptr, out, in);
  if (screen == nullptr) throw std::runtime_error("unknown terminal type; set TERM");
  undo_.push([this, screen, out] {
    set_term(screen);
    // curses cannot know that a stop gave the terminal back: what it would write to leave goes
    // nowhere, and the modes it would set are the shell's already.
    if (handed_back_ || refused_) silence(out);
    // Still raw and silent: an answer read now is neither echoed nor typed into the shell.
    if (!handed_back_) TerminalSignals::take_answer_before_leaving();
    if (isendwin() == FALSE) endwin();
    delscreen(screen);
  });
  set_term(screen);
  if (capability("cup").empty()) {
    refused_ = true;
    throw std::runtime_error("the terminal cannot move its cursor");
  }
  TerminalSignals::watch_resizes();
  undo_.push([] { TerminalSignals::stop_watching_resizes(); });
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  // Raw and silent before the question goes out, so that the answer is not echoed. Nothing
  // waits for it: it is taken out of the keys whenever it comes.
  TerminalSignals::await_answer(input_fd_);
  write_all(std::string(kStartQuery));
  refresh();  // curses clears the screen once; every frame after is ours

  TerminalStrings strings = read_strings();  // the line-drawing set is known now
  writer_ = std::make_unique<FrameWriter>(std::move(strings.caps));
  enter_sequence_ = strings.enter;
  // The cursor is hidden by the first frame, whose write it joins: a write of its own would wake
  // the terminal once more before the first screen.

  leave_sequence_ = strings.leave;
  TerminalSignals::set_leave(leave_sequence_);
  undo_.push([this] {
    TerminalSignals::disarm();
    const TerminalCaps& caps = writer_->caps();
    write_all(caps.clear_attributes + capability("op") + caps.show_cursor);
  });
  has_title_ = takes_title();
  undo_.push([this] {
    if (!title_shown_.empty()) write_all(std::string(kPopTitle));
    title_shown_.clear();
  });
  read_keys();  // answers already waiting switch synchronized output on for the first frame
}

void TerminalScreen::finish_taking() {
  taken_ = true;
  // Curses' table of the function keys takes longer to make than the rest of the set-up: until
  // the first frame is up, a function key typed reads as its bytes. Curses sends the keypad's
  // mode now, once.
  keypad(stdscr, TRUE);
  if (TerminalSignals::watch_input(input_fd_)) {
    undo_.push([] { TerminalSignals::stop_watching_input(); });
  }
  if (first_frame_shown_) std::exchange(first_frame_shown_, {})();
}

TerminalScreen::~TerminalScreen() {
  restore();
}

void TerminalScreen::restore() {
  const BackgroundSafe background_safe;
  if (TerminalSignals::resumed() && !undo_.empty()) {
    // Stopped, then ended before it was continued in the foreground: the stop gave the terminal
    // back already, and writing the way out again would scribble over the shell's screen.
    handed_back_ = true;
    gone_ = true;
  }
  undo_.unwind();
}

void TerminalScreen::write_all(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && !gone_) {
    const ssize_t n = ::write(output_fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{output_fd_, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) {
      gone_ = true;  // the terminal has gone; the run ends at the next read of the keys
      return;
    }
    ++counts_.writes;
    counts_.bytes += static_cast<std::uint64_t>(n);
    done += static_cast<std::size_t>(n);
  }
}

void TerminalScreen::present(const ScreenImage& image) {
  if (undo_.empty() || gone_) return;
  if (TerminalSignals::resumed() && TerminalSignals::end_signal() == 0) resume();
  int height = 0;
  int width = 0;
  getmaxyx(stdscr, height, width);
  update_title(width, height);
  write_all(writer_->frame(image, width, height));
  if (!taken_) finish_taking();
}

bool TerminalScreen::shows_screen() {
  if (undo_.empty() || gone_) return true;
  int height = 0;
  int width = 0;
  getmaxyx(stdscr, height, width);
  return layout_for(width, height).fits;
}

void TerminalScreen::show_margin(const Margin& margin) {
  margin_ = margin;
  if (writer_) writer_->set_margin(margin);
}

void TerminalScreen::update_title(int width, int height) {
  if (!has_title_) return;
  // Only the news of the moment: the legend would hide the terminal's own title for good.
  const std::string& news = margin_.hint.empty() ? margin_.notice : margin_.hint;
  const std::string wanted = FrameWriter::margin_fits(width, height) ? "" : news;
  if (wanted == title_shown_) return;
  std::string out;
  if (title_shown_.empty()) out += kPushTitle;
  if (wanted.empty()) {
    out += kPopTitle;
  } else {
    out += "\x1b]2;" + wanted + "\a";
  }
  title_shown_ = wanted;
  write_all(out);
  // A crash or a stop gives the terminal its own title back too.
  TerminalSignals::set_leave(title_shown_.empty() ? leave_sequence_
                                                  : leave_sequence_ + std::string(kPopTitle));
}

MonoTime TerminalScreen::take_time_stopped() {
  return TerminalSignals::take_time_stopped();
}

void TerminalScreen::suspend() {
  // The handler gives the terminal back, stops, and marks the return for resume().
  kill(getpid(), SIGTSTP);
}

void TerminalScreen::resume() {
  TerminalSignals::clear_resumed();
  // The stop gave the title back: the next frame sets it again if it is still wanted.
  if (!title_shown_.empty()) {
    title_shown_.clear();
    TerminalSignals::set_leave(leave_sequence_);
  }
  reset_prog_mode();
  write_all(enter_sequence_);
  writer_->invalidate();
  TerminalSignals::arm();
}

void TerminalScreen::check_input(short revents) {
  if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    gone_ = true;
    return;
  }
  // Readable with nothing to read: the end of the terminal's input.
  int waiting = 0;
  if ((revents & POLLIN) != 0 && (ioctl(input_fd_, FIONREAD, &waiting) != 0 || waiting == 0)) {
    gone_ = true;
  }
}

void TerminalScreen::read_keys() {
  if (gone_) return;
  // The input is looked at when the terminal has told of bytes, and now and then without, since
  // a hang-up tells nothing: a look each time for nothing would cost a system call, several times
  // a frame.
  const MonoTime now = system::steady_now();
  const bool due = now - checked_ >= kCheckPeriod;
  if (due) checked_ = now;
  bool waiting = false;
  if (TerminalSignals::take_input() || due) {
    ++counts_.input_looks;
    pollfd p{input_fd_, POLLIN, 0};
    waiting = poll(&p, 1, 0) > 0;
    if (waiting) check_input(p.revents);
    if (gone_) return;
  }
  // Curses is asked only when bytes wait or the terminal's size is not the one it knows (it then
  // has a resize to report): asked every frame for nothing, it costs more than the frame's drawing.
  // The size is looked at after a SIGWINCH, and now and then without one, since a program that
  // is not in the terminal's foreground (started by setsid, say) is sent none: curses, which
  // learns of a resize only from the signal, is then told of it here.
  bool resized = false;
  if (TerminalSignals::take_resized() || due) {
    winsize size{};
    if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
        (size.ws_row != getmaxy(stdscr) || size.ws_col != getmaxx(stdscr))) {
      resized = true;
      resizeterm(size.ws_row, size.ws_col);
      refresh();
      writer_->invalidate();
    }
  }
  // Bytes, which the decoder makes characters of: curses' own wide reading drops the key after a
  // byte the locale cannot read.
  std::vector<RawKey> burst;
  for (; waiting || resized;) {
    const int ch = getch();
    if (ch == ERR) break;
    const bool function_key = ch >= KEY_MIN;
    if (function_key && ch == KEY_RESIZE) {
      refresh();  // curses redraws its own idea of the screen once; ours follows
      writer_->invalidate();
      continue;
    }
    if (!function_key && ch == kCtrlZ) {
      suspend();
      continue;
    }
    burst.push_back({ch, function_key});
  }
  if (TerminalSignals::resumed() && TerminalSignals::end_signal() == 0) resume();
  if (burst.empty()) return;  // nothing read leaves the decoders as they were
  const auto characters = characters_.characters_of(burst);
  for (const KeyEvent& key : decode_keys(replies_.keys_of(characters))) keys_.push_back(key);
  if (replies_.attributes_answered()) TerminalSignals::answer_came();
  if (!writer_->caps().synchronized_output) {
    // 1 set, 2 reset, 3 permanently set: the terminal knows the mode and draws a frame at once.
    const auto state = replies_.mode_state(kSynchronizedMode);
    if (state && *state >= 1 && *state <= 3) writer_->set_synchronized_output(true);
  }
}

std::optional<KeyEvent> TerminalScreen::next_key() {
  if (undo_.empty()) return std::nullopt;
  if (keys_.empty()) read_keys();
  if (keys_.empty()) return std::nullopt;
  const KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

void TerminalScreen::wait_for_key(MonoTime deadline) {
  if (!keys_.empty() || undo_.empty() || gone_ || TerminalSignals::end_signal() != 0) return;
  const auto left = deadline - system::steady_now();
  if (left <= MonoTime::zero()) return;
  // Rounded up, so a wait shorter than a millisecond still sleeps instead of spinning.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // Out of the terminal's foreground no SIGWINCH comes to end the wait, so it ends now and then
  // for a look at the size.
  if (tcgetpgrp(output_fd_) != getpgrp()) {
    ms = std::min<long long>(
        ms, std::chrono::duration_cast<std::chrono::milliseconds>(kCheckPeriod).count());
  }
  std::array<pollfd, 2> p{pollfd{input_fd_, POLLIN, 0}, pollfd{wake_fd_, POLLIN, 0}};
  if (poll(p.data(), p.size(), static_cast<int>(std::min<long long>(ms, 60'000))) > 0) {
    check_input(p[0].revents);
  }
}

std::optional<int> TerminalScreen::end_requested() {
  if (const int sig = TerminalSignals::end_signal(); sig != 0) return 128 + sig;
  if (gone_) return 129;
  return std::nullopt;
}

}  // namespace slope::platform::terminal
