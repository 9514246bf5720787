// A tiny antialiased painter for the generator: shapes become coverage masks
// (supersampled), masks are painted onto a float canvas with a colour that may
// vary over the picture, and the canvas is finally turned into a library
// bitmap. Everything is deterministic so that every build packs the same art.
#pragma once

#include <allegro.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace gen {

// Linear-ish colour in 0..1 per channel.
struct Rgb {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
};

Rgb rgb255(int r, int g, int b);
Rgb mix(const Rgb &a, const Rgb &b, double t);
Rgb scale(const Rgb &c, double k);

// Colour chosen per pixel centre, in picture coordinates.
using ColourFn = std::function<Rgb(double x, double y)>;
ColourFn solid(const Rgb &c);

// A point test in picture coordinates: true inside the shape.
using InsideFn = std::function<bool(double x, double y)>;

struct Point {
  double x = 0.0;
  double y = 0.0;
};

// Coverage of every pixel, 0 (untouched) to 1 (fully covered).
class Mask {
 public:
  Mask(int w, int h);
  int width() const { return w_; }
  int height() const { return h_; }
  float at(int x, int y) const;
  void set(int x, int y, float v);
  // Union with another mask (keeps the larger coverage per pixel).
  void add(const Mask &other);
  // Removes what the other mask covers.
  void cut(const Mask &other);
  // Keeps only what the other mask covers too.
  void clip(const Mask &other);

 private:
  int w_;
  int h_;
  std::vector<float> a_;
};

// Samples the shape on a grid of sub-pixels inside the box [x0,x1)x[y0,y1).
Mask shape_mask(int w, int h, double x0, double y0, double x1, double y1,
                const InsideFn &inside);
Mask circle_mask(int w, int h, double cx, double cy, double r);
Mask ring_mask(int w, int h, double cx, double cy, double r_in, double r_out);
Mask polygon_mask(int w, int h, const std::vector<Point> &poly);
// A line with round ends, `thickness` pixels wide.
Mask segment_mask(int w, int h, Point a, Point b, double thickness);
// Adds a shape (or a line) to an existing mask, sampling only its box: long
// strokes are built from many short pieces this way.
void add_shape(Mask &m, double x0, double y0, double x1, double y1, const InsideFn &inside);
void add_segment(Mask &m, Point a, Point b, double thickness);
// A soft glow around a shape: an approximate gaussian blur.
Mask blurred(const Mask &m, int radius);

bool inside_polygon(const std::vector<Point> &poly, double x, double y);

class Canvas {
 public:
  Canvas(int w, int h);
  int width() const { return w_; }
  int height() const { return h_; }
  // Paints the colour over the canvas in proportion to the mask's coverage.
  void paint(const Mask &m, const ColourFn &colour, double opacity = 1.0);
  // Adds light (for glows and stars): brightens without covering.
  void add_light(const Mask &m, const ColourFn &colour, double strength);
  // Covers every pixel (a background).
  void fill(const ColourFn &colour);
  Rgb colour_at(int x, int y) const;
  double alpha_at(int x, int y) const;

 private:
  int w_;
  int h_;
  std::vector<Rgb> c_;       // premultiplied by alpha
  std::vector<double> a_;
};

// A 24-bit picture with every pixel covered.
BITMAP *to_opaque_bitmap(const Canvas &c);
// A 24-bit sprite: pixels below `min_alpha` become the mask colour (magenta),
// the rest show the picture as it looks over the black playfield. No visible
// pixel is allowed to land on the 16-bit mask colour.
BITMAP *to_masked_bitmap(const Canvas &c, double min_alpha);

// Deterministic pseudo-random numbers, so every build draws the same stars.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed ? seed : 1u) {}
  std::uint32_t next();
  double uniform();  // 0 <= v < 1
  double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

 private:
  std::uint32_t state_;
};

// Smooth value noise in 0..1 with one unit per lattice cell.
double value_noise(double x, double y, std::uint32_t seed);

}  // namespace gen
