// SPDX-License-Identifier: MIT
// The terminal's output and the frame clock through a pseudo-terminal of 80 x 25.
//
// Bytes: a recorded game that reaches ten trees is played on the headless machine and every
// screen it showed is sent through the terminal display. Each frame's bytes and write calls are
// set against a lower bound worked out from the cells that changed: for each run of changed cells
// the cheapest cursor move to it, a colour sequence only where the colour changes, and each
// glyph's UTF-8 bytes.
//
// Pacing: 1,000 frames through the services on the real clock, drawing into the terminal; the
// frame period's jitter (p50, p99, max) and the drift of the last frame from its schedule.
//
// Usage: bench_terminal [DEMO] [--fps N] [--frames N]

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "colours.hpp"
#include "demo_io.hpp"
#include "demo_tap.hpp"
#include "game.hpp"
#include "headless/headless_machine.hpp"
#include "services.hpp"
#include "system/no_joystick.hpp"
#include "system/silent_tones.hpp"
#include "system/system_clock.hpp"
#include "terminal/glyphs.hpp"
#include "terminal/terminal_screen.hpp"

namespace {

using namespace slope;
using namespace slope::platform;

// Reads everything the program sends to the pseudo-terminal, so that it never blocks.
class PtyDrain {
 public:
  explicit PtyDrain(int master) : master_(master), thread_([this] { run(); }) {}
  ~PtyDrain() {
    stop_ = true;
    thread_.join();
  }
  PtyDrain(const PtyDrain&) = delete;
  PtyDrain& operator=(const PtyDrain&) = delete;

 private:
  void run() {
    char buffer[65536];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0 && read(master_, buffer, sizeof buffer) <= 0) break;
    }
  }
  int master_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Pty {
  int master = -1;
  int slave = -1;
  Pty() {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      std::perror("openpty");
      std::exit(1);
    }
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  // Answers the display's start-up query ahead: synchronized output known (or not).
  void answer_query(bool synchronized) const {
    const std::string reply =
        std::string(synchronized ? "\x1b[?2026;2$y" : "\x1b[?2026;0$y") + "\x1b[?62;22c";
    if (write(master, reply.data(), reply.size()) < 0) std::perror("write");
  }
};

// The terminal's colours as the bound leaves them from one frame to the next.
struct BoundPen {
  int fg = -1;
  int bg = -1;
  bool blink = false;
  bool known = false;
};

// The cheapest bytes that could bring the terminal from `before` to `after`, xterm-256color.
std::size_t lower_bound_bytes(const ScreenImage& before, const ScreenImage& after,
                              BoundPen& carried) {
  static const auto kXterm = [] {
    std::array<int, 16> numbers{};
    for (int vga = 0; vga < 16; ++vga) {
      numbers[vga] = terminal::nearest_xterm_256(platform::kVgaPalette[vga]);
    }
    return numbers;
  }();
  const auto digits = [](int n) { return std::to_string(n).size(); };
  std::size_t bytes = 0;
  int pen_fg = carried.fg;
  int pen_bg = carried.bg;
  bool pen_blink = carried.blink;
  bool pen_known = carried.known;
  int at_row = -1;
  int at_column = -1;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      if (before.at(r, c) == after.at(r, c)) continue;
      const Cell& cell = after.at(r, c);
      const auto pen_of = [&](const Cell& k) {
        return std::array<int, 3>{kXterm[k.attribute & 15], kXterm[(k.attribute >> 4) & 7],
                                  (k.attribute & 0x80) != 0 ? 1 : 0};
      };
      if (r != at_row || c != at_column) {
        std::size_t move = 4 + digits(r) + digits(c);  // ESC [ r ; c H
        if (r == at_row && c > at_column) {
          move = std::min(move, 3 + digits(c - at_column));  // ESC [ n C
          // Or the cells in between written again, where they are in the current colours.
          std::size_t again = 0;
          bool same = pen_known;
          for (int k = at_column; k < c && same; ++k) {
            same = pen_of(after.at(r, k)) == std::array<int, 3>{pen_fg, pen_bg, pen_blink ? 1 : 0};
            again += terminal::utf8_glyph(after.at(r, k).character).size();
          }
          if (same) move = std::min(move, again);
        }
        bytes += move;
      }
      const auto pen = pen_of(cell);
      const int fg = pen[0];
      const int bg = pen[1];
      const bool blink = pen[2] != 0;
      if (!pen_known || fg != pen_fg || bg != pen_bg || blink != pen_blink) {
        std::size_t sgr = 3;  // ESC [ ... m
        int parts = 0;
        if (pen_known && pen_blink && !blink) sgr += 1, ++parts;  // 0, then all again
        const bool all = !pen_known || (pen_blink && !blink);
        if (all || fg != pen_fg) sgr += 5 + digits(fg), ++parts;
        if (all || bg != pen_bg) sgr += 5 + digits(bg), ++parts;
        if (blink && (all || !pen_blink)) sgr += 1, ++parts;
        bytes += sgr + (parts - 1);
        pen_fg = fg, pen_bg = bg, pen_blink = blink, pen_known = true;
      }
      bytes += terminal::utf8_glyph(cell.character).size();
      at_row = r;
      at_column = c + 1;
    }
  }
  carried = {pen_fg, pen_bg, pen_blink, pen_known};
  return bytes;
}

int changed_cells(const ScreenImage& a, const ScreenImage& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.cells.size(); ++i) n += a.cells[i] == b.cells[i] ? 0 : 1;
  return n;
}

// Trees on the slope: a trunk with its first row of branches under it.
int trees_on(const ScreenImage& image) {
  int trees = 0;
  for (int r = 1; r < kRows - 2; ++r) {
    for (int c = 2; c <= 28; ++c) {
      if (image.at(r, c).character == 0xBA && image.at(r + 1, c).character == 0xBA &&
          image.at(r + 1, c - 1).character == '/' &&
          (r == 1 || image.at(r - 1, c).character != 0xBA)) {
        ++trees;
      }
    }
  }
  return trees;
}

std::vector<ScreenImage> record_frames(const std::string& demo_path) {
  const auto demo = load_demo(demo_path);
  if (!demo) {
    std::fprintf(stderr, "bench_terminal: %s\n", demo.error().c_str());
    std::exit(1);
  }
  std::vector<ScreenImage> frames;
  headless::HeadlessMachine machine;
  machine.on_present([&](const ScreenImage& image) {
    if (frames.empty() || !(frames.back() == image)) frames.push_back(image);
  });
  Services services(machine.devices(), {});
  DemoPlayer player(demo->runs, demo_path);
  services.set_input_tap(&player);
  try {
    game::run(services);
  } catch (const ProgramExit&) {
  }
  return frames;
}

struct Sample {
  int trees = 0;
  int changed = 0;
  std::uint64_t bytes = 0;
  std::uint64_t writes = 0;
  std::size_t bound = 0;
};

void report(const char* what, const std::vector<Sample>& samples) {
  if (samples.empty()) {
    std::printf("  %-34s none\n", what);
    return;
  }
  double bytes = 0, bound = 0, writes = 0, changed = 0;
  for (const auto& s : samples) {
    bytes += static_cast<double>(s.bytes);
    bound += static_cast<double>(s.bound);
    writes += static_cast<double>(s.writes);
    changed += s.changed;
  }
  const double n = static_cast<double>(samples.size());
  std::printf(
      "  %-34s %5zu frames: %6.1f cells, %7.1f bytes, bound %7.1f, ratio %.3f, %.2f writes\n", what,
      samples.size(), changed / n, bytes / n, bound / n, bound > 0 ? bytes / bound : 0.0,
      writes / n);
}

void measure_bytes(const std::vector<ScreenImage>& frames, bool synchronized) {
  Pty pty;
  pty.answer_query(synchronized);
  PtyDrain drain(pty.master);
  terminal::TerminalScreen screen(pty.slave, pty.slave);
  std::vector<Sample> one, ten, all;
  ScreenImage shown = frames.front();
  BoundPen pen;
  screen.present(shown);
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const auto before = screen.counts();
    screen.present(frames[i]);
    const auto after = screen.counts();
    Sample s{trees_on(frames[i]), changed_cells(shown, frames[i]), after.bytes - before.bytes,
             after.writes - before.writes, lower_bound_bytes(shown, frames[i], pen)};
    shown = frames[i];
    if (s.changed > 200) continue;  // a whole new screen: a game's set-up, not a frame of play
    all.push_back(s);
    if (s.trees == 1) one.push_back(s);
    if (s.trees >= 10) ten.push_back(s);
  }
  screen.give_back();
  std::printf("Bytes per frame, synchronized output %s (the bound leaves out its 16 bytes):\n",
              synchronized ? "on" : "off");
  report("quiet frames (one tree)", one);
  report("frames with ten trees", ten);
  report("every frame of play", all);
}

// A display that notes when each frame is shown, then shows it.
class TimedDisplay final : public Display {
 public:
  explicit TimedDisplay(Display& inner) : inner_(inner) {}
  void present(const ScreenImage& image) override {
    times_.push_back(std::chrono::steady_clock::now());
    inner_.present(image);
  }
  void give_back() override { inner_.give_back(); }
  const std::vector<std::chrono::steady_clock::time_point>& times() const { return times_; }

 private:
  Display& inner_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

void measure_pacing(int fps, int frame_count) {
  Pty pty;
  pty.answer_query(true);
  PtyDrain drain(pty.master);
  terminal::TerminalScreen screen(pty.slave, pty.slave);
  TimedDisplay timed(screen);
  system::SystemClock clock;
  system::NoJoystick joystick;
  system::SilentToneOutput tones;
  const Devices devices{timed, screen, joystick, tones, clock};
  {
    Services services(devices, {.frames_per_second = fps});
    services.set_up_text_screen();
    services.set_colour(7, 0, 7);
    services.clear_screen();
    for (int frame = 0; frame <= frame_count; ++frame) {
      // Ten "trees" stepping down the slope and the frame number as a clock.
      for (int t = 0; t < 10; ++t) {
        const int row = 1 + (frame + t * 2) % 20;
        services.set_colour(2, 0);
        services.move_cursor(row == 1 ? 21 : row - 1, 2 + t * 2);
        services.write_text(" ", false);
        services.move_cursor(row, 2 + t * 2);
        services.write_text("\xBA", false);
      }
      services.set_colour(0, 7);
      services.move_cursor(4, 31);
      services.write_number(frame, false);
      services.finish_frame();
    }
  }
  screen.give_back();
  const auto& t = timed.times();
  const double period_ms = 1000.0 / fps;
  std::vector<double> jitter;
  for (std::size_t i = 2; i < t.size(); ++i) {  // from the first paced frame on
    const double ms = std::chrono::duration<double, std::milli>(t[i] - t[i - 1]).count();
    jitter.push_back(std::abs(ms - period_ms));
  }
  std::sort(jitter.begin(), jitter.end());
  const auto at = [&](double q) {
    return jitter[static_cast<std::size_t>(q * static_cast<double>(jitter.size() - 1))];
  };
  const double span_ms = std::chrono::duration<double, std::milli>(t.back() - t[1]).count();
  const double drift_ms = span_ms - period_ms * static_cast<double>(t.size() - 2);
  std::printf("Frame period at %d frames a second (%.3f ms), %zu periods:\n", fps, period_ms,
              jitter.size());
  std::printf("  jitter p50 %.3f ms, p99 %.3f ms, max %.3f ms; drift after %zu frames %+.3f ms\n",
              at(0.5), at(0.99), jitter.back(), t.size() - 2, drift_ms);
}

}  // namespace

int main(int argc, char** argv) {
  std::string demo = std::string(SLOPE_DEMOS_DIR) + "/ten_trees_10000_frames.demo";
  int fps = 60;
  int frames = 1000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--fps" && i + 1 < argc) {
      fps = std::atoi(argv[++i]);
    } else if (a == "--frames" && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else {
      demo = a;
    }
  }
  setenv("TERM", "xterm-256color", 1);
  std::setlocale(LC_ALL, "C.UTF-8");
  const auto recorded = record_frames(demo);
  std::printf("%zu distinct screens from %s\n", recorded.size(), demo.c_str());
  measure_bytes(recorded, false);
  measure_bytes(recorded, true);
  measure_pacing(fps, frames);
}
