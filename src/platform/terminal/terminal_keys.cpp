// SPDX-License-Identifier: MIT
#include "terminal_keys.hpp"

#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "system/character_set.hpp"
#include "system/system_clock.hpp"
#include "terminal_signals.hpp"

namespace slope::platform::terminal {

namespace {

constexpr int kCtrlZ = 26;
constexpr int kSynchronizedMode = 2026;

}  // namespace

TerminalKeys::TerminalKeys(TerminalHold& hold, FrameWriter& writer)
    : hold_(hold),
      writer_(writer),
      characters_(system::characters_are_utf8() ? CharacterDecoder::Encoding::utf8
                                                : CharacterDecoder::Encoding::locale) {
  read_keys();  // answers already waiting switch synchronized output on for the first frame
}

void TerminalKeys::check_input(short revents) {
  if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    hold_.lose();
    return;
  }
  // Readable with nothing to read: the end of the terminal's input.
  int waiting = 0;
  if ((revents & POLLIN) != 0 &&
      (ioctl(hold_.input_fd(), FIONREAD, &waiting) != 0 || waiting == 0)) {
    hold_.lose();
  }
}

void TerminalKeys::read_keys() {
  if (hold_.gone()) return;
  // The input is looked at when the terminal has told of bytes, and now and then without, since
  // a hang-up tells nothing: a look each time for nothing would cost a system call, several times
  // a frame.
  const MonoTime now = system::steady_now();
  const bool due = now - checked_ >= kCheckPeriod;
  if (due) checked_ = now;
  const bool waiting = (TerminalSignals::take_input() || due) && bytes_wait();
  if (hold_.gone()) return;
  // Curses is asked only when bytes wait or the terminal's size is not the one it knows (it then
  // has a resize to report): asked every frame for nothing, it costs more than the frame's drawing.
  const bool resized = (TerminalSignals::take_resized() || due) && follow_resize();
  const std::vector<RawKey> burst = waiting || resized ? read_burst() : std::vector<RawKey>{};
  if (hold_.take_again()) writer_.invalidate();
  if (burst.empty()) return;  // nothing read leaves the decoders as they were
  take_keys(burst);
}

bool TerminalKeys::bytes_wait() {
  ++input_looks_;
  pollfd p{hold_.input_fd(), POLLIN, 0};
  const bool waiting = poll(&p, 1, 0) > 0;
  if (waiting) check_input(p.revents);
  return waiting;
}

bool TerminalKeys::follow_resize() {
  // The size is looked at after a SIGWINCH, and now and then without one, since a program that
  // is not in the terminal's foreground (started by setsid, say) is sent none: curses, which
  // learns of a resize only from the signal, is then told of it here.
  winsize size{};
  if (ioctl(hold_.output_fd(), TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0 ||
      (size.ws_row == getmaxy(stdscr) && size.ws_col == getmaxx(stdscr))) {
    return false;
  }
  resizeterm(size.ws_row, size.ws_col);
  refresh();
  writer_.invalidate();
  return true;
}

std::vector<RawKey> TerminalKeys::read_burst() {
  // Bytes, which the decoder makes characters of: curses' own wide reading drops the key after a
  // byte the locale cannot read.
  std::vector<RawKey> burst;
  for (;;) {
    const int ch = getch();
    if (ch == ERR) break;
    const bool function_key = ch >= KEY_MIN;
    if (function_key && ch == KEY_RESIZE) {
      refresh();  // curses redraws its own idea of the screen once; ours follows
      writer_.invalidate();
      continue;
    }
    if (!function_key && ch == kCtrlZ) {
      hold_.suspend();
      continue;
    }
    burst.push_back({ch, function_key});
  }
  return burst;
}

void TerminalKeys::take_keys(const std::vector<RawKey>& burst) {
  const auto characters = characters_.characters_of(burst);
  for (const KeyEvent& key : decode_keys(replies_.keys_of(characters))) keys_.push_back(key);
  if (replies_.attributes_answered()) TerminalSignals::answer_came();
  if (!writer_.caps().synchronized_output) {
    // 1 set, 2 reset, 3 permanently set: the terminal knows the mode and draws a frame at once.
    const auto state = replies_.mode_state(kSynchronizedMode);
    if (state && *state >= 1 && *state <= 3) writer_.set_synchronized_output(true);
  }
}

std::optional<KeyEvent> TerminalKeys::next_key() {
  if (!hold_.holds()) return std::nullopt;
  if (keys_.empty()) read_keys();
  if (keys_.empty()) return std::nullopt;
  const KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

void TerminalKeys::wait_for_key(MonoTime deadline) {
  if (!keys_.empty() || !hold_.holds() || hold_.gone() || TerminalSignals::end_signal() != 0)
    return;
  const auto left = deadline - system::steady_now();
  if (left <= MonoTime::zero()) return;
  // Rounded up, so a wait shorter than a millisecond still sleeps instead of spinning.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // Out of the terminal's foreground no SIGWINCH comes to end the wait, so it ends now and then
  // for a look at the size.
  if (tcgetpgrp(hold_.output_fd()) != getpgrp()) {
    ms = std::min<long long>(
        ms, std::chrono::duration_cast<std::chrono::milliseconds>(kCheckPeriod).count());
  }
  std::array<pollfd, 2> p{pollfd{hold_.input_fd(), POLLIN, 0}, pollfd{hold_.wake_fd(), POLLIN, 0}};
  if (poll(p.data(), p.size(), static_cast<int>(std::min<long long>(ms, 60'000))) > 0) {
    check_input(p[0].revents);
  }
}

std::optional<int> TerminalKeys::end_requested() {
  if (const int sig = TerminalSignals::end_signal(); sig != 0) return 128 + sig;
  if (hold_.gone()) return 129;
  return std::nullopt;
}

}  // namespace slope::platform::terminal
