#include "base/frame.h"

#include <cstdint>
#include <cstring>

#include "base/resources.h"
#include "base/window_scale.h"

namespace {

// The enlarged frame, the window's size: the scaling is done in memory and
// reaches the screen as one blit, so a window's screen is written once a frame.
BITMAP *window_frame = nullptr;

// One row of 16-bit pixels, each written `S` times: a fixed count lets the
// compiler unroll and vectorise the inner loop.
template <int S>
void widen_row(const std::uint16_t *from, std::uint16_t *to, int width) {
  for (int x = 0; x < width; ++x)
    for (int k = 0; k < S; ++k) *to++ = from[x];
}

void widen_row(const std::uint16_t *from, std::uint16_t *to, int width, int scale) {
  switch (scale) {
    case 2: return widen_row<2>(from, to, width);
    case 3: return widen_row<3>(from, to, width);
    case 4: return widen_row<4>(from, to, width);
    default:
      for (int x = 0; x < width; ++x)
        for (int k = 0; k < scale; ++k) *to++ = from[x];
  }
}

}  // namespace

bool start_scaled_frames(int scale) {
  stop_scaled_frames();
  if (scale > 1) {
    window_frame = create_bitmap_ex(16, scale * SCREEN_WIDTH, scale * SCREEN_HEIGHT);
    if (!window_frame) return false;
  }
  window_scale = scale;
  return true;
}

void stop_scaled_frames() {
  if (window_frame) destroy_bitmap(window_frame);
  window_frame = nullptr;
  window_scale = 1;
}

void scale_copy(BITMAP *from, BITMAP *to, int scale) {
  if (!is_memory_bitmap(from) || !is_memory_bitmap(to) || bitmap_color_depth(from) != 16 ||
      bitmap_color_depth(to) != 16) {
    stretch_blit(from, to, 0, 0, from->w, from->h, 0, 0, scale * from->w, scale * from->h);
    return;
  }
  const std::size_t row_bytes = sizeof(std::uint16_t) * scale * from->w;
  for (int y = 0; y < from->h; ++y) {
    auto *first = reinterpret_cast<std::uint16_t *>(to->line[scale * y]);
    widen_row(reinterpret_cast<const std::uint16_t *>(from->line[y]), first, from->w, scale);
    for (int k = 1; k < scale; ++k) std::memcpy(to->line[scale * y + k], first, row_bytes);
  }
}

void copy_to_screen() {
  if (!window_frame) {
    blit(back_buffer, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    return;
  }
  scale_copy(back_buffer, window_frame, window_scale);
  blit(window_frame, screen, 0, 0, 0, 0, window_frame->w, window_frame->h);
}

void present_frame() { copy_to_screen(); }
