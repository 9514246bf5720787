#include "base/window_scale.h"

#include <algorithm>

#include "base/geometry.h"

int window_scale = 1;
int picture_left = 0;
int picture_top = 0;

namespace {

// Of the desktop's width and height, what the window may take: the rest is
// for the window's frame, title bar and the desktop's panels.
constexpr int DESKTOP_SHARE_TENTHS = 9;

bool fits(int scale, int desktop_width, int desktop_height) {
  return 10 * scale * SCREEN_WIDTH <= DESKTOP_SHARE_TENTHS * desktop_width &&
         10 * scale * SCREEN_HEIGHT <= DESKTOP_SHARE_TENTHS * desktop_height;
}

}  // namespace

int auto_scale(int desktop_width, int desktop_height) {
  int scale = 1;
  while (scale < MAX_SCALE && fits(scale + 1, desktop_width, desktop_height)) ++scale;
  return scale;
}

int fullscreen_scale(int screen_width, int screen_height) {
  return std::max(1, std::min(screen_width / SCREEN_WIDTH, screen_height / SCREEN_HEIGHT));
}

int open_largest_window(int first_scale, const std::function<bool(int width, int height)> &open) {
  for (int scale = std::clamp(first_scale, 1, MAX_SCALE); scale >= 1; --scale)
    if (open(scale * SCREEN_WIDTH, scale * SCREEN_HEIGHT)) return scale;
  return 0;
}
