// SPDX-License-Identifier: MIT
// The ending signals over a run: held, they wait; caught, the first is noted and wakes the wait,
// and a second one changes nothing; dropped at the end, they end nothing.
#include "system/ending_signals.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

namespace slope::platform::system {
namespace {

bool pending(int sig) {
  sigset_t set{};
  sigpending(&set);
  return sigismember(&set, sig) == 1;
}

TEST(EndingSignals, TheFirstIsCaughtAndWakesAndASecondChangesNothing) {
  const HeldEndingSignals held(HeldEndingSignals::Afterwards::drop);
  raise(SIGHUP);  // before a display takes them: it waits
  EXPECT_TRUE(pending(SIGHUP));
  {
    const EndingSignalCatcher catcher;
    EXPECT_EQ(catcher.caught(), SIGHUP) << "the one that waited reaches the catcher";
    pollfd p{catcher.wake_fd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 1) << "the wait is not woken";
    raise(SIGTERM);
    EXPECT_EQ(catcher.caught(), SIGHUP);
  }
  // Held again once the catcher goes: these wait, and the hold drops them at its end.
  raise(SIGTERM);
  raise(SIGINT);
  EXPECT_TRUE(pending(SIGTERM));
  EXPECT_TRUE(pending(SIGINT));
}

TEST(EndingSignals, AHoldPutsBackTheMaskItFound) {
  sigset_t before{};
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  {
    const HeldEndingSignals outer(HeldEndingSignals::Afterwards::drop);
    { const HeldEndingSignals inner; }
    sigset_t now{};
    pthread_sigmask(SIG_SETMASK, nullptr, &now);
    for (const int sig : kEndingSignals) EXPECT_EQ(sigismember(&now, sig), 1) << sig;
  }
  sigset_t after{};
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  for (const int sig : kEndingSignals) {
    EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << sig;
    EXPECT_FALSE(pending(sig)) << sig;
  }
}

}  // namespace
}  // namespace slope::platform::system
