// SPDX-License-Identifier: MIT
#include "sdl/window.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "vga/font.hpp"
#include "window_keys.hpp"

namespace slope::platform::sdl {

namespace {

constexpr int kDefaultWidth = 800;  // the 720 x 540 text area inside a frame of border
constexpr int kDefaultHeight = 600;

std::string sdl_error(const char* what) {
  return std::string(what) + ": " + SDL_GetError();
}

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Why no window opened, in the player's terms.
std::string no_display_message(const std::string& sdl_reason) {
  if (const char* chosen = environment("SDL_VIDEODRIVER")) {
    return std::string("cannot open a window with SDL_VIDEODRIVER=") + chosen + ": " + sdl_reason;
  }
  std::string where;
  if (const char* x = environment("DISPLAY")) where = std::string(" at DISPLAY=") + x;
  if (const char* wayland = environment("WAYLAND_DISPLAY")) {
    where += (where.empty() ? " at WAYLAND_DISPLAY=" : " or WAYLAND_DISPLAY=");
    where += wayland;
  }
  if (where.empty()) return "cannot open a window: no display (DISPLAY is not set)";
  return "cannot open a window: no display" + where;
}

}  // namespace

SdlWindow::SdlWindow(Clock& clock) : clock_(clock) {
  // A desktop's own window system or nothing: without a display SDL would fall back to drivers
  // that show nothing (offscreen, dummy) or take over the console (KMS/DRM). SDL_VIDEODRIVER,
  // when set, still chooses. Wayland only in a Wayland session: looking for it elsewhere prints
  // complaints on the terminal.
  set_hint(SDL_HINT_VIDEODRIVER, environment("WAYLAND_DISPLAY") != nullptr ? "x11,wayland" : "x11");
  set_hint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  {
    const QuietStandardError quiet;
    video_ = std::make_unique<Subsystem>(SDL_INIT_VIDEO);
  }
  if (!video_->started()) throw WindowError(no_display_message(video_->error()));
  // On X11 the window's pixels go to the server as they are (shared memory where it can): far
  // lighter than a texture drawn through OpenGL, which on a software OpenGL costs a quarter of a
  // core and a dozen threads.
  if (std::string_view(SDL_GetCurrentVideoDriver()) == "x11") {
    set_hint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    // The largest whole multiple of the default that leaves some desktop around it.
    const int whole = std::max(
        1, std::min(usable.w * 9 / 10 / kDefaultWidth, usable.h * 9 / 10 / kDefaultHeight));
    width = whole * kDefaultWidth;
    height = whole * kDefaultHeight;
  }
  window_ = SDL_CreateWindow("Slope", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_RESIZABLE);
  if (window_ == nullptr) throw WindowError(sdl_error("cannot open a window"));
  SDL_SetWindowMinimumSize(window_, 160, 120);
  if (SDL_GetWindowSurface(window_) == nullptr) {
    const std::string error = sdl_error("cannot draw in a window");
    SDL_DestroyWindow(window_);
    throw WindowError(error);
  }
  SDL_StartTextInput();
  signals_ = std::make_unique<system::EndingSignalCatcher>();
  watch_for_signals();
}

SdlWindow::~SdlWindow() {
  if (watcher_.joinable()) {
    [[maybe_unused]] const ssize_t n = ::write(stop_watch_[1], "", 1);
    watcher_.join();
  }
  for (const int fd : stop_watch_) {
    if (fd >= 0) ::close(fd);
  }
  signals_.reset();
  SDL_StopTextInput();
  SDL_DestroyWindow(window_);
}

void SdlWindow::watch_for_signals() {
  if (pipe2(stop_watch_.data(), O_CLOEXEC) != 0) return;
  const int wake = signals_->wake_fd();
  const int stop = stop_watch_[0];
  watcher_ = std::thread([wake, stop] {
    // The signals themselves go to the game's thread; this one only passes the word on.
    sigset_t ending{};
    sigemptyset(&ending);
    for (const int sig : system::kEndingSignals) sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::array<pollfd, 2> p{pollfd{wake, POLLIN, 0}, pollfd{stop, POLLIN, 0}};
    while (poll(p.data(), p.size(), -1) < 0) {
    }
    if ((p[0].revents & POLLIN) != 0) {
      SDL_Event event{};
      event.type = SDL_USEREVENT;
      SDL_PushEvent(&event);
    }
  });
}

std::optional<std::string> SdlWindow::unseen_driver() const {
  const std::string driver = SDL_GetCurrentVideoDriver();
  if (driver == "dummy" || driver == "offscreen") return driver;
  return std::nullopt;
}

void SdlWindow::present(const ScreenImage& image) {
  pump_events();
  if (have_image_ && image.border != image_.border) window_dirty_ = true;
  image_ = image;
  have_image_ = true;
  draw();
}

void SdlWindow::give_back() {
  SDL_HideWindow(window_);
  // From here a signal waits until the recording is saved, or ends the program as it would have.
  signals_.reset();
}

void SdlWindow::show_margin(const Margin& margin) {
  const std::string title = vga::window_title(margin);
  // The title changes with what is asked too, which it does not show.
  if (title == title_) return;
  title_ = title;
  SDL_SetWindowTitle(window_, title.c_str());
}

std::optional<KeyEvent> SdlWindow::next_key() {
  pump_events();
  if (keys_.empty()) return std::nullopt;
  const KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

void SdlWindow::wait_for_key(MonoTime deadline) {
  for (;;) {
    pump_events();
    if (!keys_.empty() || closing_ || end_requested()) return;
    draw();  // the blink phase may have changed while we slept
    const MonoTime now = clock_.now();
    if (now >= deadline) return;
    MonoTime wake = deadline;
    if (have_image_ && vga::TextAreaPainter::blinks(image_)) {
      wake = std::min(wake, vga::next_blink_change(now));
    }
    // Rounded up, so that a wait never ends early and turns into a poll.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    const int timeout_ms = static_cast<int>(std::clamp<long long>(wait, 1, 60'000));
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout_ms) == 1) handle_event(event);
  }
}

void SdlWindow::pump_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) handle_event(event);
}

std::optional<int> SdlWindow::end_requested() {
  // Closing the window ends the run as Q at game over does.
  if (closing_) return 0;
  if (signals_) {
    if (const auto sig = signals_->caught()) return 128 + *sig;
  }
  return std::nullopt;
}

void SdlWindow::handle_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closing_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          closing_ = true;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          window_dirty_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      painter_.invalidate();
      window_dirty_ = true;
      break;
    case SDL_KEYDOWN: {
      const vga::KeyPress press = vga::translate_key_press(key_named(event.key.keysym.sym),
                                                           modifiers_of(event.key.keysym.mod));
      swallow_text_ = press.action != vga::KeyPressAction::kNone;
      if (press.action == vga::KeyPressAction::kKey) keys_.push_back(press.key);
      if (press.action == vga::KeyPressAction::kToggleFullScreen && event.key.repeat == 0) {
        toggle_full_screen();
      }
      break;
    }
    case SDL_TEXTINPUT:
      // Alt+letter has been delivered as its scan code; the letter's text is not typed too.
      if (swallow_text_) {
        swallow_text_ = false;
        break;
      }
      for (const KeyEvent& key : vga::translate_text(event.text.text)) keys_.push_back(key);
      break;
    default:
      break;
  }
}

vga::AreaScaler::Rows SdlWindow::draw_rows(SDL_Surface* surface, int first, int last) {
  const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                      surface->format->format == SDL_PIXELFORMAT_ARGB8888;
  if (direct) {
    auto* top_left = static_cast<std::uint8_t*>(surface->pixels) +
                     static_cast<std::ptrdiff_t>(area_.y) * surface->pitch +
                     static_cast<std::ptrdiff_t>(area_.x) * 4;
    return scaler_->scale(painter_.pixels(), first, last,
                          reinterpret_cast<std::uint32_t*>(top_left), surface->pitch / 4);
  }
  staging_.resize(static_cast<std::size_t>(area_.width) * static_cast<std::size_t>(area_.height));
  const vga::AreaScaler::Rows rows =
      scaler_->scale(painter_.pixels(), first, last, staging_.data(), area_.width);
  const int bytes = surface->format->BytesPerPixel;
  SDL_ConvertPixels(
      area_.width, rows.last - rows.first, SDL_PIXELFORMAT_ARGB8888,
      &staging_[static_cast<std::size_t>(rows.first) * static_cast<std::size_t>(area_.width)],
      area_.width * 4, surface->format->format,
      static_cast<std::uint8_t*>(surface->pixels) +
          static_cast<std::ptrdiff_t>(area_.y + rows.first) * surface->pitch +
          static_cast<std::ptrdiff_t>(area_.x) * bytes,
      surface->pitch);
  return rows;
}

bool SdlWindow::draw() {
  if (!have_image_) return false;
  vga::BlinkPhase phase{};
  if (vga::TextAreaPainter::blinks(image_)) phase = vga::blink_phase_at(clock_.now());
  const bool changed = painter_.paint(image_, phase);
  if (!changed && !window_dirty_) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return false;
  if (surface != surface_) {
    surface_ = surface;
    window_dirty_ = true;
  }
  const vga::Rect area = vga::text_area_in_window(
      surface->w, surface->h, full_screen() ? vga::AreaFit::fill : vga::AreaFit::whole_multiples);
  if (area != area_ || !scaler_) {
    area_ = area;
    scaler_ = std::make_unique<vga::AreaScaler>(area.width, area.height);
    window_dirty_ = true;
  }
  const bool locked = SDL_MUSTLOCK(surface);
  if (locked && SDL_LockSurface(surface) != 0) return false;
  std::vector<SDL_Rect> rects;
  if (window_dirty_) {
    const std::uint32_t border = kVgaPalette[image_.border & 0x0F];
    SDL_FillRect(surface, nullptr,
                 SDL_MapRGB(surface->format, static_cast<Uint8>(border >> 16),
                            static_cast<Uint8>(border >> 8), static_cast<Uint8>(border)));
    if (area_.width > 0 && area_.height > 0) draw_rows(surface, 0, vga::kTextAreaHeight);
  } else if (area_.width > 0 && area_.height > 0) {
    // Each run of changed cell rows, scaled and sent as one strip of the window.
    const auto& changed_rows = painter_.changed_rows();
    for (int row = 0; row < kRows;) {
      if (!changed_rows[static_cast<std::size_t>(row)]) {
        ++row;
        continue;
      }
      int end = row;
      while (end < kRows && changed_rows[static_cast<std::size_t>(end)]) ++end;
      const vga::AreaScaler::Rows rows =
          draw_rows(surface, row * vga::kCellHeight, end * vga::kCellHeight);
      rects.push_back(SDL_Rect{area_.x, area_.y + rows.first, area_.width, rows.last - rows.first});
      row = end;
    }
  }
  if (locked) SDL_UnlockSurface(surface);
  if (window_dirty_) {
    SDL_UpdateWindowSurface(window_);
  } else if (!rects.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  }
  window_dirty_ = false;
  ++presentations_;
  return true;
}

void SdlWindow::set_size(int width, int height) {
  SDL_SetWindowSize(window_, width, height);
  window_dirty_ = true;
}

void SdlWindow::toggle_full_screen() {
  window_dirty_ = true;
  if (own_full_screen_) {
    const vga::Rect was = *own_full_screen_;
    own_full_screen_.reset();
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, was.width, was.height);
    SDL_SetWindowPosition(window_, was.x, was.y);
    return;
  }
  if (full_screen()) {
    SDL_SetWindowFullscreen(window_, 0);
    return;
  }
  // Full screen is a request to the window manager. With none (no frame round the window, on
  // X11) nothing would take it, and SDL would lay the picture out for a size the window never
  // got: the window is moved over the whole display here instead, which the server does at once.
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  const bool framed = SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 &&
                      (top | left | bottom | right) != 0;
  SDL_Rect display{};
  const int index = SDL_GetWindowDisplayIndex(window_);
  if (!framed && std::string_view(SDL_GetCurrentVideoDriver()) == "x11" &&
      SDL_GetDisplayBounds(index < 0 ? 0 : index, &display) == 0) {
    vga::Rect was{};
    SDL_GetWindowPosition(window_, &was.x, &was.y);
    SDL_GetWindowSize(window_, &was.width, &was.height);
    own_full_screen_ = was;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
    return;
  }
  SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool SdlWindow::full_screen() const {
  return own_full_screen_.has_value() ||
         (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

WindowPixels SdlWindow::read_pixels() {
  // Nothing is drawn first: a redraw here would hide what the last present() left undrawn.
  WindowPixels out;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return out;
  out.width = surface->w;
  out.height = surface->h;
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  SDL_ConvertPixels(out.width, out.height, surface->format->format, surface->pixels, surface->pitch,
                    SDL_PIXELFORMAT_ARGB8888, out.pixels.data(),
                    out.width * static_cast<int>(sizeof(std::uint32_t)));
  return out;
}

}  // namespace slope::platform::sdl
