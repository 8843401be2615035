// SPDX-License-Identifier: MIT
#include "fast_forward.hpp"

#include <utility>

namespace slope {

using platform::MonoTime;

// Nothing is shown while fast: the first picture is the game's own first frame.
class FastForward::Screen final : public platform::Display {
 public:
  explicit Screen(FastForward& f) : f_(f) {}
  void present(const platform::ScreenImage& image) override {
    // This check can itself end the fast part, so the image on which caught_up_ first returns true
    // is already shown.
    if (!f_.fast()) f_.real_.display.present(image);
  }
  void give_back() override { f_.real_.display.give_back(); }
  bool shows_screen() override { return f_.real_.display.shows_screen(); }
  void show_margin(const platform::Margin& margin) override {
    f_.real_.display.show_margin(margin);
  }

 private:
  FastForward& f_;
};

// While fast, a wait returns at once with the game's clock moved to its deadline; key reads still
// go to the real keyboard.
class FastForward::Keys final : public platform::Keyboard {
 public:
  explicit Keys(FastForward& f) : f_(f) {}
  std::optional<platform::KeyEvent> next_key() override { return f_.real_.keyboard.next_key(); }
  void wait_for_key(MonoTime deadline) override {
    if (f_.fast()) {
      f_.skip_to(deadline);
    } else {
      f_.real_.keyboard.wait_for_key(f_.real_deadline(deadline));
    }
  }
  std::optional<int> end_requested() override { return f_.real_.keyboard.end_requested(); }
  MonoTime take_time_stopped() override { return f_.real_.keyboard.take_time_stopped(); }

 private:
  FastForward& f_;
};

// What the real speaker plays from: nothing while fast, then the music queue itself.
class FastForward::Gate final : public platform::ToneSource {
 public:
  explicit Gate(FastForward& f) : f_(f) {}
  std::optional<platform::Tone> next_tone() override {
    // The acquire load pairs with the release store in fast(): once this thread sees false, it
    // also sees what the game's thread did to the queue before handing it over.
    if (f_.fast_.load(std::memory_order_acquire)) return std::nullopt;
    return f_.source_->next_tone();
  }
  std::uint32_t cut_count() const override { return f_.source_->cut_count(); }

 private:
  FastForward& f_;
};

class FastForward::Speaker final : public platform::ToneOutput {
 public:
  explicit Speaker(FastForward& f) : f_(f) {}
  void start(platform::ToneSource& source) override;
  void queue_changed() override {
    if (f_.fast()) {
      // The tones of the games played through are not heard.
      while (f_.source_->next_tone()) {
      }
    } else {
      f_.real_.tones.queue_changed();
    }
  }
  void stop() override { f_.real_.tones.stop(); }

 private:
  FastForward& f_;
};

class FastForward::Time final : public platform::Clock {
 public:
  explicit Time(FastForward& f) : f_(f) {}
  std::int32_t time_of_day_cs() override { return f_.real_.clock.time_of_day_cs(); }
  MonoTime now() override { return f_.now(); }
  void sleep_until(MonoTime deadline) override {
    if (f_.fast()) {
      f_.skip_to(deadline);
    } else {
      f_.real_.clock.sleep_until(f_.real_deadline(deadline));
    }
  }

 private:
  FastForward& f_;
};

// The wrappers share one FastForward by reference. The gate is left out of devices(), since only
// the real speaker reads it, through Speaker::start().
struct FastForward::Parts {
  explicit Parts(FastForward& f) : screen(f), keys(f), speaker(f), time(f), gate(f) {}
  Screen screen;
  Keys keys;
  Speaker speaker;
  Time time;
  Gate gate;
};

// source_ is set before the real speaker starts, because the gate dereferences it without a null
// check.
void FastForward::Speaker::start(platform::ToneSource& source) {
  f_.source_ = &source;
  f_.real_.tones.start(f_.parts_->gate);
}

FastForward::FastForward(const platform::Devices& real, std::function<bool()> caught_up)
    : real_(real), caught_up_(std::move(caught_up)), parts_(std::make_unique<Parts>(*this)) {}

// Defaulted here, where Parts is a complete type, as the unique_ptr needs to delete it.
FastForward::~FastForward() = default;

platform::Devices FastForward::devices() {
  return platform::Devices{parts_->screen, parts_->keys, real_.joystick, parts_->speaker,
                           parts_->time};
}

// Goes from true to false once and never back; caught_up_ is not asked again after it has returned
// true.
bool FastForward::fast() {
  if (!fast_.load(std::memory_order_relaxed)) return false;
  if (!caught_up_()) return true;
  // From here the speaker's thread reads the queue; the game's thread no longer does.
  fast_.store(false, std::memory_order_release);
  return false;
}

// skipped_ stays added after the fast part ends, so the game's time does not fall back to the real
// clock's.
MonoTime FastForward::now() {
  return real_.clock.now() + skipped_;
}

void FastForward::skip_to(MonoTime deadline) {
  // A wait without a deadline ends only with a key: there is nothing to skip to.
  if (deadline == MonoTime::max()) return;
  const MonoTime at = now();
  // With now() at 5 s and a deadline of 8 s, skipped_ grows by 3 s; a deadline already past
  // changes nothing.
  if (deadline > at) skipped_ += deadline - at;
}

// The inverse of now(): with 3 s skipped, a game deadline of 10 s is 7 s on the real clock. The
// maximum passes unchanged, as subtracting would turn an endless wait into one with an end.
MonoTime FastForward::real_deadline(MonoTime deadline) const {
  if (deadline == MonoTime::max()) return deadline;
  return deadline - skipped_;
}

}  // namespace slope
