// The game's pictures, drawn from code: ship, pickup gem, rock, edge arrow,
// mouse pointer, title menu background and the window icon.
#pragma once

#include "canvas.h"
#include "text.h"

namespace gen {

// Sprite sizes in pixels. The ship, pickup and rock sizes are also the sizes
// of those objects in play: their widths set the collision distances.
constexpr int SHIP_SIZE = 24;
constexpr int PICKUP_SIZE = 16;
constexpr int ROCK_SIZE = 22;
constexpr int ARROW_SIZE = 10;
// Odd, so the pointer's middle pixel sits exactly on the mouse position.
constexpr int POINTER_SIZE = 15;
constexpr int ICON_SIZE = 32;

// Where a piece of art goes: its centre, its scale (1 = sprite pixels) and a
// turn in radians (clockwise on screen, 0 = as the sprite is drawn).
struct Placement {
  double cx = 0.0;
  double cy = 0.0;
  double scale = 1.0;
  double angle = 0.0;

  // Makes sprite pixels the context's units.
  void apply(cairo_t *cr) const;
  Point to_local(double x, double y) const;
};

// The typefaces the menu is lettered with.
struct Lettering {
  const Typeface &bold;
  const Typeface &regular;
};

void draw_ship(Canvas &c, const Placement &p);
void draw_gem(Canvas &c, const Placement &p);
void draw_rock(Canvas &c, const Placement &p);

Canvas ship_picture();
Canvas pickup_picture();
Canvas rock_picture();
Canvas arrow_picture();
Canvas pointer_picture();
Canvas menu_picture(const Lettering &type);
// The game's icon, `size` pixels a side: the window's at ICON_SIZE, and the
// desktop's menu entry at the sizes the build asks for.
Canvas icon_picture(int size = ICON_SIZE);

// Alpha below which a sprite pixel counts as transparent. Sprites are
// shaded over black, so the edge pixels kept are already darkened.
constexpr double SPRITE_MIN_ALPHA = 0.35;

}  // namespace gen
