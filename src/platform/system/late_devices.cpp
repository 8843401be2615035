// SPDX-License-Identifier: MIT
#include "system/late_devices.hpp"

#include <utility>

namespace slope::platform::system {

LateToneOutput::~LateToneOutput() {
  stop();
}

void LateToneOutput::start(ToneSource& source) {
  const std::scoped_lock hold(mutex_);
  // Remembered even without an output, so that found() can start it later; the source must
  // therefore outlive this call.
  source_ = &source;
  if (output_) output_->start(source);
}

void LateToneOutput::queue_changed() {
  const std::scoped_lock hold(mutex_);
  if (output_) output_->queue_changed();
}

void LateToneOutput::stop() {
  const std::scoped_lock hold(mutex_);
  stopped_ = true;
  if (output_) output_->stop();
}

void LateToneOutput::found(std::unique_ptr<ToneOutput> output) {
  // The lock shared with start() and stop() makes either order work: a source given first is
  // started here, one given later by start(). After stop(), a late output is stopped and dropped.
  const std::scoped_lock hold(mutex_);
  if (output_) return;
  if (stopped_) {
    output->stop();
    return;
  }
  if (source_ != nullptr) {
    output->start(*source_);
    output->queue_changed();  // the tones queued meanwhile play from where the queue stands
  }
  output_ = std::move(output);
}

Joystick* LateJoystick::sticks() {
  Joystick* const found = found_.load(std::memory_order_acquire);
  // The hook runs on each query until a device has been found.
  if (found == nullptr && before_use_) before_use_();
  return found;
}

AxisReadings LateJoystick::measure_axes() {
  Joystick* const found = sticks();
  return found != nullptr ? found->measure_axes() : AxisReadings{};
}

bool LateJoystick::button_down(int button) {
  Joystick* const found = sticks();
  return found != nullptr && found->button_down(button);
}

unsigned LateJoystick::buttons_down_since_last_call() {
  Joystick* const found = sticks();
  return found != nullptr ? found->buttons_down_since_last_call() : 0;
}

bool LateJoystick::attached() {
  Joystick* const found = sticks();
  return found != nullptr && found->attached();
}

void LateJoystick::found(std::unique_ptr<Joystick> sticks) {
  // A second device is dropped: replacing the first would destroy it while a caller may still be
  // using the raw pointer from sticks().
  if (owned_) return;
  owned_ = std::move(sticks);
  // Stored last, with release order paired with the acquire in sticks(), so a thread that sees the
  // pointer also sees the finished object.
  found_.store(owned_.get(), std::memory_order_release);
}

}  // namespace slope::platform::system
