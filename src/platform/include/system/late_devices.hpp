// SPDX-License-Identifier: MIT
#pragma once
// A speaker and a game port that are looked for after the game has started, on another thread:
// until the speaker is found the tones wait in the queue and play from where it stands once it
// is; until a stick is found none is plugged in.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "devices.hpp"

namespace slope::platform::system {

class LateToneOutput final : public ToneOutput {
 public:
  LateToneOutput() = default;
  ~LateToneOutput() override;
  LateToneOutput(const LateToneOutput&) = delete;
  LateToneOutput& operator=(const LateToneOutput&) = delete;

  void start(ToneSource& source) override;
  void queue_changed() override;
  // Stops what was found; what is found later is stopped at once.
  void stop() override;
  // The speaker found, from any thread, once.
  void found(std::unique_ptr<ToneOutput> output);

 private:
  std::mutex mutex_;
  std::unique_ptr<ToneOutput> output_;
  ToneSource* source_ = nullptr;
  bool stopped_ = false;
};

class LateJoystick final : public Joystick {
 public:
  // `before_use` runs on the game thread before each use while no stick has been found, so
  // that a look can be started when one may have been plugged in.
  explicit LateJoystick(std::function<void()> before_use = {})
      : before_use_(std::move(before_use)) {}

  AxisReadings measure_axes() override;
  bool button_down(int button) override;
  unsigned buttons_down_since_last_call() override;
  bool attached() override;
  // The sticks found, from any thread, once.
  void found(std::unique_ptr<Joystick> sticks);

 private:
  Joystick* sticks();

  std::function<void()> before_use_;
  std::unique_ptr<Joystick> owned_;
  std::atomic<Joystick*> found_{nullptr};
};

}  // namespace slope::platform::system
