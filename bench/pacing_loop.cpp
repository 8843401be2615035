// SPDX-License-Identifier: MIT
// The least a paced program can do: sleep to absolute frame deadlines with clock_nanosleep and
// write 200 bytes a frame. The window's and the terminal's figures are set against it.
// Usage: pacing_loop FPS SECONDS

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const long fps = argc > 1 ? std::atol(argv[1]) : 15;
  const long seconds = argc > 2 ? std::atol(argv[2]) : 5;
  if (fps <= 0 || seconds <= 0) return 2;
  char frame[200];
  std::memset(frame, 'x', sizeof frame);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const long period_ns = 1'000'000'000L / fps;
  for (long i = 0; i < fps * seconds; ++i) {
    if (write(STDOUT_FILENO, frame, sizeof frame) < 0) return 1;
    next.tv_nsec += period_ns;
    while (next.tv_nsec >= 1'000'000'000L) {
      next.tv_nsec -= 1'000'000'000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  return 0;
}
