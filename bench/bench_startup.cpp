// SPDX-License-Identifier: MIT
// The time from exec to the question on the screen, through a pseudo-terminal of 80 x 25 that
// answers the program's start-up queries at once, 500 ms late, or never. The program must not
// wait for the answers: the three figures should be alike, and all well under 30 ms.
//
// Usage: bench_startup [RUNS [BINARY]]   (by default the slope built beside this benchmark)

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// One run: the milliseconds from just before exec to the question's text in the output.
std::optional<double> time_to_question(const char* binary, const Answering& answering) {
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
    execl(binary, binary, "--mute", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string output;
  std::optional<Clock::time_point> answer_at;
  bool answered = false;
  std::optional<double> took;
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
    if (!took && output.find(kQuestion) != std::string::npos) {
      took = Ms(Clock::now() - start).count();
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

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  const char* const binary = argc > 2 ? argv[2] : SLOPE_BINARY;
  const Answering modes[] = {
      {"answers at once", std::chrono::milliseconds(0)},
      {"answers 500 ms late", std::chrono::milliseconds(500)},
      {"never answers", std::nullopt},
  };
  std::printf("Start-up, exec to the question, %d runs each (%s --mute):\n", runs, binary);
  for (const Answering& mode : modes) {
    std::vector<double> ms;
    int missing = 0;
    for (int i = 0; i < runs; ++i) {
      if (const auto took = time_to_question(binary, mode)) {
        ms.push_back(*took);
      } else {
        ++missing;
      }
    }
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
      std::printf("  %-22s the question never showed\n", mode.name);
      continue;
    }
    std::printf("  %-22s median %6.1f ms, min %6.1f, max %6.1f%s\n", mode.name, ms[ms.size() / 2],
                ms.front(), ms.back(), missing > 0 ? " (some runs never showed it)" : "");
  }
}
