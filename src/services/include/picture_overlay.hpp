// SPDX-License-Identifier: MIT
#pragma once
// What a host draws over the picture of the screen, as the pause notice stands over it: the
// display shows it, while the game's own screen (what it reads back, a dump, a golden screen)
// and a recording never hold it. Each comfort that draws is an overlay of its own, drawn in the
// order they were added.

namespace slope {

namespace platform {
struct ScreenImage;
}  // namespace platform

class PictureOverlay {
 public:
  virtual ~PictureOverlay() = default;
  // Draws over `picture`, a copy of the game's screen with the overlays before this one drawn.
  virtual void draw(platform::ScreenImage& picture) const = 0;
};

}  // namespace slope
