// SPDX-License-Identifier: MIT
#pragma once
// The PC speaker on the computer's sound card: one SDL audio device, fed from SDL's audio thread.

#include <cstdint>
#include <memory>

#include "devices.hpp"
#include "result.hpp"

namespace slope::platform::sdl {

class SdlToneOutput final : public ToneOutput {
 public:
  // Opens the default audio device (SDL_AUDIODRIVER picks the driver); when no device can be
  // opened, SDL's reason, and then nothing is left open.
  static Result<std::unique_ptr<SdlToneOutput>> open();
  ~SdlToneOutput() override;
  SdlToneOutput(const SdlToneOutput&) = delete;
  SdlToneOutput& operator=(const SdlToneOutput&) = delete;

  // Starts the device; its thread asks `source` for tones at every buffer from now on, and once
  // the queue has stayed empty for half a second it waits for the next change of the queue.
  void start(ToneSource& source) override;
  // Ends the device's wait, so that a tone queued after a rest starts at the next buffer. While
  // it plays, the device looks at the queue and the cut-off count at every buffer anyway.
  void queue_changed() override;
  // Closes the device; its thread has finished when this returns.
  void stop() override;

  int sample_rate_hz() const;
  int buffer_samples() const;
  // Samples the device has been given so far; safe from any thread.
  std::uint64_t samples_rendered() const;
  // Whether the device's thread waits for a tone, costing nothing; safe from any thread.
  bool resting() const;

 private:
  struct Device;
  explicit SdlToneOutput(std::unique_ptr<Device> device);
  std::unique_ptr<Device> device_;
};

}  // namespace slope::platform::sdl
