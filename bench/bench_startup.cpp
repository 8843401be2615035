// SPDX-License-Identifier: MIT
// The time from exec to the question on the screen, through a pseudo-terminal of 80 x 25 that
// answers the program's start-up queries at once, 500 ms late, or never. The program must not
// wait for the answers: the three figures should be alike, and all well under 30 ms. The page
// faults each program has taken by then are counted too.
//
// Peers (another terminal game, an ncurses "hello") are timed beside it, in turn with it, to
// the first text they show.
//
// Each run comes after the same warm-up, a few short programs started and ended: a program
// started just after the machine sat idle (the half second of the late answer, the wait of a
// game whose terminal never answered for the answer as it ends) is slower to start by a good
// part of a millisecond on a virtual machine, and that would be charged to whichever program is
// timed next.
//
// Usage: bench_startup [RUNS [BINARY [--peer LABEL BINARY TEXT [ARGUMENTS...] --]...]]
//        (by default the slope built beside this benchmark)

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr std::string_view kQuestion = "JOYSTICK";
constexpr std::string_view kAttributesQuery = "\x1b[c";
constexpr std::string_view kAttributesAnswer = "\x1b[?62;22c";
constexpr std::string_view kSynchronizedQuery = "\x1b[?2026$p";
constexpr std::string_view kSynchronizedAnswer = "\x1b[?2026;2$y";
constexpr auto kGiveUp = std::chrono::seconds(5);

struct Answering {
  const char* name;
  std::optional<std::chrono::milliseconds> delay;  // nothing: never answers
};

constexpr int kWarmUpPrograms = 10;

void warm_up() {
  for (int i = 0; i < kWarmUpPrograms; ++i) {
    const pid_t pid = fork();
    if (pid < 0) return;
    if (pid == 0) {
      execl("/bin/true", "true", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
}

// The page faults a process has taken so far (the minor ones: its pages were in memory), or -1.
long page_faults(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return -1;
  std::array<char, 1024> stat{};
  const std::size_t n = std::fread(stat.data(), 1, stat.size() - 1, file);
  std::fclose(file);
  // After the name in parentheses: state, ppid, pgrp, session, tty, tpgid, flags, then minflt.
  const char* after_name = n > 0 ? std::strrchr(stat.data(), ')') : nullptr;
  long faults = -1;
  if (after_name == nullptr ||
      std::sscanf(after_name + 1, " %*c %*d %*d %*d %*d %*d %*u %ld", &faults) != 1) {
    return -1;
  }
  return faults;
}

struct Timing {
  double ms = 0;
  long page_faults = -1;  // taken by the time the text showed
};

// One run: the milliseconds from just before exec to `text` in the output.
std::optional<Timing> time_to_text(const char* binary, char* const* arguments,
                                   std::string_view text, const Answering& answering) {
  warm_up();
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const auto start = Clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    execv(binary, arguments);
    _exit(127);
  }
  std::string output;
  std::optional<Clock::time_point> answer_at;
  bool answered = false;
  std::optional<Timing> took;
  while (Clock::now() - start < kGiveUp) {
    int timeout_ms = 20;
    if (answer_at && !answered) {
      timeout_ms = std::max(
          0, static_cast<int>(
                 std::chrono::ceil<std::chrono::milliseconds>(*answer_at - Clock::now()).count()));
    }
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) > 0) {
      char buffer[65536];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      output.append(buffer, static_cast<std::size_t>(n));
    }
    if (!answer_at && answering.delay && output.find(kAttributesQuery) != std::string::npos) {
      answer_at = Clock::now() + *answering.delay;
    }
    if (answer_at && !answered && Clock::now() >= *answer_at) {
      std::string answer;
      if (output.find(kSynchronizedQuery) != std::string::npos) answer += kSynchronizedAnswer;
      answer += kAttributesAnswer;
      if (write(master, answer.data(), answer.size()) < 0) std::perror("write");
      answered = true;
    }
    if (!took && output.find(text) != std::string::npos) {
      took = Timing{Ms(Clock::now() - start).count(), page_faults(pid)};
    }
    // Past the question, the late answer still goes out, to see it is taken quietly.
    if (took && (!answering.delay || answered)) break;
  }
  kill(pid, SIGTERM);
  // Drained, so that the program's last writes never block it.
  for (int status = 0; waitpid(pid, &status, WNOHANG) == 0;) {
    pollfd p{master, POLLIN, 0};
    char buffer[4096];
    if (poll(&p, 1, 10) > 0 && read(master, buffer, sizeof buffer) <= 0) {
      waitpid(pid, &status, 0);
      break;
    }
  }
  close(master);
  return took;
}

// A program timed: what it is called in the report, how it is started, what it shows first,
// and how the terminal answers its queries.
struct Timed {
  std::string label;
  std::vector<char*> arguments;  // the binary first, then a null
  std::string_view text;
  Answering answering;
  std::vector<double> ms;
  int missing = 0;
  std::vector<long> page_faults;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  char* const binary = const_cast<char*>(argc > 2 ? argv[2] : SLOPE_BINARY);
  static char mute[] = "--mute";
  std::vector<Timed> timed;
  for (const Answering answering :
       {Answering{"answers at once", std::chrono::milliseconds(0)},
        Answering{"answers 500 ms late", std::chrono::milliseconds(500)},
        Answering{"never answers", std::nullopt}}) {
    timed.push_back({std::string("slope, ") + answering.name,
                     {binary, mute, nullptr},
                     kQuestion,
                     answering,
                     {},
                     0,
                     {}});
  }
  // The peers: --peer LABEL BINARY TEXT [ARGUMENTS...] --, each timed to the first text it
  // shows, without queries to answer.
  int i = 3;
  while (i + 3 < argc && std::string_view(argv[i]) == "--peer") {
    Timed peer{argv[i + 1], {argv[i + 2]}, argv[i + 3], {"", std::nullopt}, {}, 0, {}};
    i += 4;
    while (i < argc && std::string_view(argv[i]) != "--") peer.arguments.push_back(argv[i++]);
    ++i;
    peer.arguments.push_back(nullptr);
    timed.push_back(std::move(peer));
  }
  std::printf("Start-up, exec to the first screen, %d runs each, taken in turn (%s --mute):\n",
              runs, binary);
  // In turn, so that a machine busy for a while slows every program alike.
  for (int run = 0; run < runs; ++run) {
    for (Timed& t : timed) {
      if (const auto took = time_to_text(t.arguments[0], t.arguments.data(), t.text, t.answering)) {
        t.ms.push_back(took->ms);
        if (took->page_faults >= 0) t.page_faults.push_back(took->page_faults);
      } else {
        ++t.missing;
      }
    }
  }
  for (Timed& t : timed) {
    std::sort(t.ms.begin(), t.ms.end());
    if (t.ms.empty()) {
      std::printf("  %-34s the screen never showed\n", t.label.c_str());
      continue;
    }
    std::sort(t.page_faults.begin(), t.page_faults.end());
    const long faults = t.page_faults.empty() ? -1 : t.page_faults[t.page_faults.size() / 2];
    std::printf("  %-34s median %6.2f ms, min %6.2f, max %6.2f, %4ld page faults%s\n",
                t.label.c_str(), t.ms[t.ms.size() / 2], t.ms.front(), t.ms.back(), faults,
                t.missing > 0 ? " (some runs never showed it)" : "");
  }
}
