#include "screen/frame.h"

#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <allegro.h>

#include "assets/resources.h"
#include "base/geometry.h"
#include "base/hud.h"
#include "base/window_scale.h"
#include "platform/platform.h"
#include "screen/canvas.h"
#include "screen/notice.h"
#include "screen/pace.h"

namespace {

// The frame is enlarged a band of rows at a time into this small bitmap,
// which stays in the processor's cache, and each band reaches the screen as
// one blit: the window's screen is written once a frame, in whole blits. A
// bitmap of the whole window instead costs half as much again in memory
// traffic, with no gain in a real window.
constexpr int BAND_ROWS = 16;  // game rows
static_assert(SCREEN_HEIGHT % BAND_ROWS == 0, "whole bands");
BITMAP *band = nullptr;
// The last band of rows, the notice drawn over a copy of it: the back
// buffer itself is never written.
BITMAP *foot = nullptr;
constexpr int FOOT_TOP = NOTICE_TOP;  // game rows
static_assert(NOTICE_ROWS == BAND_ROWS, "the notice's rows are the last band");

// One row of 16-bit pixels, each written `S` times. The library's
// stretch_blit takes several times as long as the plain copy of the enlarged
// frame; this runs near the speed of that copy: eight pixels at a time in
// SSE2 registers (every x86-64 has them), the rest one by one.
template <int S>
void widen_row(const std::uint16_t *from, std::uint16_t *to, int width) {
  int x = 0;
#ifdef __SSE2__
  for (; x + 8 <= width; x += 8, to += 8 * S) {
    // Pixels a b c d e f g h.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x));
    auto *out = reinterpret_cast<__m128i *>(to);
    if constexpr (S == 2) {
      _mm_storeu_si128(out, _mm_unpacklo_epi16(v, v));      // a a b b c c d d
      _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(v, v));  // e e f f g g h h
    } else if constexpr (S == 3) {
      const __m128i first = _mm_unpacklo_epi64(v, v);   // a b c d a b c d
      const __m128i second = _mm_unpackhi_epi64(v, v);  // e f g h e f g h
      _mm_storeu_si128(out, _mm_shufflehi_epi16(_mm_shufflelo_epi16(first, _MM_SHUFFLE(1, 0, 0, 0)),
                                                _MM_SHUFFLE(2, 2, 1, 1)));  // a a a b b b c c
      _mm_storeu_si128(out + 1, _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 2)),
                                                    _MM_SHUFFLE(1, 0, 0, 0)));  // c d d d e e e f
      _mm_storeu_si128(out + 2,
                       _mm_shufflehi_epi16(_mm_shufflelo_epi16(second, _MM_SHUFFLE(2, 2, 1, 1)),
                                           _MM_SHUFFLE(3, 3, 3, 2)));  // f f g g g h h h
    } else {
      static_assert(S == 4, "a fixed factor of 2, 3 or 4");
      const __m128i low = _mm_unpacklo_epi16(v, v);   // a a b b c c d d
      const __m128i high = _mm_unpackhi_epi16(v, v);  // e e f f g g h h
      _mm_storeu_si128(out, _mm_unpacklo_epi32(low, low));
      _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(low, low));
      _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(high, high));
      _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(high, high));
    }
  }
#endif
  for (; x < width; ++x)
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

bool start_scaled_frames(int scale, int left, int top) {
  stop_scaled_frames();
  if (scale > 1) {
    band = create_bitmap_ex(16, scale * SCREEN_WIDTH, scale * BAND_ROWS);
    if (!band) return false;
  }
  if (!foot) foot = create_bitmap_ex(16, SCREEN_WIDTH, BAND_ROWS);
  window_scale = scale;
  picture_left = left;
  picture_top = top;
  return true;
}

void stop_scaled_frames() {
  if (band) destroy_bitmap(band);
  band = nullptr;
  window_scale = 1;
  picture_left = 0;
  picture_top = 0;
}

void enlarge_rows(BITMAP *from, int first, int count, BITMAP *to, int scale) {
  if (!is_memory_bitmap(from) || !is_memory_bitmap(to) || bitmap_color_depth(from) != 16 ||
      bitmap_color_depth(to) != 16) {
    stretch_blit(from, to, 0, first, from->w, count, 0, 0, scale * from->w, scale * count);
    return;
  }
  const std::size_t row_bytes = sizeof(std::uint16_t) * scale * from->w;
  for (int y = 0; y < count; ++y) {
    auto *top = reinterpret_cast<std::uint16_t *>(to->line[scale * y]);
    widen_row(reinterpret_cast<const std::uint16_t *>(from->line[first + y]), top, from->w, scale);
    for (int k = 1; k < scale; ++k) std::memcpy(to->line[scale * y + k], top, row_bytes);
  }
}

void copy_to_screen() {
  const char *notice = draw_notice(foot);
  const int left = picture_left;
  const int top = picture_top;
  begin_screen_copy();
  if (!band) {
    blit(back_buffer, screen, 0, 0, left, top, SCREEN_WIDTH, notice ? FOOT_TOP : SCREEN_HEIGHT);
    if (notice) blit(foot, screen, 0, 0, left, top + FOOT_TOP, SCREEN_WIDTH, BAND_ROWS);
    end_screen_copy();
    return;
  }
  for (int y = 0; y < SCREEN_HEIGHT; y += BAND_ROWS) {
    if (notice && y == FOOT_TOP) {
      enlarge_rows(foot, 0, BAND_ROWS, band, window_scale);
    } else {
      enlarge_rows(back_buffer, y, BAND_ROWS, band, window_scale);
    }
    blit(band, screen, 0, 0, left, top + window_scale * y, band->w, band->h);
  }
  end_screen_copy();
}

void (*frame_observer)() = nullptr;

void show_frame() {
  copy_to_screen();
  if (frame_observer) frame_observer();
}

void present_frame() {
  show_frame();
  pace_frame();
}
