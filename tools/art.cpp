#include "art.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace gen {

namespace {

constexpr double PI = 3.14159265358979323846;

// Light falls from the upper left of an unturned sprite.
constexpr double LIGHT_ANGLE = -3.0 * PI / 4.0;

std::vector<Point> placed(const Placement &p, const std::vector<Point> &local) {
  std::vector<Point> out;
  out.reserve(local.size());
  for (const Point &q : local) out.push_back(p.to_canvas(q.x, q.y));
  return out;
}

std::vector<Point> mirrored(const std::vector<Point> &poly) {
  std::vector<Point> out;
  for (auto it = poly.rbegin(); it != poly.rend(); ++it) out.push_back(Point{it->x, -it->y});
  return out;
}

std::vector<Point> ellipse_points(double cu, double cv, double ru, double rv) {
  const int SEGMENTS = 32;
  std::vector<Point> out;
  for (int i = 0; i < SEGMENTS; ++i) {
    const double a = 2 * PI * i / SEGMENTS;
    out.push_back(Point{cu + ru * std::cos(a), cv + rv * std::sin(a)});
  }
  return out;
}

Mask placed_polygon(const Canvas &c, const Placement &p, const std::vector<Point> &local) {
  return polygon_mask(c.width(), c.height(), placed(p, local));
}

// A colour that varies along the local v axis (across the sprite).
ColourFn across(const Placement &p, Rgb top, Rgb bottom, double v0, double v1) {
  return [=](double x, double y) {
    const double v = p.to_local(x, y).y;
    const double t = std::max(0.0, std::min(1.0, (v - v0) / (v1 - v0)));
    return mix(top, bottom, t);
  };
}

double smoothstep(double edge0, double edge1, double v) {
  const double t = std::max(0.0, std::min(1.0, (v - edge0) / (edge1 - edge0)));
  return t * t * (3.0 - 2.0 * t);
}

// The fire ramp of the game's particles, t = 0 white-hot to 1 dark red.
Rgb fire(double t) {
  const Rgb WHITE = rgb255(255, 255, 235);
  const Rgb YELLOW = rgb255(255, 220, 60);
  const Rgb ORANGE = rgb255(245, 130, 20);
  const Rgb DARK_RED = rgb255(140, 20, 10);
  t = std::max(0.0, std::min(1.0, t));
  if (t < 0.25) return mix(WHITE, YELLOW, t / 0.25);
  if (t < 0.6) return mix(YELLOW, ORANGE, (t - 0.25) / 0.35);
  return mix(ORANGE, DARK_RED, (t - 0.6) / 0.4);
}

}  // namespace

Point Placement::to_canvas(double u, double v) const {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return Point{cx + scale * (u * c - v * s), cy + scale * (u * s + v * c)};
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
  const std::vector<Point> lower_wing = mirrored(upper_wing);
  const std::vector<Point> hull = {{11.6, 0.0}, {5.0, -3.4},  {-6.0, -3.4}, {-10.2, -2.2},
                                   {-10.2, 2.2}, {-6.0, 3.4}, {5.0, 3.4}};
  const std::vector<Point> upper_fin = {{-2.0, -3.0}, {-8.5, -5.2}, {-10.2, -5.2}, {-9.0, -2.6}};

  // Engine glow first: the hull covers its inner half.
  const Mask engine = circle_mask(c.width(), c.height(), p.to_canvas(-10.4, 0).x,
                                  p.to_canvas(-10.4, 0).y, 2.6 * p.scale);
  c.paint(engine, [&](double x, double y) {
    const Point l = p.to_local(x, y);
    const double d = std::hypot(l.x + 10.4, l.y) / 2.6;
    return fire(0.15 + 0.7 * d);
  });

  const Rgb WING_LIGHT = rgb255(120, 170, 255);
  const Rgb WING_DARK = rgb255(30, 60, 150);
  c.paint(placed_polygon(c, p, upper_wing), across(p, WING_LIGHT, WING_DARK, -9.6, -2.6));
  c.paint(placed_polygon(c, p, lower_wing), across(p, WING_DARK, rgb255(20, 40, 110), 2.6, 9.6));
  // A bright leading edge along each wing, so the sweep reads when turned.
  c.paint(segment_mask(c.width(), c.height(), p.to_canvas(3.2, -3.0), p.to_canvas(-6.8, -9.2),
                       0.9 * p.scale),
          solid(rgb255(200, 225, 255)), 0.9);
  c.paint(segment_mask(c.width(), c.height(), p.to_canvas(3.2, 3.0), p.to_canvas(-6.8, 9.2),
                       0.9 * p.scale),
          solid(rgb255(120, 150, 210)), 0.8);

  const Rgb HULL_LIGHT = rgb255(235, 240, 250);
  const Rgb HULL_MID = rgb255(170, 180, 200);
  const Rgb HULL_DARK = rgb255(80, 88, 110);
  c.paint(placed_polygon(c, p, hull), [&](double x, double y) {
    const Point l = p.to_local(x, y);
    const double t = (l.y + 3.4) / 6.8;  // 0 at the lit top edge
    return t < 0.45 ? mix(HULL_LIGHT, HULL_MID, t / 0.45) : mix(HULL_MID, HULL_DARK, (t - 0.45) / 0.55);
  });
  c.paint(placed_polygon(c, p, upper_fin), solid(rgb255(150, 190, 255)), 0.55);

  // Canopy: deep blue glass with a bright glint.
  c.paint(placed_polygon(c, p, ellipse_points(3.2, 0.0, 3.4, 1.7)),
          across(p, rgb255(120, 240, 255), rgb255(10, 70, 140), -1.7, 1.7));
  c.paint(circle_mask(c.width(), c.height(), p.to_canvas(4.4, -0.7).x, p.to_canvas(4.4, -0.7).y,
                      0.75 * p.scale),
          solid(rgb255(255, 255, 255)), 0.9);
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
  const Rgb GEM = rgb255(60, 255, 150);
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

  // A dark rim around the whole stone keeps it crisp on any background.
  const double RIM_WIDTH = 0.9;
  const std::vector<Point> outline = {{table_l.x - 0.4, TABLE_Y - RIM_WIDTH},
                                      {table_r.x + 0.4, TABLE_Y - RIM_WIDTH},
                                      {GIRDLE_HALF + RIM_WIDTH, GIRDLE_Y},
                                      {0.0, TIP_Y + 1.3 * RIM_WIDTH},
                                      {-GIRDLE_HALF - RIM_WIDTH, GIRDLE_Y}};
  c.paint(placed_polygon(c, p, outline), solid(RIM));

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
    c.paint(placed_polygon(c, p, f.poly), solid(mix(GEM_DEEP, GEM, f.light)));
  }
  // The crown's left edge catches the light.
  c.paint(segment_mask(c.width(), c.height(), p.to_canvas(table_l.x, table_l.y),
                       p.to_canvas(girdle_l.x + 0.4, girdle_l.y), 0.8 * p.scale),
          solid(rgb255(210, 255, 230)), 0.8);

  // A four-pointed glint on the table.
  const Point g = p.to_canvas(-1.6, -4.2);
  const double arm = 2.4 * p.scale;
  const double thick = 0.8 * p.scale;
  Mask glint = segment_mask(c.width(), c.height(), Point{g.x - arm, g.y}, Point{g.x + arm, g.y}, thick);
  glint.add(segment_mask(c.width(), c.height(), Point{g.x, g.y - arm}, Point{g.x, g.y + arm}, thick));
  c.paint(glint, solid(rgb255(255, 255, 255)), 0.95);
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

}  // namespace

void draw_rock(Canvas &c, const Placement &p) {
  // Few corners give flat faces and sharp edges: a broken stone.
  const int CORNERS = 11;
  std::vector<Point> outline;
  for (int i = 0; i < CORNERS; ++i) {
    const double a = -PI + 2 * PI * i / CORNERS;
    const double r = rock_radius(i);
    outline.push_back(Point{r * std::cos(a), r * std::sin(a)});
  }
  const Mask body = placed_polygon(c, p, outline);
  std::vector<Point> inset;
  const double RIM_WIDTH = 1.2;
  for (const Point &q : outline) {
    const double r = std::hypot(q.x, q.y);
    inset.push_back(Point{q.x * (r - RIM_WIDTH) / r, q.y * (r - RIM_WIDTH) / r});
  }
  Mask rim = body;
  rim.cut(placed_polygon(c, p, inset));

  // Charcoal stone, shaded like a lumpy ball lit from the upper left.
  const Rgb STONE_LIT = rgb255(150, 145, 155);
  const Rgb STONE_SHADE = rgb255(16, 14, 20);
  const double lx = std::cos(LIGHT_ANGLE) * 0.6;
  const double ly = std::sin(LIGHT_ANGLE) * 0.6;
  const double lz = 0.8;
  c.paint(body, [&](double x, double y) {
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

  // Its edge glows red hot, like a meteor still burning.
  c.paint(rim, solid(rgb255(200, 30, 10)), 0.75);

  // Glowing molten cracks make it read as a hazard at a glance.
  const std::vector<std::vector<Point>> cracks = {
      {{-8.5, -1.0}, {-4.0, 0.5}, {-0.5, -1.5}, {3.0, 1.0}, {7.5, 0.0}},
      {{-0.5, -1.5}, {0.5, -5.5}, {-1.0, -8.5}},
      {{3.0, 1.0}, {1.5, 5.0}, {3.5, 8.0}}};
  Mask veins(c.width(), c.height());
  for (const auto &crack : cracks) {
    for (size_t i = 0; i + 1 < crack.size(); ++i) {
      add_segment(veins, p.to_canvas(crack[i].x, crack[i].y),
                  p.to_canvas(crack[i + 1].x, crack[i + 1].y), 1.0 * p.scale);
    }
  }
  veins.clip(body);
  const int GLOW_RADIUS = std::max(1, static_cast<int>(std::lround(p.scale)));
  Mask glow = blurred(veins, GLOW_RADIUS);
  glow.clip(body);
  c.add_light(glow, solid(rgb255(255, 50, 10)), 1.3);
  c.paint(veins, [&](double x, double y) {
    const Point l = p.to_local(x, y);
    return fire(0.3 + 0.06 * std::hypot(l.x, l.y));  // hotter in the core
  });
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
  const std::vector<Point> outer = {{9.8, 5.0}, {0.6, 0.6}, {3.4, 5.0}, {0.6, 9.4}};
  const std::vector<Point> inner = {{8.0, 5.0}, {2.2, 2.3}, {4.3, 5.0}, {2.2, 7.7}};
  c.paint(polygon_mask(ARROW_SIZE, ARROW_SIZE, outer), solid(rgb255(30, 80, 170)));
  c.paint(polygon_mask(ARROW_SIZE, ARROW_SIZE, inner), [](double, double y) {
    return mix(rgb255(255, 255, 255), rgb255(120, 210, 255), std::fabs(y - 5.0) / 3.0);
  });
  return c;
}

// ---------------------------------------------------------------- pointer

Canvas pointer_picture() {
  // Crosshair: four arms and a centre dot, white over a dark edge so it
  // shows on the bright menu as well as on the black playfield.
  Canvas c(POINTER_SIZE, POINTER_SIZE);
  const double mid = POINTER_SIZE / 2.0;
  const double GAP = 2.5;
  const double ARM = 7.0;
  const double CORE = 1.0;
  const double EDGE = 2.6;
  const Point dirs[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  Mask edge(POINTER_SIZE, POINTER_SIZE);
  Mask core(POINTER_SIZE, POINTER_SIZE);
  for (const Point &d : dirs) {
    const Point a{mid + d.x * GAP, mid + d.y * GAP};
    const Point b{mid + d.x * ARM, mid + d.y * ARM};
    edge.add(segment_mask(POINTER_SIZE, POINTER_SIZE, a, b, EDGE));
    core.add(segment_mask(POINTER_SIZE, POINTER_SIZE, a, b, CORE));
  }
  edge.add(circle_mask(POINTER_SIZE, POINTER_SIZE, mid, mid, 1.5));
  core.add(circle_mask(POINTER_SIZE, POINTER_SIZE, mid, mid, 0.6));
  c.paint(edge, solid(rgb255(25, 20, 40)));
  c.paint(core, solid(rgb255(255, 255, 255)));
  return c;
}

// ---------------------------------------------------------------- menu

namespace {

// The hot spots of the title menu: the game tests clicks against these very
// circles, so the picture must draw them exactly here.
struct HotSpot {
  int x;
  int y;
  const char *label;
  int icon;  // which symbol goes inside
};
constexpr int HOT_SPOT_RADIUS = 32;
enum { ICON_PLAY, ICON_CREDITS, ICON_QUIT };
const HotSpot HOT_SPOTS[] = {
    {320, 334, "Play", ICON_PLAY},
    {115, 400, "Credits", ICON_CREDITS},
    {522, 400, "Quit", ICON_QUIT},
};

// The score line is printed over rows 0..15; they stay dark.
constexpr int SCORE_LINE_ROWS = 18;

void menu_background(Canvas &c) {
  const Rgb TOP = rgb255(2, 2, 10);
  const Rgb BOTTOM = rgb255(22, 10, 34);
  const std::uint32_t NEBULA_SEED = 11;
  c.fill([&](double x, double y) {
    const double t = y / MENU_HEIGHT;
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
    const double cloud = smoothstep(0.4, 0.85, n) * band;
    col.r += cloud * 0.16;
    col.g += cloud * 0.04;
    col.b += cloud * 0.17;
    return col;
  });
}

void menu_stars(Canvas &c) {
  const int STARS = 260;
  const std::uint32_t STAR_SEED = 2024;
  Random rng(STAR_SEED);
  Mask dots(MENU_WIDTH, MENU_HEIGHT);
  Mask halos(MENU_WIDTH, MENU_HEIGHT);
  for (int i = 0; i < STARS; ++i) {
    const int x = static_cast<int>(rng.range(0, MENU_WIDTH));
    const int y = static_cast<int>(rng.range(SCORE_LINE_ROWS, MENU_HEIGHT));
    // Mostly faint stars, a few bright ones.
    const double b = std::pow(rng.uniform(), 3.0);
    const float brightness = static_cast<float>(0.15 + 0.85 * b);
    dots.set(x, y, std::max(dots.at(x, y), brightness));
    if (b > 0.5) halos.set(x, y, 1.0f);
  }
  c.add_light(dots, [](double x, double) {
    // A hint of colour: bluish on the left, warmer on the right.
    return mix(rgb255(190, 210, 255), rgb255(255, 235, 200), x / MENU_WIDTH);
  }, 1.0);
  c.add_light(blurred(halos, 1), solid(rgb255(170, 190, 255)), 2.5);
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
  const int STEPS = 900;
  Mask faint(MENU_WIDTH, MENU_HEIGHT);
  for (int i = 0; i < STEPS; ++i) {
    const double t = 2 * PI * i / STEPS;
    add_segment(faint, at(t), at(t + 2 * PI / STEPS), 1.0);
  }
  c.paint(faint, solid(rgb255(90, 70, 120)), 0.5);
  // The trail thickens and brightens toward the ship, as the particles do in
  // play; its colour follows the position along the ellipse.
  const double span = SHIP_AT - TRAIL_START;
  Mask trail(MENU_WIDTH, MENU_HEIGHT);
  for (int i = 0; i < STEPS / 2; ++i) {
    const double u = static_cast<double>(i) / (STEPS / 2);
    add_segment(trail, at(TRAIL_START + span * u), at(TRAIL_START + span * (u + 2.0 / STEPS)),
                1.0 + 3.0 * u);
  }
  c.add_light(trail, [&](double x, double y) {
    // Undo the tilt to find how far along the trail this pixel lies.
    const double dx = x - cx;
    const double dy = y - cy;
    const double ex = dx * std::cos(TILT) + dy * std::sin(TILT);
    const double ey = -dx * std::sin(TILT) + dy * std::cos(TILT);
    double t = std::atan2(ey / RY, ex / RX);
    if (t < TRAIL_START) t += 2 * PI;
    const double u = std::max(0.0, std::min(1.0, (t - TRAIL_START) / span));
    return scale(fire(1.0 - u), 0.25 + 0.75 * u);
  }, 1.0);
  const Point s = at(SHIP_AT);
  const Point ahead = at(SHIP_AT + 0.01);
  const double heading = std::atan2(ahead.y - s.y, ahead.x - s.x);
  Mask glow = circle_mask(MENU_WIDTH, MENU_HEIGHT, s.x, s.y, 10.0);
  c.add_light(blurred(glow, 6), solid(rgb255(255, 150, 40)), 0.8);
  draw_ship(c, Placement{s.x, s.y, 1.4, heading});
}

void menu_title(Canvas &c, const Lettering &type) {
  const int TITLE_PX = 100;
  const int BASELINE = 160;
  const Mask letters =
      text_mask_centred(MENU_WIDTH, MENU_HEIGHT, type.bold, TITLE_PX, "Gyrovel", MENU_WIDTH / 2, BASELINE);
  c.add_light(blurred(letters, 9), solid(rgb255(255, 90, 10)), 0.9);
  // A dark edge keeps the letters crisp over their own glow.
  Mask edge = blurred(letters, 2);
  for (int y = 0; y < MENU_HEIGHT; ++y) {
    for (int x = 0; x < MENU_WIDTH; ++x) edge.set(x, y, std::min(1.0f, edge.at(x, y) * 3.0f));
  }
  c.paint(edge, solid(rgb255(40, 8, 4)), 0.85);
  const double top = BASELINE - 0.73 * TITLE_PX;  // cap height of the face
  c.paint(letters, [&](double, double y) { return fire((y - top) / (BASELINE - top) * 0.85); });
}

void menu_how_to(Canvas &c, const Lettering &type) {
  const int PX = 16;
  const Rgb TEXT = rgb255(215, 215, 230);
  const int FIRST_BASELINE = 222;
  const int LINE_GAP = 24;
  c.paint(text_mask_centred(MENU_WIDTH, MENU_HEIGHT, type.regular, PX,
                            "Click to drop a pivot: the ship swings around it.", MENU_WIDTH / 2,
                            FIRST_BASELINE),
          solid(TEXT));
  // Second line: the two things on the field, each shown beside its word.
  const std::string collect = "Collect the gems";
  const std::string avoid = "avoid the rocks.";
  const int ICON_ROOM = 24;
  const int gap = text_width(type.regular, PX, " ");
  const int total = ICON_ROOM + text_width(type.regular, PX, collect + ",") + gap + ICON_ROOM +
                    text_width(type.regular, PX, avoid);
  int x = (MENU_WIDTH - total) / 2;
  const int baseline = FIRST_BASELINE + LINE_GAP;
  draw_gem(c, Placement{x + 9.0, baseline - 5.5, 1.0, 0.0});
  x += ICON_ROOM;
  c.paint(text_mask(MENU_WIDTH, MENU_HEIGHT, type.regular, PX, collect + ",", x, baseline),
          solid(TEXT));
  x += text_width(type.regular, PX, collect + ",") + gap;
  draw_rock(c, Placement{x + 10.0, baseline - 5.5, 1.0, 0.0});
  x += ICON_ROOM;
  c.paint(text_mask(MENU_WIDTH, MENU_HEIGHT, type.regular, PX, avoid, x, baseline), solid(TEXT));
}

void hot_spot_icon(Canvas &c, const HotSpot &h) {
  const Rgb ICON = rgb255(255, 240, 200);
  const double x = h.x;
  const double y = h.y;
  switch (h.icon) {
    case ICON_PLAY:
      c.paint(polygon_mask(MENU_WIDTH, MENU_HEIGHT, {{x - 8, y - 13}, {x + 14, y}, {x - 8, y + 13}}),
              solid(ICON));
      break;
    case ICON_CREDITS: {
      // A five-pointed star.
      std::vector<Point> star;
      for (int i = 0; i < 10; ++i) {
        const double a = -PI / 2 + PI * i / 5;
        const double r = (i % 2) ? 6.0 : 15.0;
        star.push_back(Point{x + r * std::cos(a), y + 1.5 + r * std::sin(a)});
      }
      c.paint(polygon_mask(MENU_WIDTH, MENU_HEIGHT, star), solid(ICON));
      break;
    }
    case ICON_QUIT: {
      const double ARM = 10.0;
      Mask cross = segment_mask(MENU_WIDTH, MENU_HEIGHT, {x - ARM, y - ARM}, {x + ARM, y + ARM}, 5.0);
      cross.add(segment_mask(MENU_WIDTH, MENU_HEIGHT, {x - ARM, y + ARM}, {x + ARM, y - ARM}, 5.0));
      c.paint(cross, solid(ICON));
      break;
    }
  }
}

void menu_hot_spots(Canvas &c, const Lettering &type) {
  const int LABEL_PX = 20;
  const int LABEL_GAP = 26;  // from the circle's bottom edge to the baseline
  for (const HotSpot &h : HOT_SPOTS) {
    const double r = HOT_SPOT_RADIUS;
    // Dark glass inside, so the sparkle of a hovered button shows well.
    c.paint(circle_mask(MENU_WIDTH, MENU_HEIGHT, h.x, h.y, r), [&](double, double y) {
      return mix(rgb255(60, 30, 20), rgb255(12, 6, 16), (y - (h.y - r)) / (2 * r));
    }, 0.85);
    // The rim lies just inside the clickable circle, whose edge is radius 32.
    const Mask rim = ring_mask(MENU_WIDTH, MENU_HEIGHT, h.x, h.y, r - 3.0, r);
    c.add_light(blurred(rim, 3), solid(rgb255(255, 110, 20)), 0.9);
    c.paint(rim, [&](double, double y) { return fire(0.1 + 0.6 * (y - (h.y - r)) / (2 * r)); });
    hot_spot_icon(c, h);
    const Mask label = text_mask_centred(MENU_WIDTH, MENU_HEIGHT, type.bold, LABEL_PX, h.label, h.x,
                                         h.y + HOT_SPOT_RADIUS + LABEL_GAP);
    c.paint(blurred(label, 2), solid(rgb255(0, 0, 0)), 0.8);
    c.paint(label, solid(rgb255(255, 255, 255)));
  }
}

}  // namespace

Canvas menu_picture(const Lettering &type) {
  Canvas c(MENU_WIDTH, MENU_HEIGHT);
  menu_background(c);
  menu_stars(c);
  const double TITLE_CENTRE_Y = 122.0;
  menu_orbit(c, MENU_WIDTH / 2.0, TITLE_CENTRE_Y);
  menu_title(c, type);
  menu_how_to(c, type);
  menu_hot_spots(c, type);
  return c;
}

// ---------------------------------------------------------------- icon

Canvas icon_picture() {
  // The ship climbing out of a fiery turn, on a dark rounded tile.
  Canvas c(ICON_SIZE, ICON_SIZE);
  const double CORNER = 6.0;
  const double n = ICON_SIZE;
  const Mask tile = shape_mask(ICON_SIZE, ICON_SIZE, 0, 0, n, n, [&](double x, double y) {
    const double dx = std::max({CORNER - x, x - (n - CORNER), 0.0});
    const double dy = std::max({CORNER - y, y - (n - CORNER), 0.0});
    return dx * dx + dy * dy < CORNER * CORNER;
  });
  c.paint(tile, [&](double, double y) { return mix(rgb255(24, 18, 48), rgb255(6, 4, 14), y / n); });
  // A quarter of the orbit, hot near the ship.
  const double ORBIT_R = 12.0;
  const Point pivot{11.0, 21.0};
  const int STEPS = 60;
  const double ARC_START = 0.5 * PI;
  const double ARC_SPAN = 1.2 * PI;
  Mask arc(ICON_SIZE, ICON_SIZE);
  for (int i = 0; i < STEPS; ++i) {
    const double u = static_cast<double>(i) / STEPS;
    const double a0 = ARC_START + ARC_SPAN * u;
    const double a1 = ARC_START + ARC_SPAN * (u + 1.0 / STEPS);
    add_segment(arc, {pivot.x + ORBIT_R * std::cos(a0), pivot.y + ORBIT_R * std::sin(a0)},
                {pivot.x + ORBIT_R * std::cos(a1), pivot.y + ORBIT_R * std::sin(a1)}, 1.0 + 1.5 * u);
  }
  c.add_light(arc, [&](double x, double y) {
    double a = std::atan2(y - pivot.y, x - pivot.x);
    if (a < ARC_START) a += 2 * PI;
    const double u = std::max(0.0, std::min(1.0, (a - ARC_START) / ARC_SPAN));
    return scale(fire(1.0 - u), 0.3 + 0.7 * u);
  }, 1.0);
  const double SHIP_TURN = -PI / 4.0;  // heading up and to the right
  draw_ship(c, Placement{19.0, 12.5, 1.05, SHIP_TURN});
  return c;
}

}  // namespace gen
