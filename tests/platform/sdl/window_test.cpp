// SPDX-License-Identifier: MIT
// The window under SDL's offscreen video driver and software renderer: what it draws, read back
// pixel by pixel, and how it takes keys and the close button.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "headless/headless_machine.hpp"
#include "sdl/window.hpp"
#include "services.hpp"
#include "vga/font.hpp"

namespace slope::platform::sdl {
namespace {

class SteadyClock final : public Clock {
 public:
  std::int32_t time_of_day_cs() override { return 0; }
  MonoTime now() override { return std::chrono::steady_clock::now().time_since_epoch(); }
  void sleep_until(MonoTime deadline) override {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline)));
  }
};

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    // The window's own framebuffer, not one drawn through OpenGL: no GL library is loaded.
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  }
  void SetUp() override { window_ = std::make_unique<SdlWindow>(clock_); }

  // The window at `width` x `height` showing `image`, read back pixel by pixel.
  WindowPixels shown_at(int width, int height, const ScreenImage& image) {
    window_->set_size(width, height);
    window_->present(image);
    WindowPixels shot = window_->read_pixels();
    EXPECT_EQ(shot.width, width);
    EXPECT_EQ(shot.height, height);
    return shot;
  }

  SteadyClock clock_;
  std::unique_ptr<SdlWindow> window_;
};

// The first game's screen as the game draws it: border 7, the panel black on light grey.
ScreenImage first_game_panel() {
  headless::HeadlessMachine machine;
  Services services(machine.devices(), {});
  services.set_up_text_screen();
  services.set_colour(7, 0, 7);
  services.clear_screen();
  services.set_colour(0, 7);
  const auto row = [&](int r, std::string text) {
    text.resize(51, ' ');
    services.move_cursor(r, 30);
    services.write_text(text, false);
  };
  row(1, "\xB3SCORE       _____");
  row(3, "\xB3 TIME     /       \\      /     \\     /     \\");
  row(15, "\xB3           \xDC\xDB\xDB\xDB\xDC");
  row(18, "\xB3        \xC4\xC4\xC4\xB3\xC0\xC4\xD9\xB3\xC4\xC4\xC4");
  return services.screen_image();
}

std::uint32_t rgb(int colour) {
  return 0xFF000000 | kVgaPalette[static_cast<std::size_t>(colour)];
}

int distance(std::uint32_t a, std::uint32_t b) {
  int sum = 0;
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    sum += d < 0 ? -d : d;
  }
  return sum;
}

// The window pixel nearest the centre of text-area pixel (x, y): with the 4:3 scaling a text
// pixel covers 1.35 window rows per multiple, so its centre shows its own colour.
std::uint32_t text_pixel(const WindowPixels& shot, int x, int y) {
  const vga::Rect area = vga::text_area_in_window(shot.width, shot.height);
  const int wx = area.x + static_cast<int>((x + 0.5) * area.width / vga::kTextAreaWidth);
  const int wy = area.y + static_cast<int>((y + 0.5) * area.height / vga::kTextAreaHeight);
  return shot.at(wx, wy);
}

// Each pixel of the cell, in the window, is nearer the foreground where the font is lit and
// nearer the background where it is not.
void expect_cell(const WindowPixels& shot, int row, int column, std::uint8_t code, int fg, int bg) {
  for (int y = 0; y < vga::kCellHeight; ++y) {
    for (int x = 0; x < vga::kCellWidth; ++x) {
      const std::uint32_t seen =
          text_pixel(shot, (column - 1) * vga::kCellWidth + x, (row - 1) * vga::kCellHeight + y);
      const bool near_fg = distance(seen, rgb(fg)) < distance(seen, rgb(bg));
      ASSERT_EQ(near_fg, vga::cell_pixel_lit(vga::cp437_glyph(code), code, x, y))
          << "cell " << row << "," << column << " (code " << int{code} << ") pixel " << x << ","
          << y << " is " << std::hex << seen << " in a " << std::dec << shot.width << " x "
          << shot.height << " window";
    }
  }
}

TEST_F(WindowTest, DrawsTheFirstGamesPanelGlyphByGlyphInsideTheBorder) {
  const ScreenImage image = first_game_panel();
  ASSERT_EQ(image.border, 7);
  for (const auto& [width, height] : {std::pair{800, 600}, std::pair{1600, 1200}}) {
    const WindowPixels shot = shown_at(width, height, image);
    ASSERT_EQ(shot.width, width);
    const vga::Rect area = vga::text_area_in_window(width, height);
    // The light grey border around the text area, on every side.
    EXPECT_EQ(shot.at(0, 0), rgb(7));
    EXPECT_EQ(shot.at(width - 1, height - 1), rgb(7));
    EXPECT_EQ(shot.at(area.x - 1, height / 2), rgb(7));
    EXPECT_EQ(shot.at(area.x + area.width, height / 2), rgb(7));
    EXPECT_EQ(shot.at(width / 2, area.y - 1), rgb(7));
    EXPECT_EQ(shot.at(width / 2, area.y + area.height), rgb(7));
    // The slope is black; the panel is black on light grey.
    EXPECT_EQ(text_pixel(shot, 100, 100), rgb(0));
    expect_cell(shot, 1, 30, 0xB3, 0, 7);  // │
    expect_cell(shot, 1, 31, 'S', 0, 7);
    expect_cell(shot, 1, 35, 'E', 0, 7);
    expect_cell(shot, 3, 41, '/', 0, 7);
    expect_cell(shot, 15, 42, 0xDC, 0, 7);  // ▄
    expect_cell(shot, 15, 43, 0xDB, 0, 7);  // █
    expect_cell(shot, 18, 39, 0xC4, 0, 7);  // ─
    expect_cell(shot, 18, 43, 0xC0, 0, 7);  // └
    expect_cell(shot, 18, 45, 0xD9, 0, 7);  // ┘
    expect_cell(shot, 5, 5, ' ', 7, 0);
    // The 9th column: ─ runs on into it, │ leaves it light grey.
    EXPECT_EQ(text_pixel(shot, 38 * vga::kCellWidth + 8, 17 * vga::kCellHeight + 7), rgb(0));
    EXPECT_EQ(text_pixel(shot, 29 * vga::kCellWidth + 8, 7), rgb(7));
  }
}

TEST_F(WindowTest, BorderColourFillsWhatTheTextAreaLeavesAtEverySize) {
  ScreenImage image;
  for (auto& cell : image.cells) cell = Cell{' ', 0x10};  // blank on blue
  image.border = 4;                                       // red
  for (const auto& size : {std::pair{800, 600}, std::pair{720, 540}, std::pair{1000, 700},
                           std::pair{640, 480}, std::pair{1920, 1080}, std::pair{500, 600}}) {
    // Plain names, not a structured binding: the lambda below captures them.
    const int width = size.first;
    const int height = size.second;
    const WindowPixels shot = shown_at(width, height, image);
    ASSERT_EQ(shot.width, width);
    const vga::Rect area = vga::text_area_in_window(width, height);
    const int mid_x = area.x + area.width / 2;
    const int mid_y = area.y + area.height / 2;
    const auto expect_edge = [&](int inside_x, int inside_y, int outside_x, int outside_y) {
      EXPECT_EQ(shot.at(inside_x, inside_y), rgb(1)) << width << " x " << height;
      if (outside_x >= 0 && outside_x < width && outside_y >= 0 && outside_y < height) {
        EXPECT_EQ(shot.at(outside_x, outside_y), rgb(4)) << width << " x " << height;
      }
    };
    expect_edge(area.x, mid_y, area.x - 1, mid_y);
    expect_edge(area.x + area.width - 1, mid_y, area.x + area.width, mid_y);
    expect_edge(mid_x, area.y, mid_x, area.y - 1);
    expect_edge(mid_x, area.y + area.height - 1, mid_x, area.y + area.height);
  }
}

// Alternate white and black text rows, scaled to the 4:3 area: every window row is exactly white,
// exactly black, or the one mixed row where a text row meets the next; and what a later frame
// changes in one cell row shows, the rest staying as it was.
TEST_F(WindowTest, ScalingKeepsExactColoursWithAtMostOneMixedRowBetweenTextRows) {
  ScreenImage image;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      image.at(row, column) = {0xDF, 0x0F};  // ▀: white over black in each cell
    }
  }
  image.border = 1;
  for (const auto& [width, height] :
       {std::pair{800, 600}, std::pair{1000, 700}, std::pair{1440, 1080}, std::pair{640, 480}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const WindowPixels shot = shown_at(width, height, image);
    const vga::Rect area = vga::text_area_in_window(width, height);
    int mixed_in_a_row = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
      const std::uint32_t colour = shot.at(area.x + area.width / 2, y);
      const bool exact = colour == rgb(15) || colour == rgb(0);
      mixed_in_a_row = exact ? 0 : mixed_in_a_row + 1;
      // A shrunk area may mix more than two text rows into one; a grown one never.
      ASSERT_LE(mixed_in_a_row, 1) << "window row " << y;
      // Every pixel of a window row is the same across (the glyph's 8 columns and the 9th).
      if (area.width >= vga::kTextAreaWidth && exact) {
        for (int x = area.x; x < area.x + area.width; x += vga::kCellWidth) {
          const int text_x = (x - area.x) * vga::kTextAreaWidth / area.width;
          if (text_x % vga::kCellWidth == 8) continue;  // the blank 9th column
          ASSERT_EQ(shot.at(x, y), colour) << x << "," << y;
        }
      }
    }
  }
  // One cell changes; only its cell row is drawn again, and it shows.
  window_->set_size(800, 600);
  window_->present(image);
  image.at(12, 40) = {' ', 0x40};  // red
  window_->present(image);
  const WindowPixels shot = window_->read_pixels();
  EXPECT_EQ(text_pixel(shot, 39 * vga::kCellWidth + 4, 11 * vga::kCellHeight + 8), rgb(4));
  EXPECT_EQ(text_pixel(shot, 40 * vga::kCellWidth + 4, 11 * vga::kCellHeight + 3), rgb(15));
}

void write_at(ScreenImage& image, int row, int column, std::string_view text,
              std::uint8_t attribute) {
  for (const char c : text) image.at(row, column++) = {static_cast<std::uint8_t>(c), attribute};
}

// Each later picture is drawn into the window only where it changed, and the window is read back
// as it was left, never drawn again first: a typed N at the question (one row), a run of rows with
// the last row apart from it, and the border alone, which no cell shows.
TEST_F(WindowTest, ALaterPictureShowsWhatItChangedAndKeepsTheRest) {
  ScreenImage image;
  image.border = 1;
  write_at(image, 13, 30, "ARE YOU GOING TO USE A JOYSTICK? ", 0x07);
  shown_at(800, 600, image);
  const auto expect_question = [&](const WindowPixels& shot) {
    expect_cell(shot, 13, 30, 'A', 7, 0);
    expect_cell(shot, 13, 61, '?', 7, 0);
  };
  const auto drawn = [&](const std::function<void()>& change) {
    const int before = window_->presentations();
    change();
    window_->present(image);
    EXPECT_EQ(window_->presentations(), before + 1);
    return window_->read_pixels();
  };
  {
    SCOPED_TRACE("the answer typed");
    const WindowPixels shot = drawn([&] { image.at(13, 63) = {'N', 0x07}; });
    expect_cell(shot, 13, 63, 'N', 7, 0);
    expect_question(shot);
    EXPECT_EQ(shot.at(0, 0), rgb(1));
  }
  {
    SCOPED_TRACE("rows 20 to 22 and row 25");
    const WindowPixels shot = drawn([&] {
      for (const int row : {20, 21, 22, 25}) write_at(image, row, 2, "ROW", 0x4E);
    });
    for (const int row : {20, 21, 22, 25}) {
      expect_cell(shot, row, 2, 'R', 14, 4);
      expect_cell(shot, row, 4, 'W', 14, 4);
    }
    expect_cell(shot, 13, 63, 'N', 7, 0);
    expect_cell(shot, 23, 2, ' ', 7, 0);
  }
  {
    SCOPED_TRACE("the border alone");
    const WindowPixels shot = drawn([&] { image.border = 4; });
    const vga::Rect area = vga::text_area_in_window(shot.width, shot.height);
    EXPECT_EQ(shot.at(0, 0), rgb(4));
    EXPECT_EQ(shot.at(shot.width - 1, shot.height - 1), rgb(4));
    EXPECT_EQ(shot.at(area.x - 1, shot.height / 2), rgb(4));
    expect_question(shot);
    expect_cell(shot, 13, 63, 'N', 7, 0);
    expect_cell(shot, 25, 2, 'R', 14, 4);
  }
}

TEST_F(WindowTest, PresentsOnlyWhatChangesAndRedrawsABlinkingCursorWhileWaiting) {
  ScreenImage image;
  image.at(13, 30) = {'?', 0x70};
  window_->present(image);
  const int first = window_->presentations();
  EXPECT_GE(first, 1);
  window_->present(image);
  EXPECT_EQ(window_->presentations(), first);  // the same look: not drawn again
  image.at(13, 31) = {'Y', 0x70};
  window_->present(image);
  EXPECT_EQ(window_->presentations(), first + 1);

  // With nothing blinking, a wait draws nothing.
  window_->wait_for_key(clock_.now() + std::chrono::milliseconds(200));
  EXPECT_EQ(window_->presentations(), first + 1);

  // A shown cursor turns on and off every 8/70 s: a 600 ms wait draws it at each change it lives
  // through, about five, and at no other time. A busy machine may wake the wait late and skip a
  // change, never add one.
  image.cursor_visible = true;
  image.cursor_row = 13;
  image.cursor_column = 32;
  window_->present(image);
  const int before = window_->presentations();
  const MonoTime start = clock_.now();
  const MonoTime deadline = start + std::chrono::milliseconds(600);
  window_->wait_for_key(deadline);
  const MonoTime end = clock_.now();
  EXPECT_GE(end, deadline);
  const auto changes = end / vga::kCursorBlinkHalfPeriod - start / vga::kCursorBlinkHalfPeriod;
  EXPECT_GE(window_->presentations() - before, 1) << "the cursor did not blink";
  EXPECT_LE(window_->presentations() - before, changes) << "drawn with nothing changed";
}

void push_key(SDL_Keycode key, Uint16 modifiers, const char* text = nullptr) {
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.state = SDL_PRESSED;
  down.key.keysym.sym = key;
  down.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  down.key.keysym.mod = modifiers;
  ASSERT_EQ(SDL_PushEvent(&down), 1);
  if (text != nullptr) {
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    SDL_strlcpy(typed.text.text, text, sizeof typed.text.text);
    ASSERT_EQ(SDL_PushEvent(&typed), 1);
  }
}

TEST_F(WindowTest, TakesTypedCharactersAndKeysWithoutOneInOrder) {
  push_key(SDLK_y, KMOD_LSHIFT, "Y");  // the answer, as typed
  push_key(SDLK_RETURN, KMOD_NONE);    // Enter
  push_key(SDLK_f, KMOD_NONE, "f");    // lower case stays lower case
  push_key(SDLK_h, KMOD_LALT, "h");    // Alt+H: its scan code, not the letter too
  push_key(SDLK_LEFT, KMOD_NONE);
  push_key(SDLK_e, KMOD_NONE, "\xC3\xA9");  // é from the layout: code page 437 has it as 130
  push_key(SDLK_c, KMOD_LCTRL);             // the break key
  push_key(SDLK_PAUSE, KMOD_LCTRL);         // and again: Ctrl+Pause is Break
  push_key(SDLK_PAUSE, KMOD_NONE);          // Pause alone pauses

  const KeyEvent expected[] = {
      {'Y', 0, false}, {13, 0x1C, false}, {'f', 0, false}, {0, 0x23, false}, {0, 0x4B, false},
      {130, 0, false}, {0, 0, true},      {0, 0, true},    {0, 0xC5, false},
  };
  for (const auto& key : expected) {
    const auto got = window_->next_key();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->character, key.character);
    EXPECT_EQ(got->scan_code, key.scan_code);
    EXPECT_EQ(got->is_break, key.is_break);
  }
  EXPECT_FALSE(window_->next_key().has_value());
}

TEST_F(WindowTest, FullScreenKeysToggleTheWindowAndAreNotTyped) {
  ASSERT_FALSE(window_->full_screen());
  push_key(SDLK_F11, KMOD_NONE);
  EXPECT_FALSE(window_->next_key().has_value());
  EXPECT_TRUE(window_->full_screen());
  push_key(SDLK_RETURN, KMOD_LALT);
  EXPECT_FALSE(window_->next_key().has_value());
  EXPECT_FALSE(window_->full_screen());
}

TEST_F(WindowTest, WaitForKeyReturnsAtOnceForAWaitingKeyAndOtherwiseAtTheDeadline) {
  push_key(SDLK_g, KMOD_NONE, "g");
  const MonoTime far = clock_.now() + std::chrono::seconds(30);
  window_->wait_for_key(far);
  EXPECT_LT(clock_.now(), far);
  EXPECT_EQ(window_->next_key()->character, 'g');

  const MonoTime near = clock_.now() + std::chrono::milliseconds(100);
  window_->wait_for_key(near);
  EXPECT_GE(clock_.now(), near);
  EXPECT_FALSE(window_->next_key().has_value());
}

TEST_F(WindowTest, ClosingTheWindowAsksToEndTheRunWithStatusZero) {
  EXPECT_FALSE(window_->end_requested().has_value());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  EXPECT_FALSE(window_->next_key().has_value());
  EXPECT_EQ(window_->end_requested(), 0);
  window_->present(ScreenImage{});
  // A closed window does not keep a wait for a key going: the run is to end.
  const MonoTime far = clock_.now() + std::chrono::seconds(30);
  window_->wait_for_key(far);
  EXPECT_LT(clock_.now(), far - std::chrono::seconds(25));
  EXPECT_EQ(window_->end_requested(), 0);
}

// Without a display the window never opens on a driver that shows nothing (offscreen, dummy) or
// takes over the console: one message, naming what is missing. A driver named in SDL_VIDEODRIVER
// is used as asked.
TEST(WindowOpen, NoDisplayIsAWindowErrorThatSaysWhatIsMissing) {
  struct Case {
    const char* driver;   // SDL_VIDEODRIVER, or nullptr
    const char* display;  // DISPLAY, or nullptr
    const char* message;
  };
  const Case cases[] = {
      {nullptr, nullptr, "cannot open a window: no display (DISPLAY is not set)"},
      {nullptr, ":77", "cannot open a window: no display at DISPLAY=:77"},
      {"no-such-driver", nullptr, "cannot open a window with SDL_VIDEODRIVER=no-such-driver: "},
  };
  const std::string saved_display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  const std::string saved_wayland =
      std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
  unsetenv("WAYLAND_DISPLAY");
  SteadyClock clock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.driver != nullptr)
      setenv("SDL_VIDEODRIVER", c.driver, 1);
    else
      unsetenv("SDL_VIDEODRIVER");
    if (c.display != nullptr)
      setenv("DISPLAY", c.display, 1);
    else
      unsetenv("DISPLAY");
    try {
      SdlWindow window(clock);
      ADD_FAILURE() << "a window opened on " << SDL_GetCurrentVideoDriver();
    } catch (const WindowError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the video subsystem was left started";
  }
  if (saved_display.empty())
    unsetenv("DISPLAY");
  else
    setenv("DISPLAY", saved_display.c_str(), 1);
  if (!saved_wayland.empty()) setenv("WAYLAND_DISPLAY", saved_wayland.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
}

}  // namespace
}  // namespace slope::platform::sdl
