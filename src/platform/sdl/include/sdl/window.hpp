// SPDX-License-Identifier: MIT
#pragma once
// The game in a window of its own: the 80 x 25 text screen drawn as a VGA draws it, and the
// window's keyboard as a PC keyboard.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devices.hpp"
#include "sdl/sdl_subsystem.hpp"
#include "system/ending_signals.hpp"
#include "system/sdl_module.hpp"
#include "vga/text_area.hpp"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace slope::platform::sdl {

// No window could be opened (no display, or the video driver failed).
class WindowError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The window's pixels as they were last drawn, 0xAARRGGBB, row by row.
struct WindowPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

class SdlWindow final : public system::WindowDevices {
 public:
  // Opens the window, sized to suit the desktop. `clock` tells the time the keyboard's deadlines
  // are given in. Throws WindowError when no window can be opened: only a real desktop (X11 or
  // Wayland) will do, unless SDL_VIDEODRIVER names another driver. From here to give_back(),
  // SIGTERM, SIGHUP and SIGINT ask the run to end, as closing the window does.
  explicit SdlWindow(Clock& clock);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Display: draws and shows what changed in `image`; nothing when it looks the same.
  void present(const ScreenImage& image) override;
  // Hides the window; it is closed when this object goes.
  void give_back() override;
  // In the window's title: the hint, the notice or the legend, and the best score.
  void show_margin(const Margin& margin) override;

  // Keyboard.
  std::optional<KeyEvent> next_key() override;
  // Sleeps in SDL's event wait, waking only to blink the cursor or blinking characters when the
  // screen has them.
  void wait_for_key(MonoTime deadline) override;
  // 0 once the player has closed the window; 128 + the signal once an ending signal came.
  std::optional<int> end_requested() override;

  // The video driver, when it is one that draws nowhere (SDL_VIDEODRIVER=dummy or offscreen).
  std::optional<std::string> unseen_driver() const override;

  // Window size in pixels, and full screen. For the keys and for tests.
  void set_size(int width, int height);
  void toggle_full_screen();
  bool full_screen() const;
  // The window's pixels as the last present() or wait left them, read back as they are (tests).
  WindowPixels read_pixels();
  // How many times the window has been drawn and shown, whole or in part.
  int presentations() const { return presentations_; }

 private:
  void handle_event(const SDL_Event& event);
  // Wakes SDL's event wait when an ending signal comes, which only an event can do.
  void watch_for_signals();
  void pump_events();
  // Draws what changed since the last draw (everything after a resize or an expose) and shows
  // it; returns whether it drew.
  bool draw();
  // Scales text rows [first, last) into the window surface; returns the window rows written.
  vga::AreaScaler::Rows draw_rows(SDL_Surface* surface, int first, int last);

  Clock& clock_;
  std::unique_ptr<Subsystem> video_;
  SDL_Window* window_ = nullptr;
  // The window's own pixels, not drawn through a renderer: only the rows that changed are
  // scaled and sent, and no OpenGL library (nor its threads) is loaded.
  SDL_Surface* surface_ = nullptr;  // SDL's, valid until the next resize
  vga::Rect area_{};
  std::unique_ptr<vga::AreaScaler> scaler_;
  std::vector<std::uint32_t> staging_;  // the area, for a surface not in 0xXXRRGGBB

  vga::TextAreaPainter painter_;
  ScreenImage image_{};
  bool have_image_ = false;
  bool window_dirty_ = true;  // resized or exposed: the whole window needs drawing
  int presentations_ = 0;

  std::deque<KeyEvent> keys_;
  bool swallow_text_ = false;  // the next text event belongs to a key already delivered
  bool closing_ = false;
  std::string title_;
  // Full screen laid out by hand, where no window manager takes the request: the window's place
  // and size before it.
  std::optional<vga::Rect> own_full_screen_;

  std::unique_ptr<system::EndingSignalCatcher> signals_;  // until give_back()
  std::array<int, 2> stop_watch_{-1, -1};                 // a pipe that ends the watcher
  std::thread watcher_;
};

}  // namespace slope::platform::sdl
