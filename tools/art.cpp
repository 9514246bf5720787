#include "art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/hot_spots.h"
#include "base/geometry.h"
#include "base/hud.h"
#include "base/inks.h"
#include "noise.h"

namespace gen {

namespace {

// Light falls from the upper left of an unturned sprite.
constexpr double LIGHT_ANGLE = -3.0 * PI / 4.0;

// The fire ramp of the game's particles, t = 0 white-hot to 1 dark red: its
// corners, between which it runs in straight lines.
struct FireStop {
  double t;
  Rgb colour;
};
const FireStop FIRE[] = {{0.0, rgb255(255, 255, 235)},
                         {0.25, rgb255(255, 220, 60)},
                         {0.6, rgb255(245, 130, 20)},
                         {1.0, rgb255(140, 20, 10)}};

Rgb fire(double t) {
  t = std::max(0.0, std::min(1.0, t));
  for (size_t i = 1; i < std::size(FIRE); ++i) {
    const FireStop &a = FIRE[i - 1];
    const FireStop &b = FIRE[i];
    if (t <= b.t) return mix(a.colour, b.colour, (t - a.t) / (b.t - a.t));
  }
  return FIRE[std::size(FIRE) - 1].colour;
}

// Gives a gradient the fire ramp from t0 at its start to t1 at its end: the
// ramp's corners become stops, so the gradient is the ramp exactly.
void add_fire_stops(cairo_pattern_t *gradient, double t0, double t1) {
  cairo_pattern_add_color_stop_rgb(gradient, 0.0, fire(t0).r, fire(t0).g, fire(t0).b);
  for (const FireStop &s : FIRE) {
    const double at = (s.t - t0) / (t1 - t0);
    if (at > 0.0 && at < 1.0) {
      cairo_pattern_add_color_stop_rgb(gradient, at, s.colour.r, s.colour.g, s.colour.b);
    }
  }
  cairo_pattern_add_color_stop_rgb(gradient, 1.0, fire(t1).r, fire(t1).g, fire(t1).b);
}

void add_stop(cairo_pattern_t *gradient, double offset, const Rgb &c) {
  cairo_pattern_add_color_stop_rgb(gradient, offset, c.r, c.g, c.b);
}

// Takes the gradient as the source, and lets go of it.
void use_gradient(cairo_t *cr, cairo_pattern_t *gradient) {
  cairo_set_source(cr, gradient);
  cairo_pattern_destroy(gradient);
}

// A colour running from `from` at (0, v0) to `to` at (0, v1), across a sprite.
void across(cairo_t *cr, const Rgb &from, const Rgb &to, double v0, double v1) {
  cairo_pattern_t *g = cairo_pattern_create_linear(0.0, v0, 0.0, v1);
  add_stop(g, 0.0, from);
  add_stop(g, 1.0, to);
  use_gradient(cr, g);
}

// The fire ramp from t0 at (x0, y0) to t1 at (x1, y1), kept beyond both ends.
void fire_along(cairo_t *cr, double x0, double y0, double x1, double y1, double t0, double t1) {
  cairo_pattern_t *g = cairo_pattern_create_linear(x0, y0, x1, y1);
  add_fire_stops(g, t0, t1);
  use_gradient(cr, g);
}

void circle(cairo_t *cr, double x, double y, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, r, 0.0, TWO_PI);
  cairo_close_path(cr);
}

void segment(cairo_t *cr, Point a, Point b) {
  cairo_move_to(cr, a.x, a.y);
  cairo_line_to(cr, b.x, b.y);
}

void round_stroke(cairo_t *cr, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// Fills the path with the source at `opacity`, for sources that carry no
// alpha of their own.
void fill_with_alpha(cairo_t *cr, double opacity) {
  cairo_save(cr);
  cairo_clip(cr);
  cairo_paint_with_alpha(cr, opacity);
  cairo_restore(cr);
}

// A stroke along the curve at(u), u from 0 to 1, whose width runs from w0 to
// w1: the sides of the stroke as one polygon, with a round end at u = 1.
void tapered_stroke(cairo_t *cr, const std::function<Point(double)> &at, int steps, double w0,
                    double w1) {
  std::vector<Point> left;
  std::vector<Point> right;
  const double du = 1.0 / steps;
  for (int i = 0; i <= steps; ++i) {
    const double u = i * du;
    const Point p = at(u);
    const Point a = at(std::max(0.0, u - du / 2));
    const Point b = at(std::min(1.0, u + du / 2));
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const double half = (w0 + (w1 - w0) * u) / 2.0;
    const double nx = -(b.y - a.y) / len * half;
    const double ny = (b.x - a.x) / len * half;
    left.push_back(Point{p.x + nx, p.y + ny});
    right.push_back(Point{p.x - nx, p.y - ny});
  }
  std::reverse(right.begin(), right.end());
  left.insert(left.end(), right.begin(), right.end());
  add_polygon(cr, left);
  const Point end = at(1.0);
  circle(cr, end.x, end.y, w1 / 2.0);
}

// Adds light through the mask: brightens without covering, as glows and
// stars do.
void add_light(Canvas &c, const Canvas &mask, double strength = 1.0) {
  cairo_save(c.cr());
  cairo_set_operator(c.cr(), CAIRO_OPERATOR_ADD);
  paint_through(c.cr(), mask, strength);
  cairo_restore(c.cr());
}

// Uses a picture of the same size as the canvas as the source, pixel for
// pixel whatever the context's units.
void set_field(cairo_t *cr, const Canvas &field) {
  cairo_surface_flush(field.surface());
  cairo_matrix_t units;
  cairo_get_matrix(cr, &units);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, field.surface(), 0.0, 0.0);
  cairo_set_matrix(cr, &units);
}

}  // namespace

void Placement::apply(cairo_t *cr) const {
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, angle);
  cairo_scale(cr, scale, scale);
}

Point Placement::to_local(double x, double y) const {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double dx = (x - cx) / scale;
  const double dy = (y - cy) / scale;
  return Point{dx * c + dy * s, -dx * s + dy * c};
}

// ---------------------------------------------------------------- ship

void draw_ship(Canvas &c, const Placement &p) {
  // Local units are sprite pixels; the nose points to +u.
  const std::vector<Point> upper_wing = {{4.0, -2.6}, {-6.0, -9.6}, {-9.6, -9.6}, {-7.0, -2.6}};
  const std::vector<Point> lower_wing = {{-7.0, 2.6}, {-9.6, 9.6}, {-6.0, 9.6}, {4.0, 2.6}};
  const std::vector<Point> hull = {{11.6, 0.0},  {5.0, -3.4}, {-6.0, -3.4}, {-10.2, -2.2},
                                   {-10.2, 2.2}, {-6.0, 3.4}, {5.0, 3.4}};
  const std::vector<Point> upper_fin = {{-2.0, -3.0}, {-8.5, -5.2}, {-10.2, -5.2}, {-9.0, -2.6}};
  cairo_t *cr = c.cr();
  cairo_save(cr);
  p.apply(cr);

  // Engine glow first: the hull covers its inner half.
  const Point ENGINE{-10.4, 0.0};
  const double ENGINE_R = 2.6;
  cairo_pattern_t *flame =
      cairo_pattern_create_radial(ENGINE.x, ENGINE.y, 0.0, ENGINE.x, ENGINE.y, ENGINE_R);
  add_fire_stops(flame, 0.15, 0.85);
  use_gradient(cr, flame);
  circle(cr, ENGINE.x, ENGINE.y, ENGINE_R);
  cairo_fill(cr);

  const Rgb WING_LIGHT = rgb255(120, 170, 255);
  const Rgb WING_DARK = rgb255(30, 60, 150);
  add_polygon(cr, upper_wing);
  across(cr, WING_LIGHT, WING_DARK, -9.6, -2.6);
  cairo_fill(cr);
  add_polygon(cr, lower_wing);
  across(cr, WING_DARK, rgb255(20, 40, 110), 2.6, 9.6);
  cairo_fill(cr);
  // A bright leading edge along each wing, so the sweep reads when turned.
  const double EDGE_WIDTH = 0.9;
  segment(cr, {3.2, -3.0}, {-6.8, -9.2});
  set_colour(cr, rgb255(200, 225, 255), 0.9);
  round_stroke(cr, EDGE_WIDTH);
  segment(cr, {3.2, 3.0}, {-6.8, 9.2});
  set_colour(cr, rgb255(120, 150, 210), 0.8);
  round_stroke(cr, EDGE_WIDTH);

  // The hull is lit along its top edge.
  cairo_pattern_t *metal = cairo_pattern_create_linear(0.0, -3.4, 0.0, 3.4);
  add_stop(metal, 0.0, rgb255(235, 240, 250));
  add_stop(metal, 0.45, rgb255(170, 180, 200));
  add_stop(metal, 1.0, rgb255(80, 88, 110));
  use_gradient(cr, metal);
  add_polygon(cr, hull);
  cairo_fill(cr);
  add_polygon(cr, upper_fin);
  set_colour(cr, rgb255(150, 190, 255), 0.55);
  cairo_fill(cr);

  // Canopy: deep blue glass with a bright glint.
  cairo_save(cr);
  cairo_translate(cr, 3.2, 0.0);
  cairo_scale(cr, 3.4, 1.7);
  circle(cr, 0.0, 0.0, 1.0);
  cairo_restore(cr);
  across(cr, rgb255(120, 240, 255), rgb255(10, 70, 140), -1.7, 1.7);
  cairo_fill(cr);
  circle(cr, 4.4, -0.7, 0.75);
  set_colour(cr, rgb255(255, 255, 255), 0.9);
  cairo_fill(cr);
  cairo_restore(cr);
}

Canvas ship_picture() {
  Canvas c(SHIP_SIZE, SHIP_SIZE);
  draw_ship(c, Placement{SHIP_SIZE / 2.0, SHIP_SIZE / 2.0, 1.0, 0.0});
  return c;
}

// ---------------------------------------------------------------- gem

void draw_gem(Canvas &c, const Placement &p) {
  // A cut emerald seen from the side: a flat table, a short crown and a
  // pointed pavilion, the shape everyone reads as "treasure".
  const Rgb GEM = rgb255(GEM_INK.r, GEM_INK.g, GEM_INK.b);
  const Rgb GEM_DEEP = rgb255(0, 80, 50);
  const Rgb RIM = rgb255(0, 45, 30);
  const double TABLE_Y = -6.0;
  const double GIRDLE_Y = -1.8;
  const double TIP_Y = 7.4;
  const double TABLE_HALF = 3.6;
  const double GIRDLE_HALF = 7.6;
  const Point table_l{-TABLE_HALF, TABLE_Y}, table_r{TABLE_HALF, TABLE_Y};
  const Point girdle_l{-GIRDLE_HALF, GIRDLE_Y}, girdle_r{GIRDLE_HALF, GIRDLE_Y};
  const Point tip{0.0, TIP_Y};
  const Point crown_l{-2.8, GIRDLE_Y}, crown_r{2.8, GIRDLE_Y};
  const Point pav_l{-2.2, GIRDLE_Y}, pav_r{2.2, GIRDLE_Y};
  cairo_t *cr = c.cr();
  cairo_save(cr);
  p.apply(cr);

  // A dark rim around the whole stone keeps it crisp on any background.
  const double RIM_WIDTH = 0.9;
  add_polygon(cr, {{table_l.x - 0.4, TABLE_Y - RIM_WIDTH},
                   {table_r.x + 0.4, TABLE_Y - RIM_WIDTH},
                   {GIRDLE_HALF + RIM_WIDTH, GIRDLE_Y},
                   {0.0, TIP_Y + 1.3 * RIM_WIDTH},
                   {-GIRDLE_HALF - RIM_WIDTH, GIRDLE_Y}});
  set_colour(cr, RIM);
  cairo_fill(cr);

  // Each facet is lit by how much it faces the upper-left light.
  struct Facet {
    std::vector<Point> poly;
    double light;  // 0 dark .. 1 bright
  };
  const Facet facets[] = {
      {{table_l, table_r, crown_r, crown_l}, 0.95},  // table, facing the viewer
      {{table_l, crown_l, girdle_l}, 1.0},           // upper left crown
      {{table_r, girdle_r, crown_r}, 0.55},          // upper right crown
      {{girdle_l, pav_l, tip}, 0.60},                // left pavilion
      {{pav_l, pav_r, tip}, 0.40},                   // middle pavilion
      {{pav_r, girdle_r, tip}, 0.20},                // right pavilion, in shade
  };
  for (const Facet &f : facets) {
    add_polygon(cr, f.poly);
    set_colour(cr, mix(GEM_DEEP, GEM, f.light));
    cairo_fill(cr);
  }
  // The crown's left edge catches the light.
  segment(cr, table_l, {girdle_l.x + 0.4, girdle_l.y});
  set_colour(cr, rgb255(210, 255, 230), 0.8);
  round_stroke(cr, 0.8);

  // A four-pointed glint on the table.
  const Point g{-1.6, -4.2};
  const double ARM = 2.4;
  segment(cr, {g.x - ARM, g.y}, {g.x + ARM, g.y});
  segment(cr, {g.x, g.y - ARM}, {g.x, g.y + ARM});
  set_colour(cr, rgb255(255, 255, 255), 0.95);
  round_stroke(cr, 0.8);
  cairo_restore(cr);
}

Canvas pickup_picture() {
  Canvas c(PICKUP_SIZE, PICKUP_SIZE);
  draw_gem(c, Placement{PICKUP_SIZE / 2.0, PICKUP_SIZE / 2.0, 1.0, 0.0});
  return c;
}

// ---------------------------------------------------------------- rock

namespace {

// The rock's outline radius at corner i of n: broken and uneven, but the
// same stone in every build.
double rock_radius(int i) {
  const double BASE = 10.6;
  const std::uint32_t SHAPE_SEED = 7;
  return BASE * (0.72 + 0.28 * value_noise(i * 1.0, 0.0, SHAPE_SEED));
}

// Glowing molten cracks, in sprite pixels.
void add_cracks(cairo_t *cr) {
  const std::vector<std::vector<Point>> cracks = {
      {{-8.5, -1.0}, {-4.0, 0.5}, {-0.5, -1.5}, {3.0, 1.0}, {7.5, 0.0}},
      {{-0.5, -1.5}, {0.5, -5.5}, {-1.0, -8.5}},
      {{3.0, 1.0}, {1.5, 5.0}, {3.5, 8.0}}};
  for (const auto &crack : cracks) {
    cairo_move_to(cr, crack[0].x, crack[0].y);
    for (size_t i = 1; i < crack.size(); ++i) cairo_line_to(cr, crack[i].x, crack[i].y);
  }
}

}  // namespace

void draw_rock(Canvas &c, const Placement &p) {
  // Few corners give flat faces and sharp edges: a broken stone.
  const int CORNERS = 11;
  std::vector<Point> outline;
  for (int i = 0; i < CORNERS; ++i) {
    const double a = -PI + TWO_PI * i / CORNERS;
    const double r = rock_radius(i);
    outline.push_back(Point{r * std::cos(a), r * std::sin(a)});
  }
  const double RIM_WIDTH = 1.2;
  std::vector<Point> inset;
  for (const Point &q : outline) {
    const double r = std::hypot(q.x, q.y);
    inset.push_back(Point{q.x * (r - RIM_WIDTH) / r, q.y * (r - RIM_WIDTH) / r});
  }
  const double CRACK_WIDTH = 1.0;
  cairo_t *cr = c.cr();

  // Charcoal stone, shaded like a lumpy ball lit from the upper left.
  const Rgb STONE_LIT = rgb255(150, 145, 155);
  const Rgb STONE_SHADE = rgb255(16, 14, 20);
  const double lx = std::cos(LIGHT_ANGLE) * 0.6;
  const double ly = std::sin(LIGHT_ANGLE) * 0.6;
  const double lz = 0.8;
  const Canvas stone = colour_field(c.width(), c.height(), [&](double x, double y) {
    const Point l = p.to_local(x, y);
    const double r = 11.0;
    const double nx = l.x / r;
    const double ny = l.y / r;
    const double nz = std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
    double lit = std::max(0.0, nx * lx + ny * ly + nz * lz);
    const std::uint32_t TEXTURE_SEED = 3;
    const double pits = value_noise(l.x * 0.9 + 10.0, l.y * 0.9 + 10.0, TEXTURE_SEED);
    lit *= 0.55 + 0.6 * pits;
    return mix(STONE_SHADE, STONE_LIT, std::min(1.0, lit * lit));
  });
  set_field(cr, stone);
  cairo_save(cr);
  p.apply(cr);
  add_polygon(cr, outline);
  cairo_fill(cr);

  // Its edge glows red hot, like a meteor still burning.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  add_polygon(cr, outline);
  add_polygon(cr, inset);
  set_colour(cr, rgb255(200, 30, 10), 0.75);
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

  // Glowing molten cracks make it read as a hazard at a glance; they and
  // their glow stay on the stone.
  add_polygon(cr, outline);
  cairo_clip(cr);
  Canvas veins = mask_for(c);
  cairo_save(veins.cr());
  p.apply(veins.cr());
  add_polygon(veins.cr(), outline);
  cairo_clip(veins.cr());
  add_cracks(veins.cr());
  round_stroke(veins.cr(), CRACK_WIDTH);
  cairo_restore(veins.cr());
  blur(veins, std::max(1, static_cast<int>(std::lround(p.scale))));
  strengthen(veins, 1.3);
  set_colour(cr, rgb255(255, 50, 10));
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
  paint_through(cr, veins);
  cairo_restore(cr);
  // Hotter in the core.
  cairo_pattern_t *heat = cairo_pattern_create_radial(0.0, 0.0, 0.0, 0.0, 0.0, 0.7 / 0.06);
  add_fire_stops(heat, 0.3, 1.0);
  use_gradient(cr, heat);
  add_cracks(cr);
  round_stroke(cr, CRACK_WIDTH);
  cairo_restore(cr);
}

Canvas rock_picture() {
  Canvas c(ROCK_SIZE, ROCK_SIZE);
  draw_rock(c, Placement{ROCK_SIZE / 2.0, ROCK_SIZE / 2.0, 1.0, 0.0});
  return c;
}

// ---------------------------------------------------------------- arrow

Canvas arrow_picture() {
  // A notched arrowhead in the ship's colours, pointing right; the corners
  // stay clear so its turned square shows no box.
  Canvas c(ARROW_SIZE, ARROW_SIZE);
  cairo_t *cr = c.cr();
  add_polygon(cr, {{9.8, 5.0}, {0.6, 0.6}, {3.4, 5.0}, {0.6, 9.4}});
  set_colour(cr, rgb255(30, 80, 170));
  cairo_fill(cr);
  // White along the middle, blue toward the barbs.
  const Rgb BARB = rgb255(120, 210, 255);
  cairo_pattern_t *g = cairo_pattern_create_linear(0.0, 2.0, 0.0, 8.0);
  add_stop(g, 0.0, BARB);
  add_stop(g, 0.5, rgb255(255, 255, 255));
  add_stop(g, 1.0, BARB);
  use_gradient(cr, g);
  add_polygon(cr, {{8.0, 5.0}, {2.2, 2.3}, {4.3, 5.0}, {2.2, 7.7}});
  cairo_fill(cr);
  return c;
}

// ---------------------------------------------------------------- pointer

Canvas pointer_picture() {
  // Crosshair: four arms and a centre dot, white over a dark edge so it
  // shows on the bright menu as well as on the black playfield.
  Canvas c(POINTER_SIZE, POINTER_SIZE);
  cairo_t *cr = c.cr();
  const double mid = POINTER_SIZE / 2.0;
  const double GAP = 2.5;
  const double ARM = 7.0;
  const Point dirs[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  auto arms = [&] {
    for (const Point &d : dirs) {
      segment(cr, {mid + d.x * GAP, mid + d.y * GAP}, {mid + d.x * ARM, mid + d.y * ARM});
    }
  };
  const struct {
    Rgb colour;
    double arm_width;
    double dot_radius;
  } layers[] = {{rgb255(25, 20, 40), 2.6, 1.5}, {rgb255(255, 255, 255), 1.0, 0.6}};
  for (const auto &layer : layers) {
    set_colour(cr, layer.colour);
    arms();
    round_stroke(cr, layer.arm_width);
    circle(cr, mid, mid, layer.dot_radius);
    cairo_fill(cr);
  }
  return c;
}

// ---------------------------------------------------------------- menu

namespace {

void menu_background(Canvas &c) {
  const Rgb TOP = rgb255(SKY_TOP_INK.r, SKY_TOP_INK.g, SKY_TOP_INK.b);
  const Rgb BOTTOM = rgb255(SKY_BOTTOM_INK.r, SKY_BOTTOM_INK.g, SKY_BOTTOM_INK.b);
  const std::uint32_t NEBULA_SEED = 11;
  const Canvas sky = colour_field(c.width(), c.height(), [&](double x, double y) {
    const double t = y / SCREEN_HEIGHT;
    Rgb col = mix(TOP, BOTTOM, t * t);
    // Four octaves of soft noise: a faint violet nebula low on the screen.
    double n = 0.0;
    double weight = 0.5;
    double size = 160.0;
    for (int octave = 0; octave < 4; ++octave) {
      // Each octave turned a little, so the noise lattice never lines up.
      const double a = 0.7 * (octave + 1);
      const double u = (x * std::cos(a) - y * std::sin(a)) / size;
      const double v = (x * std::sin(a) + y * std::cos(a)) / size;
      n += weight * value_noise(u, v, NEBULA_SEED + octave);
      weight *= 0.5;
      size *= 0.5;
    }
    const double band = std::exp(-std::pow((y - 330.0) / 170.0, 2.0));
    const double s = std::max(0.0, std::min(1.0, (n - 0.4) / (0.85 - 0.4)));
    const double cloud = s * s * (3.0 - 2.0 * s) * band;
    col.r += cloud * 0.16;
    col.g += cloud * 0.04;
    col.b += cloud * 0.17;
    return col;
  });
  set_field(c.cr(), sky);
  cairo_paint(c.cr());
}

void menu_stars(Canvas &c) {
  const int STARS = 260;
  const std::uint32_t STAR_SEED = 2024;
  // The top line's rows stay dark, and a little more, so the score line reads.
  const int FIRST_ROW = HUD_HEIGHT + 2;
  Random rng(STAR_SEED);
  Canvas dots = mask_for(c);
  Canvas halos = mask_for(c);
  for (int i = 0; i < STARS; ++i) {
    const int x = static_cast<int>(rng.range(0, SCREEN_WIDTH));
    const int y = static_cast<int>(rng.range(FIRST_ROW, SCREEN_HEIGHT));
    // Mostly faint stars, a few bright ones.
    const double b = std::pow(rng.uniform(), 3.0);
    plot(dots, x, y, 0.15 + 0.85 * b);
    if (b > 0.5) plot(halos, x, y, 1.0);
  }
  // A hint of colour: bluish on the left, warmer on the right.
  cairo_pattern_t *tint = cairo_pattern_create_linear(0.0, 0.0, SCREEN_WIDTH, 0.0);
  add_stop(tint, 0.0, rgb255(190, 210, 255));
  add_stop(tint, 1.0, rgb255(255, 235, 200));
  use_gradient(c.cr(), tint);
  add_light(c, dots);
  blur(halos, 1);
  strengthen(halos, 2.5);
  set_colour(c.cr(), rgb255(170, 190, 255));
  add_light(c, halos);
}

// A fiery orbit around the title, with a small ship riding it: the game's
// idea in one picture.
void menu_orbit(Canvas &c, double cx, double cy) {
  const double RX = 265.0;
  const double RY = 58.0;
  const double TILT = -0.10;
  const double TRAIL_START = -2.2;  // radians along the ellipse
  const double SHIP_AT = 0.40;
  auto at = [&](double t) {
    const double ex = RX * std::cos(t);
    const double ey = RY * std::sin(t);
    return Point{cx + ex * std::cos(TILT) - ey * std::sin(TILT),
                 cy + ex * std::sin(TILT) + ey * std::cos(TILT)};
  };
  cairo_t *cr = c.cr();
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, TILT);
  cairo_scale(cr, RX, RY);
  circle(cr, 0.0, 0.0, 1.0);
  cairo_restore(cr);
  set_colour(cr, rgb255(90, 70, 120), 0.5);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);

  // The trail thickens and brightens toward the ship, as the particles do in
  // play; its colour follows the position along the ellipse.
  const double span = SHIP_AT - TRAIL_START;
  const int STEPS = 450;
  Canvas trail = mask_for(c);
  tapered_stroke(
      trail.cr(), [&](double u) { return at(TRAIL_START + span * u); }, STEPS, 1.0, 4.0);
  cairo_fill(trail.cr());
  const Canvas glow = colour_field(c.width(), c.height(), [&](double x, double y) {
    // Undo the tilt to find how far along the trail this pixel lies.
    const double dx = x - cx;
    const double dy = y - cy;
    const double ex = dx * std::cos(TILT) + dy * std::sin(TILT);
    const double ey = -dx * std::sin(TILT) + dy * std::cos(TILT);
    double t = std::atan2(ey / RY, ex / RX);
    if (t < TRAIL_START) t += TWO_PI;
    const double u = std::max(0.0, std::min(1.0, (t - TRAIL_START) / span));
    return scale(fire(1.0 - u), 0.25 + 0.75 * u);
  });
  set_field(cr, glow);
  add_light(c, trail);

  const Point s = at(SHIP_AT);
  const Point ahead = at(SHIP_AT + 0.01);
  const double heading = std::atan2(ahead.y - s.y, ahead.x - s.x);
  Canvas halo = mask_for(c);
  circle(halo.cr(), s.x, s.y, 10.0);
  cairo_fill(halo.cr());
  blur(halo, 6);
  set_colour(cr, rgb255(255, 150, 40));
  add_light(c, halo, 0.8);
  draw_ship(c, Placement{s.x, s.y, 1.4, heading});
}

void menu_title(Canvas &c, const Lettering &type) {
  const int TITLE_PX = 100;
  const int BASELINE = 160;
  const char *const TITLE = "Gyrovel";
  auto letters = [&] {
    Canvas m = mask_for(c);
    text_path_centred(m.cr(), type.bold, TITLE_PX, TITLE, CENTRE_X, BASELINE);
    cairo_fill(m.cr());
    return m;
  };
  cairo_t *cr = c.cr();
  Canvas glow = letters();
  blur(glow, 9);
  set_colour(cr, rgb255(255, 90, 10));
  add_light(c, glow, 0.9);
  // A dark edge keeps the letters crisp over their own glow.
  Canvas edge = letters();
  blur(edge, 2);
  strengthen(edge, 3.0);
  set_colour(cr, rgb255(40, 8, 4));
  paint_through(cr, edge, 0.85);
  // White-hot at the cap line, dark red a little below the baseline.
  const double top = BASELINE - 0.73 * TITLE_PX;  // cap height of the face
  const double RAMP_AT_BASELINE = 0.85;
  fire_along(cr, 0.0, top, 0.0, top + (BASELINE - top) / RAMP_AT_BASELINE, 0.0, 1.0);
  text_path_centred(cr, type.bold, TITLE_PX, TITLE, CENTRE_X, BASELINE);
  cairo_fill(cr);
}

void menu_how_to(Canvas &c, const Lettering &type) {
  const int PX = 16;
  const Rgb TEXT = rgb255(215, 215, 230);
  const int FIRST_BASELINE = 222;
  const int LINE_GAP = 24;
  cairo_t *cr = c.cr();
  set_colour(cr, TEXT);
  text_path_centred(cr, type.regular, PX, "Click to drop a pivot: the ship swings around it.",
                    CENTRE_X, FIRST_BASELINE);
  cairo_fill(cr);
  // Second line: the two things on the field, each shown beside its word.
  const std::string collect = "Collect the gems,";
  const std::string avoid = "avoid the rocks.";
  const int ICON_ROOM = 24;
  const int gap = text_width(type.regular, PX, " ");
  const int total = ICON_ROOM + text_width(type.regular, PX, collect) + gap + ICON_ROOM +
                    text_width(type.regular, PX, avoid);
  int x = (SCREEN_WIDTH - total) / 2;
  const int baseline = FIRST_BASELINE + LINE_GAP;
  draw_gem(c, Placement{x + 9.0, baseline - 5.5, 1.0, 0.0});
  x += ICON_ROOM;
  set_colour(cr, TEXT);
  text_path(cr, type.regular, PX, collect, x, baseline);
  cairo_fill(cr);
  x += text_width(type.regular, PX, collect) + gap;
  draw_rock(c, Placement{x + 10.0, baseline - 5.5, 1.0, 0.0});
  x += ICON_ROOM;
  set_colour(cr, TEXT);
  text_path(cr, type.regular, PX, avoid, x, baseline);
  cairo_fill(cr);
}

// The symbol inside a hot spot's circle says what it chooses.
void hot_spot_icon(cairo_t *cr, const HotSpot &h) {
  set_colour(cr, rgb255(255, 240, 200));
  const double x = h.x;
  const double y = h.y;
  switch (h.choice) {
    case MENU_PLAY:
      add_polygon(cr, {{x - 8, y - 13}, {x + 14, y}, {x - 8, y + 13}});
      cairo_fill(cr);
      break;
    case MENU_CREDITS: {
      // A five-pointed star.
      std::vector<Point> star;
      for (int i = 0; i < 10; ++i) {
        const double a = -PI / 2 + PI * i / 5;
        const double r = (i % 2) ? 6.0 : 15.0;
        star.push_back(Point{x + r * std::cos(a), y + 1.5 + r * std::sin(a)});
      }
      add_polygon(cr, star);
      cairo_fill(cr);
      break;
    }
    case MENU_QUIT: {
      const double ARM = 10.0;
      segment(cr, {x - ARM, y - ARM}, {x + ARM, y + ARM});
      segment(cr, {x - ARM, y + ARM}, {x + ARM, y - ARM});
      round_stroke(cr, 5.0);
      break;
    }
  }
}

void menu_hot_spots(Canvas &c, const Lettering &type) {
  const int LABEL_PX = 20;
  const int LABEL_GAP = 26;  // from the circle's bottom edge to the baseline
  // The rim lies just inside the circle where clicks count.
  const double RIM_WIDTH = 3.0;
  cairo_t *cr = c.cr();
  for (const HotSpot &h : HOT_SPOTS) {
    const double r = HOT_SPOT_RADIUS;
    const double top = h.y - r;
    // Dark glass inside, so the sparkle of a hovered button shows well.
    across(cr, rgb255(60, 30, 20), rgb255(12, 6, 16), top, h.y + r);
    circle(cr, h.x, h.y, r);
    fill_with_alpha(cr, 0.85);

    auto rim = [&](cairo_t *on) {
      cairo_set_fill_rule(on, CAIRO_FILL_RULE_EVEN_ODD);
      circle(on, h.x, h.y, r);
      circle(on, h.x, h.y, r - RIM_WIDTH);
      cairo_fill(on);
      cairo_set_fill_rule(on, CAIRO_FILL_RULE_WINDING);
    };
    Canvas glow = mask_for(c);
    rim(glow.cr());
    blur(glow, 3);
    set_colour(cr, rgb255(255, 110, 20));
    add_light(c, glow, 0.9);
    fire_along(cr, 0.0, top, 0.0, h.y + r, 0.1, 0.7);
    rim(cr);
    hot_spot_icon(cr, h);

    const int baseline = h.y + HOT_SPOT_RADIUS + LABEL_GAP;
    Canvas shadow = mask_for(c);
    text_path_centred(shadow.cr(), type.bold, LABEL_PX, h.label, h.x, baseline);
    cairo_fill(shadow.cr());
    blur(shadow, 2);
    set_colour(cr, rgb255(0, 0, 0));
    paint_through(cr, shadow, 0.8);
    set_colour(cr, rgb255(255, 255, 255));
    text_path_centred(cr, type.bold, LABEL_PX, h.label, h.x, baseline);
    cairo_fill(cr);
  }
}

}  // namespace

Canvas menu_picture(const Lettering &type) {
  Canvas c(SCREEN_WIDTH, SCREEN_HEIGHT);
  menu_background(c);
  menu_stars(c);
  const double TITLE_CENTRE_Y = 122.0;
  menu_orbit(c, CENTRE_X, TITLE_CENTRE_Y);
  menu_title(c, type);
  menu_how_to(c, type);
  menu_hot_spots(c, type);
  return c;
}

// ---------------------------------------------------------------- icon

Canvas icon_picture(int size) {
  // The ship climbing out of a fiery turn, on a dark rounded tile. Drawn on
  // a 32-unit grid, scaled to the size asked for, so each size is sharp.
  Canvas c(size, size);
  cairo_t *cr = c.cr();
  const double k = size / static_cast<double>(ICON_SIZE);
  const double CORNER = 6.0 * k;
  const double n = size;
  cairo_new_sub_path(cr);
  cairo_arc(cr, n - CORNER, CORNER, CORNER, -PI / 2, 0.0);
  cairo_arc(cr, n - CORNER, n - CORNER, CORNER, 0.0, PI / 2);
  cairo_arc(cr, CORNER, n - CORNER, CORNER, PI / 2, PI);
  cairo_arc(cr, CORNER, CORNER, CORNER, PI, 1.5 * PI);
  cairo_close_path(cr);
  across(cr, rgb255(24, 18, 48), rgb255(6, 4, 14), 0.0, n);
  cairo_fill(cr);

  // A stretch of the orbit, hot near the ship.
  const double ORBIT_R = 12.0 * k;
  const Point pivot{11.0 * k, 21.0 * k};
  const double ARC_START = 0.5 * PI;
  const double ARC_SPAN = 1.2 * PI;
  const int STEPS = 60;
  Canvas arc = mask_for(c);
  tapered_stroke(
      arc.cr(),
      [&](double u) {
        const double a = ARC_START + ARC_SPAN * u;
        return Point{pivot.x + ORBIT_R * std::cos(a), pivot.y + ORBIT_R * std::sin(a)};
      },
      STEPS, 1.0 * k, 2.5 * k);
  cairo_fill(arc.cr());
  const Canvas heat = colour_field(size, size, [&](double x, double y) {
    double a = std::atan2(y - pivot.y, x - pivot.x);
    if (a < ARC_START) a += TWO_PI;
    const double u = std::max(0.0, std::min(1.0, (a - ARC_START) / ARC_SPAN));
    return scale(fire(1.0 - u), 0.3 + 0.7 * u);
  });
  set_field(cr, heat);
  add_light(c, arc);
  const double SHIP_TURN = -PI / 4.0;  // heading up and to the right
  draw_ship(c, Placement{19.0 * k, 12.5 * k, 1.05 * k, SHIP_TURN});
  return c;
}

}  // namespace gen
