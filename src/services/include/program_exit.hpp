// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace slope {

// Thrown when the run ends, however it ends: end_program() or Q (status 0), the break at the line
// input (130), a run-time error (1, with its message), an end asked for from outside, or a
// playback that stopped. The display has been given back when it is thrown; the run path catches
// it and returns the status to the operating system.
//
// A playback the player asks to start again ends its game the same way, as a restart: the run is
// not over and the display is not given back, and the run path plays the demo again from its
// start on the same display. Whatever does not look at restarts() takes it for a quit (status 0).
class ProgramExit final : public std::exception {
 public:
  struct Restart {};

  explicit ProgramExit(int status, std::string message = {})
      : status_(status), message_(std::move(message)) {}
  explicit ProgramExit(Restart) : restarts_(true) {}
  int status() const noexcept { return status_; }
  // The run-time error's message, empty for a normal end.
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  bool restarts() const noexcept { return restarts_; }

 private:
  int status_ = 0;
  std::string message_;
  bool restarts_ = false;
};

}  // namespace slope
