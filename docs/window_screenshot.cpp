// SPDX-License-Identifier: MIT
// Makes the pictures of the window for the README and the desktop: plays the real game on the
// headless machine until the first tree nears the skier, then paints that screen as the window
// paints it. Writes an 800 x 600 screenshot with the border, and a 128 x 128 icon cut from the
// slope (the tree and the skier).
//
// Usage: window_screenshot SCREENSHOT.png ICON.png

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "game.hpp"
#include "headless/headless_machine.hpp"
#include "services.hpp"
#include "vga/text_area.hpp"

namespace {

using slope::platform::kVgaPalette;
using slope::platform::ScreenImage;
using namespace slope::platform::vga;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB
};

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, crc32(body.data(), body.size()));
}

// An RGB PNG with the image data in stored (uncompressed) deflate blocks.
bool write_png(const Picture& picture, const std::string& path) {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < picture.height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t p = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
      for (int shift : {16, 8, 0}) raw.push_back(static_cast<std::uint8_t>(p >> shift));
    }
  }
  std::vector<std::uint8_t> z = {0x78, 0x01};
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z.push_back(at + n >= raw.size() ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
             raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    if (at + n >= raw.size()) break;
  }
  put32(z, (b << 16) | a);

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put32(header, static_cast<std::uint32_t>(picture.width));
  put32(header, static_cast<std::uint32_t>(picture.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

// The window's picture of `image` at `width` x `height`: the text area at 4:3, the border around.
Picture window_picture(const ScreenImage& image, int width, int height) {
  TextAreaPainter painter;
  painter.paint(image, BlinkPhase{});
  const Rect area = text_area_in_window(width, height);
  Picture picture{width, height,
                  std::vector<std::uint32_t>(static_cast<std::size_t>(width * height),
                                             0xFF000000 | kVgaPalette[image.border & 0x0F])};
  for (int y = 0; y < area.height; ++y) {
    const int sy = static_cast<int>((y + 0.5) * kTextAreaHeight / area.height);
    for (int x = 0; x < area.width; ++x) {
      const int sx = static_cast<int>((x + 0.5) * kTextAreaWidth / area.width);
      picture.pixels[static_cast<std::size_t>((area.y + y) * width + area.x + x)] =
          painter.pixels()[static_cast<std::size_t>(sy * kTextAreaWidth + sx)];
    }
  }
  return picture;
}

// Cells `first_row`..`last_row` by `first_column`..`last_column` at their 9 x 16 size, centred on a
// black square of `size` pixels.
Picture icon_picture(const ScreenImage& image, int first_row, int last_row, int first_column,
                     int last_column, int size) {
  TextAreaPainter painter;
  painter.paint(image, BlinkPhase{});
  Picture picture{size, size,
                  std::vector<std::uint32_t>(static_cast<std::size_t>(size * size), 0xFF000000)};
  const int left = (first_column - 1) * 9;
  const int top = (first_row - 1) * 16;
  const int cut_width = (last_column - first_column + 1) * 9;
  const int cut_height = (last_row - first_row + 1) * 16;
  const int ox = (size - cut_width) / 2;
  const int oy = (size - cut_height) / 2;
  for (int y = 0; y < cut_height; ++y) {
    for (int x = 0; x < cut_width; ++x) {
      picture.pixels[static_cast<std::size_t>((oy + y) * size + ox + x)] =
          painter.pixels()[static_cast<std::size_t>((top + y) * kTextAreaWidth + left + x)];
    }
  }
  return picture;
}

struct Stop {};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_screenshot SCREENSHOT.png ICON.png\n");
    return 2;
  }
  slope::platform::headless::HeadlessMachine machine;
  machine.set_time_of_day_cs((12 * 3600 + 34 * 60 + 56) * 100);
  slope::Services services(machine.devices(), {});
  machine.type_text("N\r", std::chrono::seconds(1));
  ScreenImage shot;
  bool found = false;
  // The first tree starts at column 10; stop when its foot has come down to row 18, just above
  // the skier's rows.
  machine.on_present([&](const ScreenImage& screen) {
    if (slope::platform::headless::row_text(screen, 18, 10, 14) == "//\u2551\\\\") {
      shot = screen;
      found = true;
      throw Stop{};
    }
  });
  try {
    slope::game::run(services);
  } catch (const Stop&) {
  } catch (const slope::ProgramExit& e) {
    std::fprintf(stderr, "window_screenshot: the game ended (%d) before the picture\n", e.status());
    return 1;
  }
  if (!found) return 1;
  if (!write_png(window_picture(shot, 800, 600), argv[1])) {
    std::fprintf(stderr, "window_screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  // The tree and the skier, rows 16-21, columns 9-22 of the slope.
  if (!write_png(icon_picture(shot, 16, 21, 9, 22, 128), argv[2])) {
    std::fprintf(stderr, "window_screenshot: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
