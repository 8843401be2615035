#include "terminal_screen.hpp"

#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "key_decoder.hpp"
#include "system/system_clock.hpp"

namespace slope::platform::terminal {

namespace {

constexpr int kCtrlZ = 26;
constexpr int kEscapeDelayMs = 25;
constexpr int kQueryWaitMs = 250;

// What a signal handler needs to give the terminal back: written once the terminal is taken,
// read only by handlers, which may run at any moment.
struct Emergency {
  int fd = -1;
  termios shell_modes{};
  std::array<char, 512> leave{};
  std::size_t leave_size = 0;
  std::atomic<bool> armed{false};
  volatile sig_atomic_t resumed = 0;
};
Emergency g_emergency;

constexpr std::array<int, 4> kEndingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Async-signal-safe: a write and tcsetattr are all it does.
void give_back_terminal() noexcept {
  if (!g_emergency.armed.exchange(false)) return;
  std::size_t done = 0;
  while (done < g_emergency.leave_size) {
    const ssize_t n =
        ::write(g_emergency.fd, g_emergency.leave.data() + done, g_emergency.leave_size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  tcsetattr(g_emergency.fd, TCSADRAIN, &g_emergency.shell_modes);
}

extern "C" void on_ending_signal(int sig) {
  give_back_terminal();
  _exit(128 + sig);
}

extern "C" void on_crash_signal(int sig) {
  const int saved = errno;
  give_back_terminal();
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved;
}

extern "C" void on_stop_signal(int /*sig*/) {
  const int saved = errno;
  const bool was_armed = g_emergency.armed.load();
  give_back_terminal();
  signal(SIGTSTP, SIG_DFL);
  sigset_t tstp{};
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stops here until the shell continues the program
  signal(SIGTSTP, on_stop_signal);
  if (was_armed) g_emergency.resumed = 1;
  errno = saved;
}

std::terminate_handler g_previous_terminate = nullptr;

void on_terminate() {
  give_back_terminal();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

std::string capability(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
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

TerminalCaps read_caps(bool synchronized) {
  TerminalCaps caps;
  caps.colours = std::max(0, tigetnum(const_cast<char*>("colors")));
  caps.utf8 = locale_is_utf8();
  caps.synchronized_output = synchronized;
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
  caps.move_to = [cup](int row, int column) {
    return std::string(tiparm(cup.c_str(), row, column));
  };
  if (const std::string cuf = capability("cuf"); !cuf.empty()) {
    caps.move_right = [cuf](int n) { return std::string(tiparm(cuf.c_str(), n)); };
  }
  if (const std::string fg = capability("setaf"); !fg.empty() && caps.colours >= 8) {
    caps.foreground_to = [fg](int c) { return std::string(tiparm(fg.c_str(), c)); };
  }
  if (const std::string bg = capability("setab"); !bg.empty() && caps.colours >= 8) {
    caps.background_to = [bg](int c) { return std::string(tiparm(bg.c_str(), c)); };
  }
  for (const auto& [glyph, vt100] : kLineChars) {
    const chtype ch = NCURSES_ACS(vt100);
    auto& line = caps.line_chars[static_cast<std::size_t>(glyph)];
    line.byte = static_cast<char>(ch & A_CHARTEXT);
    line.alternate = (ch & A_ALTCHARSET) != 0 && !caps.alternate_set_on.empty();
  }
  return caps;
}

}  // namespace

bool query_synchronized_output(int input_fd, int output_fd) {
  termios saved{};
  if (tcgetattr(input_fd, &saved) != 0) return false;
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  tcsetattr(input_fd, TCSANOW, &quiet);

  constexpr std::string_view kQuery = "\x1b[?2026$p\x1b[c";
  bool supported = false;
  if (::write(output_fd, kQuery.data(), kQuery.size()) == static_cast<ssize_t>(kQuery.size())) {
    std::string reply;
    const auto until = system::steady_now() + std::chrono::milliseconds(kQueryWaitMs);
    bool answered = false;
    while (!answered) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - system::steady_now());
      if (left.count() <= 0) break;
      pollfd p{input_fd, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buffer[256];
      const ssize_t n = ::read(input_fd, buffer, sizeof buffer);
      if (n <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(n));
      // The device attributes answer, ESC [ ? ... c, comes last.
      for (std::size_t at = reply.find("\x1b[?"); at != std::string::npos;
           at = reply.find("\x1b[?", at + 1)) {
        std::size_t j = at + 3;
        while (j < reply.size() &&
               (std::isdigit(static_cast<unsigned char>(reply[j])) || reply[j] == ';'))
          ++j;
        if (j < reply.size() && reply[j] == 'c') answered = true;
      }
    }
    // ESC [ ? 2026 ; Ps $ y: 1 set, 2 reset, 3 permanently set.
    const auto at = reply.find("\x1b[?2026;");
    if (at != std::string::npos && reply.size() > at + 8) {
      const char state = reply[at + 8];
      supported = state == '1' || state == '2' || state == '3';
    }
  }
  tcsetattr(input_fd, TCSANOW, &saved);
  return supported;
}

struct TerminalScreen::Curses {
  FILE* in = nullptr;
  FILE* out = nullptr;
  SCREEN* screen = nullptr;
  std::array<struct sigaction, kEndingSignals.size()> ending{};
  std::array<struct sigaction, kCrashSignals.size()> crash{};
  struct sigaction stop {};
  bool handlers = false;

  ~Curses() {
    if (screen != nullptr) delscreen(screen);
    if (out != nullptr) fclose(out);
    if (in != nullptr) fclose(in);
  }

  void install_handlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_ending_signal;
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      sigaction(kEndingSignals[i], &action, &ending[i]);
    }
    action.sa_handler = on_crash_signal;
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
      sigaction(kCrashSignals[i], &action, &crash[i]);
    }
    action.sa_handler = on_stop_signal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, &stop);
    g_previous_terminate = std::set_terminate(on_terminate);
    handlers = true;
  }

  void remove_handlers() {
    if (!handlers) return;
    handlers = false;
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      sigaction(kEndingSignals[i], &ending[i], nullptr);
    }
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
      sigaction(kCrashSignals[i], &crash[i], nullptr);
    }
    sigaction(SIGTSTP, &stop, nullptr);
    std::set_terminate(g_previous_terminate);
  }
};

TerminalScreen::TerminalScreen(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd), curses_(std::make_unique<Curses>()) {
  if (tcgetattr(output_fd_, &g_emergency.shell_modes) != 0) {
    throw std::runtime_error("needs a terminal of at least 80x25");
  }
  const bool synchronized = query_synchronized_output(input_fd_, output_fd_);

  // Our handlers go in first: curses then leaves those signals alone.
  curses_->install_handlers();
  curses_->in = fdopen(dup(input_fd_), "r");
  curses_->out = fdopen(dup(output_fd_), "w");
  if (curses_->in == nullptr || curses_->out == nullptr) {
    curses_->remove_handlers();
    throw std::runtime_error("cannot open the terminal");
  }
  curses_->screen = newterm(nullptr, curses_->out, curses_->in);
  if (curses_->screen == nullptr) {
    curses_->remove_handlers();
    throw std::runtime_error("unknown terminal type; set TERM");
  }
  set_term(curses_->screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  refresh();  // curses clears the screen once; every frame after is ours

  writer_ = std::make_unique<FrameWriter>(read_caps(synchronized));
  const TerminalCaps& caps = writer_->caps();
  enter_sequence_ = capability("smcup") + capability("smkx") + caps.hide_cursor;
  write_all(caps.hide_cursor);

  const std::string leave = caps.clear_attributes + capability("op") + caps.show_cursor +
                            capability("rmkx") + capability("rmcup");
  g_emergency.fd = output_fd_;
  g_emergency.leave_size = std::min(leave.size(), g_emergency.leave.size());
  std::memcpy(g_emergency.leave.data(), leave.data(), g_emergency.leave_size);
  g_emergency.resumed = 0;
  g_emergency.armed.store(true);
}

TerminalScreen::~TerminalScreen() {
  restore();
}

void TerminalScreen::restore() {
  if (restored_) return;
  restored_ = true;
  g_emergency.armed.store(false);
  const TerminalCaps& caps = writer_->caps();
  write_all(caps.clear_attributes + capability("op") + caps.show_cursor);
  endwin();
  tcsetattr(output_fd_, TCSADRAIN, &g_emergency.shell_modes);
  curses_->remove_handlers();
}

void TerminalScreen::write_all(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(output_fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{output_fd_, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return;  // the terminal has gone; nothing more can be shown
    ++counts_.writes;
    counts_.bytes += static_cast<std::uint64_t>(n);
    done += static_cast<std::size_t>(n);
  }
}

void TerminalScreen::present(const ScreenImage& image) {
  if (restored_) return;
  if (g_emergency.resumed) resume();
  int height = 0;
  int width = 0;
  getmaxyx(stdscr, height, width);
  write_all(writer_->frame(image, width, height));
}

void TerminalScreen::suspend() {
  // The handler gives the terminal back, stops, and marks the return for resume().
  kill(getpid(), SIGTSTP);
}

void TerminalScreen::resume() {
  g_emergency.resumed = 0;
  reset_prog_mode();
  write_all(enter_sequence_);
  writer_->invalidate();
  g_emergency.armed.store(true);
}

void TerminalScreen::read_keys() {
  std::vector<RawKey> burst;
  for (;;) {
    wint_t ch = 0;
    const int got = get_wch(&ch);
    if (got == ERR) break;
    const bool function_key = got == KEY_CODE_YES;
    if (function_key && ch == KEY_RESIZE) {
      refresh();  // curses redraws its own idea of the screen once; ours follows
      writer_->invalidate();
      continue;
    }
    if (!function_key && ch == kCtrlZ) {
      suspend();
      continue;
    }
    burst.push_back({static_cast<int>(ch), function_key});
  }
  if (g_emergency.resumed) resume();
  for (const KeyEvent& key : decode_keys(burst)) keys_.push_back(key);
}

std::optional<KeyEvent> TerminalScreen::next_key() {
  if (restored_) return std::nullopt;
  if (keys_.empty()) read_keys();
  if (keys_.empty()) return std::nullopt;
  const KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

void TerminalScreen::wait_for_key(MonoTime deadline) {
  if (!keys_.empty() || restored_) return;
  const auto left = deadline - system::steady_now();
  if (left <= MonoTime::zero()) return;
  // Rounded up, so a wait shorter than a millisecond still sleeps instead of spinning.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  pollfd p{input_fd_, POLLIN, 0};
  poll(&p, 1, static_cast<int>(std::min<long long>(ms, 60'000)));
}

}  // namespace slope::platform::terminal
