// Recording and playing back the outside reads of a run.

#include <utility>

#include "demo_io.hpp"
#include "pc_keys.hpp"
#include "services_impl.hpp"

namespace slope {

namespace {

platform::KeyEvent key_of(const DemoEvent& e) {
  if (e.text.size() == 2 && e.text[0] == '\0') {
    return platform::KeyEvent{0, static_cast<std::uint8_t>(e.text[1])};
  }
  return platform::KeyEvent{static_cast<std::uint8_t>(e.text.empty() ? 0 : e.text[0]), 0};
}

}  // namespace

const DemoEvent* Services::Impl::replay(const DemoRead& read) {
  // Once the clock is set a game is on, and each of its frames shows the clock once.
  if (read.stream == DemoStream::clock && counts.games > 0) ++counts.frames;
  if (!tap || !tap->plays_back()) return nullptr;

  // Keys typed during playback do not reach the game; only the ones that stop it count.
  pump_keys();
  bool stop = keys.break_pending();
  keys.clear_break();
  while (const auto k = keys.take()) {
    if (k->character == 'Q' || k->character == 'q') stop = true;
  }
  if (stop) {
    playback_stopped = true;
    stop_playback(0, {});
  }

  const DemoEvent* e = tap->replay(read);
  if (e == nullptr) stop_playback(kDemoMismatchStatus, tap->problem());
  // The break key cut the music off when it was pressed.
  if (read.stream == DemoStream::poll && e->text.size() == 1 &&
      static_cast<std::uint8_t>(e->text[0]) == platform::key::kBreakCharacter) {
    cut_music();
  }
  return e;
}

std::string Services::Impl::recorded(const DemoRead& read, std::string text) {
  if (tap) tap->record(DemoEvent{read, text, 0, false});
  return text;
}

int Services::Impl::recorded(const DemoRead& read, int value) {
  if (tap) tap->record(DemoEvent{read, {}, value, false});
  return value;
}

std::optional<platform::KeyEvent> Services::Impl::replayed_line_key() {
  const auto* e = replay(DemoRead{DemoStream::line});
  if (e == nullptr) return std::nullopt;
  if (e->is_break) {
    cut_music();
    screen.show_cursor(false);
    break_program();
  }
  return key_of(*e);
}

platform::KeyEvent Services::Impl::recorded_line_key(platform::KeyEvent key) {
  if (tap) {
    DemoEvent e{DemoRead{DemoStream::line}, {}, 0, key.is_break};
    if (!key.is_break) e.text = key_text(key);
    tap->record(e);
  }
  return key;
}

void Services::Impl::stop_playback(int status, std::string message) {
  if (status == 0) screen.line_end();
  cut_music();
  give_back_display();
  throw ProgramExit(status, std::move(message));
}

void Services::record_demo() {
  impl_->tap = std::make_unique<DemoRecorder>();
}

std::string Services::demo_text() const {
  if (const auto* recorder = dynamic_cast<const DemoRecorder*>(impl_->tap.get())) {
    return recorder->writer().text();
  }
  return {};
}

void Services::play_demo(std::vector<DemoRun> runs, std::string name) {
  impl_->tap = std::make_unique<DemoPlayer>(std::move(runs), std::move(name));
}

std::string Services::unplayed_demo() const {
  if (!impl_->tap || impl_->playback_stopped) return {};
  return impl_->tap->unplayed();
}

RunCounts Services::run_counts() const {
  return impl_->counts;
}

}  // namespace slope
