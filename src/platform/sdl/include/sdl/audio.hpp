// SPDX-License-Identifier: MIT
#pragma once
// The PC speaker on the computer's sound card: one SDL audio device, fed from SDL's audio thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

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

  // Starts the device; its thread asks `source` for tones at every buffer from now on.
  void start(ToneSource& source) override;
  // Nothing to do: the device asks for the next tone at every buffer, a few milliseconds apart,
  // and looks at the source's cut-off count there too.
  void queue_changed() override {}
  // Closes the device; its thread has finished when this returns.
  void stop() override;

  int sample_rate_hz() const;
  int buffer_samples() const;
  // Samples the device has been given so far; safe from any thread.
  std::uint64_t samples_rendered() const;

 private:
  struct Device;
  explicit SdlToneOutput(std::unique_ptr<Device> device);
  std::unique_ptr<Device> device_;
};

// The sound card looked for on a thread of its own, so that start-up never waits for it (with no
// sound card, stopping SDL's sound again can take a tenth of a second). Tones queued before the
// device is open play from where the queue stands once it is; with no device the music is
// silent but takes its time.
class BackgroundToneOutput final : public ToneOutput {
 public:
  BackgroundToneOutput();
  ~BackgroundToneOutput() override;
  BackgroundToneOutput(const BackgroundToneOutput&) = delete;
  BackgroundToneOutput& operator=(const BackgroundToneOutput&) = delete;

  void start(ToneSource& source) override;
  void queue_changed() override;
  // Waits for the search to end, then stops whatever it found.
  void stop() override;

  // Waits for the search to end; whether it found a sound card (tests).
  bool wait_until_open();

 private:
  void open();

  std::mutex mutex_;
  std::unique_ptr<ToneOutput> output_;  // once the search has ended
  ToneSource* source_ = nullptr;
  bool stopped_ = false;
  std::thread opener_;  // last: started once everything above is in place
};

}  // namespace slope::platform::sdl
