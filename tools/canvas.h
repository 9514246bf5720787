// Pictures for the generator, drawn with Cairo: paths, antialiasing,
// gradients, operators and clipping are the library's. Here is only what it
// lacks for the game's art (a blur for glows, colour worked out per pixel
// for stone and nebula) and the colour helpers every picture shares.
#pragma once

#include <cairo.h>

#include <functional>
#include <vector>

namespace gen {

// Colour in 0..1 per channel.
struct Rgb {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
};

Rgb rgb255(int r, int g, int b);
Rgb mix(const Rgb &a, const Rgb &b, double t);
Rgb scale(const Rgb &c, double k);

struct Point {
  double x = 0.0;
  double y = 0.0;
};

// An image surface and a context drawing on it: a colour picture (ARGB32)
// or a coverage mask (A8).
class Canvas {
public:
  Canvas(int w, int h, cairo_format_t format = CAIRO_FORMAT_ARGB32);
  ~Canvas();
  Canvas(Canvas &&other) noexcept;
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;
  Canvas &operator=(Canvas &&) = delete;

  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  cairo_t *cr() const { return cr_; }
  cairo_surface_t *surface() const { return surface_; }

  // A pixel as it shows over black (Cairo keeps colour premultiplied by
  // coverage), and its coverage, 0..1.
  Rgb colour_at(int x, int y) const;
  double alpha_at(int x, int y) const;

private:
  cairo_surface_t *surface_;
  cairo_t *cr_;
};

// A coverage mask of the same size as `c`.
Canvas mask_for(const Canvas &c);

void set_colour(cairo_t *cr, const Rgb &c, double alpha = 1.0);
// Adds the polygon as a closed sub-path.
void add_polygon(cairo_t *cr, const std::vector<Point> &poly);

// Paints the current source through the mask's coverage, times `opacity`.
void paint_through(cairo_t *cr, const Canvas &mask, double opacity = 1.0);

// Raises a mask's coverage at one pixel to at least v.
void plot(Canvas &mask, int x, int y, double v);
// Softens a mask: three box blurs in a row come close to a gaussian.
void blur(Canvas &mask, int radius);
// Multiplies a mask's coverage by k, up to full coverage.
void strengthen(Canvas &mask, double k);

// An opaque picture whose colour is worked out at every pixel centre.
using ColourFn = std::function<Rgb(double x, double y)>;
Canvas colour_field(int w, int h, const ColourFn &colour);

}  // namespace gen
