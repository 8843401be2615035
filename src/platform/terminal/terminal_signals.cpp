// SPDX-License-Identifier: MIT
#include "terminal_signals.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "system/ending_signals.hpp"

namespace slope::platform::terminal {

namespace {

using system::kEndingSignals;

// How long an ending signal waits for the run to end by itself before the handler gives the
// terminal back and ends the program: only a run stuck where it reads no keys takes that long.
constexpr unsigned kEndGraceSeconds = 1;

// What a signal handler needs to give the terminal back: written once the terminal is taken,
// read only by handlers, which may run at any moment.
struct Emergency {
  int fd = -1;
  termios shell_modes{};
  std::array<char, 512> leave{};
  std::size_t leave_size = 0;
  std::atomic<bool> armed{false};
  volatile sig_atomic_t resumed = 0;
  std::atomic<int> wake_fd{-1};  // the write end of the pipe the key wait also polls
  volatile sig_atomic_t end_signal = 0;
  std::atomic<std::int64_t> stopped_ns{0};    // time spent stopped, not yet taken
  volatile sig_atomic_t resized = 1;          // a SIGWINCH not yet taken; the first read looks
  int input_fd = -1;                          // where the answer to the start-up query comes
  volatile sig_atomic_t awaiting_answer = 0;  // the query is out and its answer has not come
  volatile sig_atomic_t input_came = 1;       // bytes came on the terminal, not yet taken
  int standard_error = -1;                    // the program's own standard error, while held
  int held_errors = -1;                       // the file in memory it is held in
  std::atomic<bool> holding_errors{false};
};
Emergency g_emergency;

// What standard error was given while it was held, written out on it this many bytes at most:
// the first complaints are the ones that tell.
constexpr off_t kHeldErrorsShown = 64 << 10;

// Async-signal-safe: dup2, reads and writes.
void hold_errors() noexcept {
  if (g_emergency.held_errors < 0 || g_emergency.holding_errors.exchange(true)) return;
  dup2(g_emergency.held_errors, STDERR_FILENO);
}

// Async-signal-safe: standard error put back, what it was given written on it and forgotten.
void let_errors_out() noexcept {
  if (!g_emergency.holding_errors.exchange(false)) return;
  dup2(g_emergency.standard_error, STDERR_FILENO);
  const int held = g_emergency.held_errors;
  std::array<char, 4096> bytes{};
  for (off_t at = 0; at < kHeldErrorsShown;) {
    const ssize_t got = pread(held, bytes.data(), bytes.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t n =
          ::write(STDERR_FILENO, bytes.data() + done, static_cast<std::size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    at += got;
  }
  // Emptied, and written again from its start: standard error, held again after a stop, shares
  // its offset, and would leave a hole of NUL bytes before the next complaint.
  [[maybe_unused]] const int emptied = ftruncate(held, 0);
  lseek(held, 0, SEEK_SET);
}

void close_held_errors() {
  for (int* held : {&g_emergency.standard_error, &g_emergency.held_errors}) {
    if (*held >= 0) ::close(std::exchange(*held, -1));
  }
}

// Every other signal whose default action ends the program: the terminal is given back and the
// signal raised again.
constexpr std::array<int, 12> kFatalSignals = {SIGXFSZ, SIGPROF, SIGIO,     SIGPWR,
                                               SIGSYS,  SIGTRAP, SIGSEGV,   SIGBUS,
                                               SIGFPE,  SIGILL,  SIGSTKFLT, SIGABRT};

// The fatal signals and the real-time ones, whose numbers the C library decides at run time.
std::vector<int> fatal_signals() {
  std::vector<int> all(kFatalSignals.begin(), kFatalSignals.end());
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) all.push_back(sig);
  return all;
}

sigset_t ending_mask() {
  sigset_t mask{};
  sigemptyset(&mask);
  for (const int sig : kEndingSignals) sigaddset(&mask, sig);
  return mask;
}

// How long the terminal is given to answer the start-up query, when it has not yet, before it
// goes back to the shell: long past a terminal's answer, and well within the grace an ending
// signal gives the run, which would otherwise end the wait.
constexpr long kAnswerWaitMs = 300;
static_assert(kAnswerWaitMs < kEndGraceSeconds * 1000 / 2);

// Async-signal-safe: poll and read. An answer that came after the program's end would be typed
// into the shell, so it is waited for and read; a hang-up or an error ends the wait, and so does
// a 'c', with which the answer to the device attributes, the last one asked, ends.
void take_late_answer() noexcept {
  if (g_emergency.awaiting_answer == 0 || g_emergency.input_fd < 0) return;
  g_emergency.awaiting_answer = 0;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long waited_ms =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
    if (waited_ms >= kAnswerWaitMs) return;
    pollfd p{g_emergency.input_fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(kAnswerWaitMs - waited_ms));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
    std::array<char, 64> bytes{};
    const ssize_t got = ::read(g_emergency.input_fd, bytes.data(), bytes.size());
    if (got <= 0) return;
    if (std::memchr(bytes.data(), 'c', static_cast<std::size_t>(got)) != nullptr) return;
  }
}

// Async-signal-safe: a write, the wait for a late answer and tcsetattr are all it does.
void give_back_terminal() noexcept {
  if (!g_emergency.armed.exchange(false)) return;
  const BackgroundSafe background_safe;
  std::size_t done = 0;
  while (done < g_emergency.leave_size) {
    const ssize_t n =
        ::write(g_emergency.fd, g_emergency.leave.data() + done, g_emergency.leave_size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  take_late_answer();
  tcsetattr(g_emergency.fd, TCSADRAIN, &g_emergency.shell_modes);
  let_errors_out();
}

// Gives the terminal back and lets `sig` do what it does by default once the handler returns
// (or at once, when it is not the signal being handled).
void end_by_default(int sig) noexcept {
  give_back_terminal();
  signal(sig, SIG_DFL);
  sigset_t just{};
  sigemptyset(&just);
  sigaddset(&just, sig);
  raise(sig);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
}

extern "C" void on_ending_signal(int sig, siginfo_t* info, void* /*context*/) {
  const int saved = errno;
  // The grace's own alarm, which the kernel sends, where anyone else's SIGALRM asks the run to
  // end as the other ending signals do.
  if (sig == SIGALRM && info != nullptr && info->si_code == SI_KERNEL &&
      g_emergency.end_signal != 0) {
    end_by_default(g_emergency.end_signal);
    errno = saved;
    return;
  }
  // A second one changes nothing: the run is ending already, and may be saving what it
  // recorded. Only a run that is stuck is ended, by the grace's alarm.
  if (g_emergency.end_signal == 0) {
    g_emergency.end_signal = sig;
    alarm(kEndGraceSeconds);
    if (const int fd = g_emergency.wake_fd.load(); fd >= 0) {
      const char wake = 1;
      [[maybe_unused]] const ssize_t n = ::write(fd, &wake, 1);
    }
  }
  errno = saved;
}

extern "C" void on_fatal_signal(int sig) {
  const int saved = errno;
  end_by_default(sig);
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
  timespec before{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  raise(SIGTSTP);  // stops here until the shell continues the program
  timespec after{};
  clock_gettime(CLOCK_MONOTONIC, &after);
  g_emergency.stopped_ns.fetch_add((static_cast<std::int64_t>(after.tv_sec) - before.tv_sec) *
                                       1'000'000'000 +
                                   (after.tv_nsec - before.tv_nsec));
  signal(SIGTSTP, on_stop_signal);
  if (was_armed) g_emergency.resumed = 1;
  errno = saved;
}

// Curses' own SIGWINCH handler, which ours calls after noting the resize: curses then reports
// it as a key.
struct sigaction g_curses_resize {};
bool g_watching_resizes = false;

extern "C" void on_resize(int sig, siginfo_t* info, void* context) {
  g_emergency.resized = 1;
  const struct sigaction& theirs = g_curses_resize;
  if ((theirs.sa_flags & SA_SIGINFO) != 0) {
    if (theirs.sa_sigaction != nullptr) theirs.sa_sigaction(sig, info, context);
  } else if (theirs.sa_handler != SIG_DFL && theirs.sa_handler != SIG_IGN) {
    theirs.sa_handler(sig);
  }
}

extern "C" void on_input(int /*sig*/) {
  g_emergency.input_came = 1;
}

// The terminal opened again, for the signal that tells of its input: a description of our own,
// so that the shell's is never changed, and closing it ends the telling.
int g_input_watch_fd = -1;
struct sigaction g_previous_urgent {};

// SIGURG tells of the input rather than SIGIO, which ends a program by default: until the owner
// is set to this process, the kernel tells the terminal's whole foreground process group, which
// may hold other programs (make, a shell script), and those ignore SIGURG.
constexpr int kInputSignal = SIGURG;

std::terminate_handler g_previous_terminate = nullptr;

void on_terminate() {
  give_back_terminal();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

// The handlers found, put back when the terminal is given back: the signals whose handler was
// replaced, and the actions of those few that were not the default (most are), kept whole.
sigset_t g_replaced{};
std::vector<std::pair<int, struct sigaction>> g_previous;

bool is_default(const struct sigaction& action) {
  return action.sa_handler == SIG_DFL && action.sa_flags == 0 && sigisemptyset(&action.sa_mask);
}
// Whether the ending signals were held before the terminal was taken.
sigset_t g_held_before{};

}  // namespace

BackgroundSafe::BackgroundSafe() noexcept {
  sigset_t tty{};
  sigemptyset(&tty);
  sigaddset(&tty, SIGTTOU);
  sigaddset(&tty, SIGTTIN);
  sigset_t before{};
  pthread_sigmask(SIG_BLOCK, &tty, &before);
  sigemptyset(&blocked_);
  for (const int sig : {SIGTTOU, SIGTTIN}) {
    if (sigismember(&before, sig) == 0) sigaddset(&blocked_, sig);
  }
}

BackgroundSafe::~BackgroundSafe() {
  pthread_sigmask(SIG_UNBLOCK, &blocked_, nullptr);
}

TerminalSignals::TerminalSignals(int fd, const termios& shell_modes, int wake_fd) {
  g_emergency.fd = fd;
  g_emergency.shell_modes = shell_modes;
  g_emergency.leave_size = 0;
  g_emergency.resumed = 0;
  g_emergency.end_signal = 0;
  g_emergency.wake_fd.store(wake_fd);
  g_previous.clear();
  sigemptyset(&g_replaced);
  const auto install = [](int sig, auto handler, int flags, const sigset_t& mask) {
    struct sigaction action {};
    if constexpr (std::is_same_v<decltype(handler), void (*)(int, siginfo_t*, void*)>) {
      action.sa_sigaction = handler;
      flags |= SA_SIGINFO;
    } else {
      action.sa_handler = handler;
    }
    action.sa_flags = flags;
    action.sa_mask = mask;
    struct sigaction before {};
    if (sigaction(sig, &action, &before) != 0) return;
    sigaddset(&g_replaced, sig);
    if (!is_default(before)) g_previous.emplace_back(sig, before);
  };
  const sigset_t ending = ending_mask();
  sigset_t none{};
  sigemptyset(&none);
  for (const int sig : kEndingSignals) install(sig, on_ending_signal, SA_RESTART, ending);
  for (const int sig : fatal_signals()) install(sig, on_fatal_signal, SA_RESTART, none);
  install(SIGTSTP, on_stop_signal, SA_RESTART, none);
  install(SIGPIPE, SIG_IGN, 0, none);
  g_previous_terminate = std::set_terminate(on_terminate);
  // The ending signals may be held until a display takes them (the program holds them while it
  // sets up and while it saves): they reach the handlers from here, and are held again after.
  pthread_sigmask(SIG_UNBLOCK, &ending, &g_held_before);
  // A standard error elsewhere than a terminal (a file, a pipe) is left as it is.
  if (isatty(STDERR_FILENO) == 1) {
    g_emergency.standard_error = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    g_emergency.held_errors = memfd_create("slope-standard-error", MFD_CLOEXEC);
    if (g_emergency.standard_error < 0 || g_emergency.held_errors < 0) close_held_errors();
    hold_errors();
  }
}

TerminalSignals::~TerminalSignals() {
  disarm();
  let_errors_out();
  close_held_errors();
  sigset_t again{};
  sigemptyset(&again);
  for (const int sig : kEndingSignals) {
    if (sigismember(&g_held_before, sig) == 1) sigaddset(&again, sig);
  }
  pthread_sigmask(SIG_BLOCK, &again, nullptr);
  alarm(0);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&g_replaced, sig) != 1) continue;
    const auto kept = std::find_if(g_previous.begin(), g_previous.end(),
                                   [sig](const auto& previous) { return previous.first == sig; });
    sigaction(sig, kept != g_previous.end() ? &kept->second : &default_action, nullptr);
  }
  g_previous.clear();
  sigemptyset(&g_replaced);
  std::set_terminate(g_previous_terminate);
  g_emergency.wake_fd.store(-1);
}

void TerminalSignals::arm() {
  hold_errors();
  g_emergency.armed.store(true);
}

void TerminalSignals::disarm() {
  g_emergency.armed.store(false);
}

void TerminalSignals::set_leave(const std::string& leave) {
  const bool armed = g_emergency.armed.exchange(false);  // no handler reads it while it changes
  g_emergency.leave_size = std::min(leave.size(), g_emergency.leave.size());
  std::memcpy(g_emergency.leave.data(), leave.data(), g_emergency.leave_size);
  g_emergency.armed.store(armed);
}

int TerminalSignals::end_signal() {
  return g_emergency.end_signal;
}

bool TerminalSignals::resumed() {
  return g_emergency.resumed != 0;
}

void TerminalSignals::clear_resumed() {
  g_emergency.resumed = 0;
}

void TerminalSignals::await_answer(int input_fd) {
  g_emergency.input_fd = input_fd;
  g_emergency.awaiting_answer = 1;
}

void TerminalSignals::answer_came() {
  g_emergency.awaiting_answer = 0;
}

void TerminalSignals::take_answer_before_leaving() {
  take_late_answer();
}

void TerminalSignals::watch_resizes() {
  if (g_watching_resizes) return;
  struct sigaction action {};
  action.sa_sigaction = on_resize;
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  g_emergency.resized = 1;
  g_watching_resizes = sigaction(SIGWINCH, &action, &g_curses_resize) == 0;
}

void TerminalSignals::stop_watching_resizes() {
  if (!g_watching_resizes) return;
  sigaction(SIGWINCH, &g_curses_resize, nullptr);
  g_watching_resizes = false;
}

bool TerminalSignals::take_resized() {
  if (!g_watching_resizes) return true;
  if (g_emergency.resized == 0) return false;
  g_emergency.resized = 0;
  return true;
}

bool TerminalSignals::watch_input(int input_fd) {
  if (g_input_watch_fd >= 0) return true;
  g_emergency.input_came = 1;
  struct sigaction action {};
  action.sa_handler = on_input;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(kInputSignal, &action, &g_previous_urgent) != 0) return false;
  const std::string path = "/proc/self/fd/" + std::to_string(input_fd);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || isatty(fd) == 0 || fcntl(fd, F_SETSIG, kInputSignal) != 0 ||
      fcntl(fd, F_SETFL, O_NONBLOCK | O_ASYNC) != 0 || fcntl(fd, F_SETOWN, getpid()) != 0) {
    if (fd >= 0) ::close(fd);
    sigaction(kInputSignal, &g_previous_urgent, nullptr);
    return false;
  }
  g_input_watch_fd = fd;
  return true;
}

void TerminalSignals::stop_watching_input() {
  if (g_input_watch_fd < 0) return;
  ::close(std::exchange(g_input_watch_fd, -1));
  sigaction(kInputSignal, &g_previous_urgent, nullptr);
  g_emergency.input_came = 1;
}

bool TerminalSignals::take_input() {
  if (g_input_watch_fd < 0) return true;
  if (g_emergency.input_came == 0) return false;
  g_emergency.input_came = 0;
  return true;
}

MonoTime TerminalSignals::take_time_stopped() {
  return MonoTime(g_emergency.stopped_ns.exchange(0));
}

}  // namespace slope::platform::terminal
