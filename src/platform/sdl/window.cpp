#include "window.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "sdl_signals.hpp"
#include "window_keys.hpp"

namespace slope::platform::sdl {

namespace {

constexpr int kDefaultWidth = 800;  // the 720 x 540 text area inside a frame of border
constexpr int kDefaultHeight = 600;

std::string sdl_error(const char* what) {
  return std::string(what) + ": " + SDL_GetError();
}

}  // namespace

SdlWindow::SdlWindow(Clock& clock) : clock_(clock) {
  // The speed of play comes from the game's frame clock alone, never from the display's refresh.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  leave_signals_to_the_program();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw WindowError(sdl_error("cannot open a window"));
  video_started_ = true;
  try {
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
    window_ = SDL_CreateWindow("Slope", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) throw WindowError(sdl_error("cannot open a window"));
    SDL_SetWindowMinimumSize(window_, 160, 120);
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) throw WindowError(sdl_error("cannot draw in a window"));
    frame_texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                          kTextAreaWidth, kTextAreaHeight);
    if (frame_texture_ == nullptr) throw WindowError(sdl_error("cannot draw in a window"));
    SDL_SetTextureScaleMode(frame_texture_, SDL_ScaleModeNearest);
    SDL_StartTextInput();
  } catch (...) {
    if (frame_texture_ != nullptr) SDL_DestroyTexture(frame_texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw;
  }
}

SdlWindow::~SdlWindow() {
  SDL_StopTextInput();
  if (scaled_texture_ != nullptr) SDL_DestroyTexture(scaled_texture_);
  SDL_DestroyTexture(frame_texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::present(const ScreenImage& image) {
  pump_events();
  if (have_image_ && image.border != image_.border) window_dirty_ = true;
  image_ = image;
  have_image_ = true;
  draw();
}

void SdlWindow::restore() {
  SDL_HideWindow(window_);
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
    if (!keys_.empty()) return;
    draw();  // the blink phase may have changed while we slept
    const MonoTime now = clock_.now();
    if (now >= deadline) return;
    MonoTime wake = deadline;
    if (have_image_ && TextAreaPainter::blinks(image_)) {
      wake = std::min(wake, next_blink_change(now));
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
      const KeyPress press = translate_key_press(event.key.keysym.sym, event.key.keysym.mod);
      swallow_text_ = press.action != KeyPressAction::kNone;
      if (press.action == KeyPressAction::kKey) keys_.push_back(press.key);
      if (press.action == KeyPressAction::kToggleFullScreen && event.key.repeat == 0) {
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
      for (const KeyEvent& key : translate_text(event.text.text)) keys_.push_back(key);
      break;
    default:
      break;
  }
}

bool SdlWindow::draw() {
  if (!have_image_) return false;
  BlinkPhase phase{};
  if (TextAreaPainter::blinks(image_)) phase = blink_phase_at(clock_.now());
  const bool changed = painter_.paint(image_, phase);
  if (!changed && !window_dirty_) return false;
  if (changed) {
    SDL_UpdateTexture(frame_texture_, nullptr, painter_.pixels().data(),
                      kTextAreaWidth * static_cast<int>(sizeof(std::uint32_t)));
  }
  show_frame();
  SDL_RenderPresent(renderer_);
  window_dirty_ = false;
  ++presentations_;
  return true;
}

void SdlWindow::create_scaled_texture(int width, int height) {
  if (scaled_texture_ != nullptr && scaled_width_ == width && scaled_height_ == height) return;
  if (scaled_texture_ != nullptr) SDL_DestroyTexture(scaled_texture_);
  scaled_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      width, height);
  scaled_width_ = width;
  scaled_height_ = height;
  if (scaled_texture_ != nullptr) SDL_SetTextureScaleMode(scaled_texture_, SDL_ScaleModeLinear);
}

void SdlWindow::show_frame() {
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Rect area = text_area_in_window(width, height);
  const std::uint32_t border = kVgaPalette[image_.border & 0x0F];
  SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(border >> 16),
                         static_cast<Uint8>(border >> 8), static_cast<Uint8>(border), 0xFF);
  SDL_RenderClear(renderer_);
  if (area.width == 0 || area.height == 0) return;
  const SDL_Rect target{area.x, area.y, area.width, area.height};
  // Sharp scaling: each text pixel first becomes a whole block of pixels, and only the last,
  // smaller step to the 4:3 area blends, so no row or column comes out thicker than another.
  const int across = (area.width + kTextAreaWidth - 1) / kTextAreaWidth;
  const int down = (area.height + kTextAreaHeight - 1) / kTextAreaHeight;
  if (SDL_RenderTargetSupported(renderer_) == SDL_TRUE) {
    create_scaled_texture(across * kTextAreaWidth, down * kTextAreaHeight);
  }
  if (scaled_texture_ != nullptr && SDL_SetRenderTarget(renderer_, scaled_texture_) == 0) {
    SDL_RenderCopy(renderer_, frame_texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, scaled_texture_, nullptr, &target);
  } else {
    SDL_RenderCopy(renderer_, frame_texture_, nullptr, &target);
  }
}

void SdlWindow::set_size(int width, int height) {
  SDL_SetWindowSize(window_, width, height);
  window_dirty_ = true;
}

void SdlWindow::toggle_full_screen() {
  SDL_SetWindowFullscreen(window_, full_screen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  window_dirty_ = true;
}

bool SdlWindow::full_screen() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

WindowPixels SdlWindow::read_pixels() {
  pump_events();
  WindowPixels out;
  SDL_GetRendererOutputSize(renderer_, &out.width, &out.height);
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  if (have_image_)
    painter_.paint(image_,
                   TextAreaPainter::blinks(image_) ? blink_phase_at(clock_.now()) : BlinkPhase{});
  SDL_UpdateTexture(frame_texture_, nullptr, painter_.pixels().data(),
                    kTextAreaWidth * static_cast<int>(sizeof(std::uint32_t)));
  show_frame();
  SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, out.pixels.data(),
                       out.width * static_cast<int>(sizeof(std::uint32_t)));
  SDL_RenderPresent(renderer_);
  return out;
}

}  // namespace slope::platform::sdl
