#include <cmath>

#include <allegro.h>

#include "assets/resources.h"
#include "base/geometry.h"
#include "objects/ship.h"

namespace {

// The arrow's top-left corner sits on these lines, so the arrow stays
// wholly on the 640 x 480 screen.
constexpr int EDGE_RIGHT = 630;   // px
constexpr int EDGE_BOTTOM = 470;  // px

// Radians to the library's 256 units a turn.
double library_units(double radians) { return radians / PI * 128.0; }

}  // namespace

void Ship::draw(BITMAP *dest) {
  // Off the screen, an arrow on the edge where the line from the pivot to the
  // ship leaves it. Integer arithmetic with the product before the division.
  int ex = x;
  int ey = y;
  bool off_screen = false;
  if (y < 0 || y >= EDGE_BOTTOM) {
    off_screen = true;
    ey = y < 0 ? 0 : EDGE_BOTTOM;
    // A ship level with its pivot never crosses that edge: keep its column.
    if (y != pivot_y) ex = pivot_x + ((ey - pivot_y) * (x - pivot_x)) / (y - pivot_y);
  }
  if (ex < 0 || ex >= EDGE_RIGHT) {
    off_screen = true;
    const int edge = ex < 0 ? 0 : EDGE_RIGHT;
    // Likewise a ship straight above or below its pivot: keep the row.
    if (ex != pivot_x) ey = pivot_y + ((edge - pivot_x) * (ey - pivot_y)) / (ex - pivot_x);
    ex = edge;
  }
  if (off_screen) {
    rotate_sprite(dest, arrow_sprite, ex, ey, ftofix(library_units(angle)));
    return;
  }
  // The nose points a quarter turn ahead of the radius, in the sense of travel.
  const double nose = spin > 0.0 ? 64.0 : -64.0;
  rotate_sprite(dest, bitmap, x - w / 2, y - h / 2, ftofix(library_units(angle) + nose));
}
