// SPDX-License-Identifier: MIT
#include "system/ending_signals.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

namespace slope::platform::system {

namespace {

sigset_t ending_set() {
  sigset_t set{};
  sigemptyset(&set);
  for (const int sig : kEndingSignals) sigaddset(&set, sig);
  return set;
}

// What the handler writes to; read by handlers, which may run at any moment in any thread.
std::atomic<int> g_caught{0};
std::atomic<int> g_wake_fd{-1};

extern "C" void catch_ending_signal(int sig) {
  const int saved = errno;
  int none = 0;
  if (g_caught.compare_exchange_strong(none, sig)) {
    if (const int fd = g_wake_fd.load(); fd >= 0) {
      const char wake = 1;
      [[maybe_unused]] const ssize_t n = ::write(fd, &wake, 1);
    }
  }
  errno = saved;
}

}  // namespace

HeldEndingSignals::HeldEndingSignals(Afterwards afterwards) : afterwards_(afterwards) {
  const sigset_t ending = ending_set();
  pthread_sigmask(SIG_BLOCK, &ending, &before_);
}

HeldEndingSignals::~HeldEndingSignals() {
  if (afterwards_ == Afterwards::drop) {
    // Taken off the pending ones without waiting, so that unblocking them does nothing.
    const sigset_t ending = ending_set();
    const timespec now{};
    while (sigtimedwait(&ending, nullptr, &now) > 0) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

EndingSignalCatcher::EndingSignalCatcher() {
  if (pipe2(wake_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  g_caught.store(0);
  g_wake_fd.store(wake_[1]);
  struct sigaction action {};
  action.sa_handler = catch_ending_signal;
  action.sa_flags = SA_RESTART;
  action.sa_mask = ending_set();
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], &action, &previous_[i]);
  }
  const sigset_t ending = ending_set();
  pthread_sigmask(SIG_UNBLOCK, &ending, &mask_before_);
}

EndingSignalCatcher::~EndingSignalCatcher() {
  // Held again as they were, then handed back: one that comes from here on waits, or ends the
  // program as it would have before.
  sigset_t held_before{};
  sigemptyset(&held_before);
  for (const int sig : kEndingSignals) {
    if (sigismember(&mask_before_, sig) == 1) sigaddset(&held_before, sig);
  }
  pthread_sigmask(SIG_BLOCK, &held_before, nullptr);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }
  g_wake_fd.store(-1);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::optional<int> EndingSignalCatcher::caught() const {
  if (const int sig = g_caught.load(); sig != 0) return sig;
  return std::nullopt;
}

}  // namespace slope::platform::system
