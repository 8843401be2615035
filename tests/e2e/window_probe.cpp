// SPDX-License-Identifier: MIT
// Looks at the game's window on an X display from the outside, for the window's end-to-end test.
//
//   window_probe shows WINDOW ROW COLUMN FOREGROUND BACKGROUND TEXT [fill]
//       exit 0 when the window shows TEXT from ROW, COLUMN in those colours, pixel for pixel
//       against the font, with the text area laid out as in a window (or as in full screen, for
//       fill); 1 when it does not
//   window_probe close WINDOW
//       asks the window to close, as a window manager's close button does

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vga/font.hpp"
#include "vga/text_area.hpp"

namespace {

using namespace slope::platform::vga;
using slope::platform::kVgaPalette;

int distance(unsigned long a, unsigned long b) {
  int sum = 0;
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    sum += d < 0 ? -d : d;
  }
  return sum;
}

int shows(Display* display, Window window, int row, int column, int fg, int bg,
          const std::string& text, AreaFit fit) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return 1;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return 1;
  const Rect area = text_area_in_window(attributes.width, attributes.height, fit);
  int wrong = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto code = static_cast<std::uint8_t>(text[i]);
    const int left = (column - 1 + static_cast<int>(i)) * kCellWidth;
    const int top = (row - 1) * kCellHeight;
    for (int y = 0; y < kCellHeight; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        const int wx = area.x + static_cast<int>((left + x + 0.5) * area.width / kTextAreaWidth);
        const int wy = area.y + static_cast<int>((top + y + 0.5) * area.height / kTextAreaHeight);
        const unsigned long seen = XGetPixel(image, wx, wy) & 0xFFFFFF;
        const int to_fg = distance(seen, kVgaPalette[static_cast<std::size_t>(fg)]);
        const int to_bg = distance(seen, kVgaPalette[static_cast<std::size_t>(bg)]);
        const bool lit = cell_pixel_lit(cp437_glyph(code), code, x, y);
        // Each pixel is its colour, or at most a blend nearer to it than to the other.
        if ((lit ? to_fg : to_bg) >= (lit ? to_bg : to_fg)) ++wrong;
      }
    }
  }
  if (std::getenv("WINDOW_PROBE_DEBUG") != nullptr) {
    std::fprintf(stderr, "window_probe: %d x %d, %d pixels wrong, corner %06lx centre %06lx\n",
                 attributes.width, attributes.height, wrong, XGetPixel(image, 0, 0) & 0xFFFFFF,
                 XGetPixel(image, attributes.width / 2, attributes.height / 2) & 0xFFFFFF);
  }
  XDestroyImage(image);
  return wrong == 0 ? 0 : 1;
}

int close_window(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const bool fill = argc == 9 && std::string(argv[8]) == "fill";
  if (!((command == "shows" && (argc == 8 || fill)) || (command == "close" && argc == 3))) {
    std::fprintf(stderr,
                 "usage: window_probe shows WINDOW ROW COLUMN FOREGROUND BACKGROUND TEXT [fill]\n"
                 "       window_probe close WINDOW\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "window_probe: cannot open the display\n");
    return 2;
  }
  const auto window = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
  const int result = command == "close"
                         ? close_window(display, window)
                         : shows(display, window, std::atoi(argv[3]), std::atoi(argv[4]),
                                 std::atoi(argv[5]) & 15, std::atoi(argv[6]) & 15, argv[7],
                                 fill ? AreaFit::fill : AreaFit::whole_multiples);
  XCloseDisplay(display);
  return result;
}
