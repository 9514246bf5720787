/*
 * Rasterises shapes in software and turns them into Allegro bitmaps. A shape starts as an inside
 * test, which add_shape samples into a Mask of coverage; masks are then merged, cut, clipped or
 * blurred, and Canvas lays colour through them, holding colour already multiplied by coverage. The
 * bitmap functions read the finished Canvas, optionally replacing thinly covered pixels by the
 * mask colour. Random and value_noise stand apart and supply repeatable numbers.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>

namespace gen {

namespace {

// Sub-pixels per axis when a shape is sampled: 16 coverage levels per pixel
// are plenty for sprites this small.
constexpr int SUBSAMPLES = 4;

int clamp_int(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

int to_byte(double v) {
  return clamp_int(static_cast<int>(std::lround(v * 255.0)), 0, 255);
}

// The library's 16-bit (and 15-bit) mask colour is every 24-bit colour whose
// reduced channels are (31, 0, 31): r and b at 248 or above, g below 8.
// Such a pixel would vanish after loading, so it is nudged off magenta.
int green_off_mask_colour(int r, int g, int b) {
  const int MASK_HIGH_CHANNEL = 248;
  const int MASK_LOW_GREEN = 8;
  if (r >= MASK_HIGH_CHANNEL && b >= MASK_HIGH_CHANNEL && g < MASK_LOW_GREEN) return MASK_LOW_GREEN;
  return g;
}

}  // namespace

Rgb rgb255(int r, int g, int b) { return Rgb{r / 255.0, g / 255.0, b / 255.0}; }

Rgb mix(const Rgb &a, const Rgb &b, double t) {
  return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb scale(const Rgb &c, double k) { return Rgb{c.r * k, c.g * k, c.b * k}; }

ColourFn solid(const Rgb &c) {
  return [c](double, double) { return c; };
}

Mask::Mask(int w, int h) : w_(w), h_(h), a_(static_cast<size_t>(w) * h, 0.0f) {}

// Reading outside gives zero rather than failing; blurred and the mask combinations rely on it
// near edges and with masks of different size.
float Mask::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0.0f;
  return a_[static_cast<size_t>(y) * w_ + x];
}

void Mask::set(int x, int y, float v) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  a_[static_cast<size_t>(y) * w_ + x] = v;
}

// Takes the larger coverage, not the sum, so overlaps stay within 1: 0.5 and 0.75 give 0.75.
void Mask::add(const Mask &other) {
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) set(x, y, std::max(at(x, y), other.at(x, y)));
  }
}

void Mask::cut(const Mask &other) {
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) set(x, y, at(x, y) * (1.0f - other.at(x, y)));
  }
}

// Where other has no pixel it reads as zero, so a smaller mask also erases everything beyond its
// bounds.
void Mask::clip(const Mask &other) {
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) set(x, y, at(x, y) * other.at(x, y));
  }
}

// The box only limits which pixels are sampled and must enclose the shape, or parts of it are
// lost. Bounds round outwards, then clamp to the mask, so shapes may lie partly or wholly outside.
void add_shape(Mask &m, double x0, double y0, double x1, double y1, const InsideFn &inside) {
  const int px0 = clamp_int(static_cast<int>(std::floor(x0)), 0, m.width());
  const int py0 = clamp_int(static_cast<int>(std::floor(y0)), 0, m.height());
  const int px1 = clamp_int(static_cast<int>(std::ceil(x1)), 0, m.width());
  const int py1 = clamp_int(static_cast<int>(std::ceil(y1)), 0, m.height());
  const double step = 1.0 / SUBSAMPLES;
  for (int py = py0; py < py1; ++py) {
    for (int px = px0; px < px1; ++px) {
      int hits = 0;
      for (int sy = 0; sy < SUBSAMPLES; ++sy) {
        for (int sx = 0; sx < SUBSAMPLES; ++sx) {
          // Samples sit at the middle of sub-pixels: offsets 0.125, 0.375, 0.625 and 0.875. Four
          // hits of 16 give coverage 0.25.
          if (inside(px + (sx + 0.5) * step, py + (sy + 0.5) * step)) ++hits;
        }
      }
      const float coverage = static_cast<float>(hits) / (SUBSAMPLES * SUBSAMPLES);
      m.set(px, py, std::max(m.at(px, py), coverage));
    }
  }
}

Mask shape_mask(int w, int h, double x0, double y0, double x1, double y1,
                const InsideFn &inside) {
  Mask m(w, h);
  add_shape(m, x0, y0, x1, y1, inside);
  return m;
}

Mask circle_mask(int w, int h, double cx, double cy, double r) {
  return shape_mask(w, h, cx - r, cy - r, cx + r, cy + r, [=](double x, double y) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
  });
}

Mask ring_mask(int w, int h, double cx, double cy, double r_in, double r_out) {
  return shape_mask(w, h, cx - r_out, cy - r_out, cx + r_out, cy + r_out,
                    [=](double x, double y) {
                      const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                      // The inner edge belongs to the ring and the outer does not, so a
                      // circle_mask of radius r_in about the same centre shares no sample with it.
                      return d2 < r_out * r_out && d2 >= r_in * r_in;
                    });
}

// Counts edges crossed by a ray towards larger x; an odd count means inside, so areas where the
// outline overlaps itself can be holes. An empty polygon gives false, as the loop never starts.
bool inside_polygon(const std::vector<Point> &poly, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Point &a = poly[i];
    const Point &b = poly[j];
    // True only when the edge's ends lie on different sides of y, so horizontal edges are skipped
    // and b.y - a.y is never zero.
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
      in = !in;
    }
  }
  return in;
}

Mask polygon_mask(int w, int h, const std::vector<Point> &poly) {
  // Needs at least one point, since poly[0] seeds the bounds.
  double x0 = poly[0].x, x1 = poly[0].x, y0 = poly[0].y, y1 = poly[0].y;
  for (const Point &p : poly) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return shape_mask(w, h, x0, y0, x1, y1,
                    [&poly](double x, double y) { return inside_polygon(poly, x, y); });
}

void add_segment(Mask &m, Point a, Point b, double thickness) {
  const double r = thickness / 2.0;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  add_shape(m, std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r,
            std::max(a.y, b.y) + r, [=](double x, double y) {
              // t is the nearest position along the line, 0 at a and 1 at b. Equal ends would
              // divide by zero, so t is 0 and a round dot results.
              double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0.0;
              // From (0, 0) to (10, 0), the point (12, 0) gives 1.2, held to 1, and so lies 2 from
              // the end; this rounds the caps.
              t = std::max(0.0, std::min(1.0, t));
              const double ex = a.x + t * dx - x;
              const double ey = a.y + t * dy - y;
              return ex * ex + ey * ey < r * r;
            });
}

Mask segment_mask(int w, int h, Point a, Point b, double thickness) {
  Mask m(w, h);
  add_segment(m, a, b, thickness);
  return m;
}

Mask blurred(const Mask &m, int radius) {
  // Three box blurs in a row come close to a gaussian.
  const int PASSES = 3;
  Mask cur = m;
  const int w = m.width();
  const int h = m.height();
  const float norm = 1.0f / (2 * radius + 1);
  for (int pass = 0; pass < PASSES; ++pass) {
    // Separate buffers keep each sum on the previous step's values. With radius 1, a lone 1.0
    // becomes 1/3 across three pixels, then 1/9 across nine after the vertical half.
    Mask horizontal(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        float sum = 0.0f;
        for (int k = -radius; k <= radius; ++k) sum += cur.at(x + k, y);
        horizontal.set(x, y, sum * norm);
      }
    }
    Mask vertical(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        float sum = 0.0f;
        for (int k = -radius; k <= radius; ++k) sum += horizontal.at(x, y + k);
        vertical.set(x, y, sum * norm);
      }
    }
    cur = vertical;
  }
  return cur;
}

Canvas::Canvas(int w, int h)
    : w_(w), h_(h), c_(static_cast<size_t>(w) * h), a_(static_cast<size_t>(w) * h, 0.0) {}

void Canvas::paint(const Mask &m, const ColourFn &colour, double opacity) {
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) {
      const double k = m.at(x, y) * opacity;
      if (k <= 0.0) continue;
      const size_t i = static_cast<size_t>(y) * w_ + x;
      const Rgb src = colour(x + 0.5, y + 0.5);
      // Compositing with multiplied colour: white at k = 0.5 on an empty pixel gives 0.5 for
      // colour and alpha, and once more gives 0.75.
      c_[i] = Rgb{src.r * k + c_[i].r * (1.0 - k), src.g * k + c_[i].g * (1.0 - k),
                  src.b * k + c_[i].b * (1.0 - k)};
      a_[i] = k + a_[i] * (1.0 - k);
    }
  }
}

void Canvas::add_light(const Mask &m, const ColourFn &colour, double strength) {
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) {
      const double k = m.at(x, y) * strength;
      if (k <= 0.0) continue;
      const size_t i = static_cast<size_t>(y) * w_ + x;
      const Rgb src = colour(x + 0.5, y + 0.5);
      c_[i] = Rgb{std::min(1.0, c_[i].r + src.r * k), std::min(1.0, c_[i].g + src.g * k),
                  std::min(1.0, c_[i].b + src.b * k)};
      // A glow over empty canvas still needs coverage, or to_masked_bitmap could drop it as
      // transparent.
      a_[i] = std::max(a_[i], std::min(1.0, k));
    }
  }
}

void Canvas::fill(const ColourFn &colour) {
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) {
      const size_t i = static_cast<size_t>(y) * w_ + x;
      c_[i] = colour(x + 0.5, y + 0.5);
      a_[i] = 1.0;
    }
  }
}

Rgb Canvas::colour_at(int x, int y) const { return c_[static_cast<size_t>(y) * w_ + x]; }

double Canvas::alpha_at(int x, int y) const { return a_[static_cast<size_t>(y) * w_ + x]; }

namespace {

BITMAP *to_bitmap(const Canvas &c, double min_alpha, bool masked) {
  const int TRUE_COLOUR_DEPTH = 24;
  BITMAP *bmp = create_bitmap_ex(TRUE_COLOUR_DEPTH, c.width(), c.height());
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      // The cut is all or nothing: with min_alpha 0.5, coverage 0.49 becomes mask colour and 0.5
      // is kept.
      if (masked && c.alpha_at(x, y) < min_alpha) {
        putpixel(bmp, x, y, bitmap_mask_color(bmp));
        continue;
      }
      // The canvas is premultiplied, which is exactly the picture over black.
      const Rgb col = c.colour_at(x, y);
      const int r = to_byte(col.r);
      const int b = to_byte(col.b);
      const int g = green_off_mask_colour(r, to_byte(col.g), b);
      putpixel(bmp, x, y, makecol_depth(TRUE_COLOUR_DEPTH, r, g, b));
    }
  }
  return bmp;
}

}  // namespace

BITMAP *to_opaque_bitmap(const Canvas &c) { return to_bitmap(c, 0.0, false); }

BITMAP *to_masked_bitmap(const Canvas &c, double min_alpha) {
  return to_bitmap(c, min_alpha, true);
}

// Each call advances the state, so results depend on call order. A zero state would stay zero for
// good.
std::uint32_t Random::next() {
  // xorshift32: small, fast and the same on every machine.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

double Random::uniform() { return (next() >> 8) / 16777216.0; }

namespace {

// Hashes a corner to 0..1, both ends included; unsigned arithmetic wraps, so negative coordinates
// work too.
double lattice(int x, int y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                    static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xffffffu) / 16777215.0;
}

// Flat at 0 and 1, which hides the seams between cells; 0.25 gives 0.0625 * 2.5 = 0.15625.
double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace

double value_noise(double x, double y, std::uint32_t seed) {
  const int ix = static_cast<int>(std::floor(x));
  const int iy = static_cast<int>(std::floor(y));
  const double fx = smooth(x - ix);
  const double fy = smooth(y - iy);
  const double top = lattice(ix, iy, seed) + (lattice(ix + 1, iy, seed) - lattice(ix, iy, seed)) * fx;
  const double bottom =
      lattice(ix, iy + 1, seed) + (lattice(ix + 1, iy + 1, seed) - lattice(ix, iy + 1, seed)) * fx;
  return top + (bottom - top) * fy;
}

}  // namespace gen
