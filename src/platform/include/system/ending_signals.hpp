// SPDX-License-Identifier: MIT
#pragma once
// SIGTERM, SIGHUP and SIGINT ask a run to end, so that it ends as Q ends it and saves what it
// recorded, and so does every other signal that ends a program by default and that nothing but
// a user or a limit sends (SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU of `ulimit -t`, SIGVTALRM);
// a second one may only end it sooner, never cut short a save. Over a run they are
// held (blocked) from before the devices are set up until the files are written, and a front end
// takes them while it plays, as the window does with a catcher here (the terminal has handlers of
// its own, which also give the terminal back).

#include <array>
#include <csignal>
#include <optional>

namespace slope::platform::system {

inline constexpr std::array<int, 9> kEndingSignals = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,  SIGUSR1,
                                                      SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM};

// While it lives the ending signals wait, in the thread that made it and in the threads that one
// starts meanwhile. Nests: each puts back the mask it found.
class HeldEndingSignals final {
 public:
  // What becomes of the signals that came meanwhile: they take effect once the mask is put back,
  // or they are dropped, for a run that has ended by then and said how.
  enum class Afterwards { take_effect, drop };
  explicit HeldEndingSignals(Afterwards afterwards = Afterwards::take_effect);
  ~HeldEndingSignals();
  HeldEndingSignals(const HeldEndingSignals&) = delete;
  HeldEndingSignals& operator=(const HeldEndingSignals&) = delete;

 private:
  Afterwards afterwards_;
  sigset_t before_{};
};

// While it lives the ending signals are caught: the first is noted and makes wake_fd() readable,
// any later one changes nothing. They reach it in the thread that made it, held or not before;
// the mask and the handlers are put back when it goes. One at a time in a process.
class EndingSignalCatcher final {
 public:
  // Throws std::runtime_error when no pipe can be made.
  EndingSignalCatcher();
  ~EndingSignalCatcher();
  EndingSignalCatcher(const EndingSignalCatcher&) = delete;
  EndingSignalCatcher& operator=(const EndingSignalCatcher&) = delete;

  // The first signal caught, if one came.
  std::optional<int> caught() const;
  // Readable once a signal came; never read here, so that it stays readable.
  int wake_fd() const { return wake_[0]; }

 private:
  std::array<int, 2> wake_{-1, -1};
  std::array<struct sigaction, kEndingSignals.size()> previous_{};
  sigset_t mask_before_{};
};

}  // namespace slope::platform::system
