#include "objects/ship.h"

#include <cmath>

#include <allegro.h>

#include "assets/resources.h"
#include "base/geometry.h"
#include "base/random.h"
#include "base/rules_math.h"
#include "base/sound.h"
#include "fx/particles.h"

namespace {

constexpr double START_SPIN = 0.1;  // rad/s until the first pivot is set

// From any pivot, the field's points lie at distances spread over at least
// half its diagonal; a band (twice the ship's width at most) narrower than
// that always leaves some of them outside it, so laying out ends.
static_assert(16 * SHIP_WIDTH_LIMIT * SHIP_WIDTH_LIMIT <
                  SCREEN_WIDTH * SCREEN_WIDTH +
                      (SCREEN_HEIGHT - ITEM_TOP) * (SCREEN_HEIGHT - ITEM_TOP),
              "the widest ship's band must leave room on the field");

// Sparks leave the ship a quarter turn ahead of the radius, whichever way it turns.
void leave_trail(Ship &ship, double now, int count) {
  if (now > ship.next_trail) {
    particles->emit(ship.x, ship.y, TRAIL_SPEED, ship.angle + PI / 2.0, count);
    ship.next_trail = now + TRAIL_INTERVAL;
  }
}

}  // namespace

Ship::Ship(int x, int y, BITMAP *bitmap)
    : GrfObj(x, y, bitmap->w, bitmap->h, bitmap),
      pivot_x(x),
      pivot_y(y),
      angle(0.0),
      radius(0.0),
      spin(START_SPIN),
      next_trail(0.0) {}

void Ship::set_pivot(int px, int py) {
  // In doubles, which hold these products exactly: a ship that flew off
  // through a long stop of the game can be far outside the screen when
  // the next click comes, too far for an int to hold the squares.
  const double dx = static_cast<double>(x) - px;
  const double dy = static_cast<double>(y) - py;
  const double d2 = dx * dx + dy * dy;
  // A click on or next to the ship would spin it on the spot.
  if (d2 < PIVOT_DEAD_ZONE * PIVOT_DEAD_ZONE) return;
  const double r = std::sqrt(d2);
  radius = r;
  // The ship keeps its direction of travel: the old and the new velocity agree
  // exactly when the old and new radius vectors point the way the old spin says.
  const double turn =
      ((static_cast<double>(x) - pivot_x) * dx + (static_cast<double>(y) - pivot_y) * dy) * spin;
  spin = SHIP_SPEED / r;
  angle = game_atan2(dy, dx);
  if (turn < 0.0) spin = -spin;
  pivot_x = px;
  pivot_y = py;
}

bool Ship::update(double now) {
  if (swing(now)) play_sound(lap_sample);
  leave_trail(*this, now, 1);
  return true;
}

bool Ship::swing(double now) {
  if (last_time < 0.0) last_time = now;
  angle += (now - last_time) * spin;
  last_time = now;
  double s, c;
  game_sincos(angle, &s, &c);
  x = pivot_x + static_cast<int>(c * radius);
  y = pivot_y + static_cast<int>(s * radius);
  // At most one turn off each way per call: after a long pause the angle comes
  // back over a few frames, with a lap sound at each.
  if (angle > TWO_PI) {
    angle -= TWO_PI;
    return true;
  }
  if (angle < -TWO_PI) {
    angle += TWO_PI;
    return true;
  }
  return false;
}

bool Ship::spin_down(double now) {
  // A frame of a second or more overshoots into reverse; from two seconds on
  // the reverse would outrun the spin it slows, and frame by frame it would
  // grow without end: by then the spin has died away.
  const double elapsed = now - last_time;
  if (elapsed >= SPIN_DOWN_OUTLASTED) spin = 0.0;
  spin -= spin * elapsed;
  update(now);
  return spin > SPIN_STOPPED || spin < -SPIN_STOPPED;
}

bool Ship::fly_off(double now) {
  // Along the tangent from where the last update left the ship, at its own speed.
  const double t = now - last_time;
  const double v = radius * spin;
  double s, c;
  game_sincos(angle, &s, &c);
  x = pivot_x + static_cast<int>(radius * c - s * t * v);
  y = pivot_y + static_cast<int>(radius * s + c * t * v);
  leave_trail(*this, now, 1);
  return inside_exit_box(x, y);
}

bool Ship::fall(double now) {
  // Turning and dropping go by calls, so the wreck tumbles with the frame rate.
  angle += 0.5;
  const double t = now - last_time;
  y += static_cast<int>(t * t);
  leave_trail(*this, now, FALL_BURST);
  return inside_exit_box(x, y);
}

bool inside_exit_box(int x, int y) {
  return x >= EXIT_LEFT && x <= EXIT_RIGHT && y >= EXIT_TOP && y <= EXIT_BOTTOM;
}

void place_off_orbit(const Ship &ship, int &x, int &y) {
  // Keep clear of the band the ship's picture sweeps along its present circle.
  // In 64 bits: an orbit grown by many far clicks, or a wide picture, takes
  // the squares past what an int holds.
  const long long r = static_cast<long long>(ship.radius);
  const long long s = ship.w;
  const long long inner = (r - s) * (r - s);
  const long long outer = (r + s) * (r + s);
  for (;;) {
    x = rand_range(0, SCREEN_WIDTH);
    y = rand_range(ITEM_TOP, SCREEN_HEIGHT);
    const long long dx = x - ship.pivot_x;
    const long long dy = y - ship.pivot_y;
    const long long d2 = dx * dx + dy * dy;
    if (d2 <= inner || d2 >= outer) return;
  }
}
