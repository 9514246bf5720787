/*
 * Reads and writes Cairo image surfaces byte by byte where path drawing is not enough: blurring,
 * strengthening and plotting on masks, and filling a picture from a colour function. Canvas owns
 * the surface and its context for as long as it lives; the free functions borrow them. Code that
 * touches pixels flushes the surface first, so pending drawing reaches memory, and marks it dirty
 * after writing, so Cairo drops what it cached. Mask functions take one byte per pixel, the colour
 * readers four, so the formats cannot be swapped.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace gen {

namespace {

constexpr double FULL = 255.0;

std::uint8_t to_byte(double v) {
  return static_cast<std::uint8_t>(std::max(0.0, std::min(FULL, std::round(v * FULL))));
}

// The first byte of row y of an image surface.
std::uint8_t *row_of(cairo_surface_t *s, int y) {
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(s));
  return cairo_image_surface_get_data(s) + static_cast<size_t>(y) * stride;
}

std::uint32_t pixel(cairo_surface_t *s, int x, int y) {
  const std::uint8_t *row = row_of(s, y);
  return reinterpret_cast<const std::uint32_t *>(row)[x];
}

// One pass of a box blur along rows (dx = 1) or columns (dy = 1), edges
// counting as empty.
void box_pass(cairo_surface_t *s, int radius, bool along_rows) {
  const int w = cairo_image_surface_get_width(s);
  const int h = cairo_image_surface_get_height(s);
  const int lines = along_rows ? h : w;
  const int length = along_rows ? w : h;
  // The pass writes over its own input, so each line is copied first; otherwise the sum would take
  // back values already blurred.
  std::vector<int> line(length);
  for (int i = 0; i < lines; ++i) {
    auto at = [&](int k) -> std::uint8_t & {
      return along_rows ? row_of(s, i)[k] : row_of(s, k)[i];
    };
    for (int k = 0; k < length; ++k) line[k] = at(k);
    int sum = 0;
    // Holds the first radius values, so adding line[k + radius] at k = 0 completes the opening
    // window.
    for (int k = 0; k < std::min(radius, length); ++k) sum += line[k];
    for (int k = 0; k < length; ++k) {
      if (k + radius < length) sum += line[k + radius];
      if (k - radius - 1 >= 0) sum -= line[k - radius - 1];
      // The divisor stays 2 * radius + 1 even at the edges, which therefore fade. Adding radius
      // rounds to nearest: 0, 255, 0 with radius 1 gives (255 + 1) / 3 = 85 in the middle.
      at(k) = static_cast<std::uint8_t>((sum + radius) / (2 * radius + 1));
    }
  }
}

}  // namespace

Rgb rgb255(int r, int g, int b) { return Rgb{r / FULL, g / FULL, b / FULL}; }

Rgb mix(const Rgb &a, const Rgb &b, double t) {
  return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb scale(const Rgb &c, double k) { return Rgb{c.r * k, c.g * k, c.b * k}; }

Canvas::Canvas(int w, int h, cairo_format_t format)
    : surface_(cairo_image_surface_create(format, w, h)), cr_(cairo_create(surface_)) {
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS ||
      cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("Cairo cannot make a picture");
  }
}

Canvas::~Canvas() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

// Leaves null pointers behind, which the destructor's tests skip, so each surface and context is
// released once.
Canvas::Canvas(Canvas &&other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)), cr_(std::exchange(other.cr_, nullptr)) {}

Rgb Canvas::colour_at(int x, int y) const {
  cairo_surface_flush(surface_);
  const std::uint32_t p = pixel(surface_, x, y);
  return rgb255((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
}

double Canvas::alpha_at(int x, int y) const {
  cairo_surface_flush(surface_);
  return (pixel(surface_, x, y) >> 24) / FULL;
}

Canvas mask_for(const Canvas &c) { return Canvas(c.width(), c.height(), CAIRO_FORMAT_A8); }

void set_colour(cairo_t *cr, const Rgb &c, double alpha) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void add_polygon(cairo_t *cr, const std::vector<Point> &poly) {
  // Without a current point, the first cairo_line_to acts as a move, so no line joins the earlier
  // path.
  cairo_new_sub_path(cr);
  for (const Point &p : poly) cairo_line_to(cr, p.x, p.y);
  cairo_close_path(cr);
}

// The mask lines up with device pixels whatever the caller's transform. The group is built with
// OVER on an empty layer; popping it brings back the caller's operator, which then applies once,
// to the finished layer.
void paint_through(cairo_t *cr, const Canvas &mask, double opacity) {
  cairo_surface_flush(mask.surface());
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_push_group(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_mask_surface(cr, mask.surface(), 0, 0);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, opacity);
  cairo_restore(cr);
}

void plot(Canvas &mask, int x, int y, double v) {
  if (x < 0 || y < 0 || x >= mask.width() || y >= mask.height()) return;
  cairo_surface_flush(mask.surface());
  std::uint8_t &cell = row_of(mask.surface(), y)[x];
  cell = std::max(cell, to_byte(v));
  cairo_surface_mark_dirty(mask.surface());
}

void blur(Canvas &mask, int radius) {
  const int PASSES = 3;
  cairo_surface_flush(mask.surface());
  for (int pass = 0; pass < PASSES; ++pass) {
    box_pass(mask.surface(), radius, true);
    box_pass(mask.surface(), radius, false);
  }
  cairo_surface_mark_dirty(mask.surface());
}

void strengthen(Canvas &mask, double k) {
  cairo_surface_flush(mask.surface());
  for (int y = 0; y < mask.height(); ++y) {
    std::uint8_t *row = row_of(mask.surface(), y);
    for (int x = 0; x < mask.width(); ++x) row[x] = to_byte(row[x] / FULL * k);
  }
  cairo_surface_mark_dirty(mask.surface());
}

Canvas colour_field(int w, int h, const ColourFn &colour) {
  Canvas field(w, h, CAIRO_FORMAT_RGB24);
  cairo_surface_flush(field.surface());
  for (int y = 0; y < h; ++y) {
    auto *row = reinterpret_cast<std::uint32_t *>(row_of(field.surface(), y));
    for (int x = 0; x < w; ++x) {
      const Rgb c = colour(x + 0.5, y + 0.5);
      // The top byte is unused in RGB24; filling it makes alpha_at read 1.0.
      row[x] = 0xff000000u | static_cast<std::uint32_t>(to_byte(c.r)) << 16 |
               static_cast<std::uint32_t>(to_byte(c.g)) << 8 | to_byte(c.b);
    }
  }
  cairo_surface_mark_dirty(field.surface());
  return field;
}

}  // namespace gen
