#pragma once
#include "objects/grf_obj.h"

constexpr double SHIP_SPEED = 500.0;         // px/s along the orbit
constexpr int PIVOT_DEAD_ZONE = 20;          // px: nearer pivots are ignored
constexpr double TRAIL_INTERVAL = 0.02;      // s between trail particles
constexpr double TRAIL_SPEED = 100.0;        // px/s
constexpr int FALL_BURST = 10;               // particles per call while falling
constexpr double SPIN_STOPPED = 0.1;         // rad/s: spin_down ends below this
constexpr double SPIN_DOWN_OUTLASTED = 2.0;  // s: a frame this long stops spin_down at once
// The ending motions run until the ship leaves this box (bounds included).
constexpr int EXIT_LEFT = -60;
constexpr int EXIT_TOP = -60;
constexpr int EXIT_RIGHT = 699;
constexpr int EXIT_BOTTOM = 539;

// The player's ship, always circling a pivot at SHIP_SPEED.
class Ship final : public GrfObj {
public:
  Ship(int x, int y, BITMAP *bitmap);

  void set_pivot(int px, int py);
  bool update(double now) override;
  void draw(BITMAP *dest) override;
  // The move along the circle alone, with no lap sound and no trail, so a
  // copy of the ship can be flown ahead of time: true when a turn was completed.
  bool swing(double now);

  // The ending motions: each returns true while it goes on.
  bool spin_down(double now);
  bool fly_off(double now);
  bool fall(double now);

  int pivot_x;
  int pivot_y;
  double angle;   // radians from the pivot to the ship
  double radius;  // px
  double spin;    // rad/s, positive grows angle (clockwise on screen)
  double next_trail;
};

// One of spin_down, fly_off, fall.
using ShipMotion = bool (Ship::*)(double now);

bool inside_exit_box(int x, int y);

// Items are laid out below this row, clear of the top line.
constexpr int ITEM_TOP = 40;  // px

// A random spot (x from 0 to SCREEN_WIDTH, y from ITEM_TOP to SCREEN_HEIGHT)
// off the band the ship's orbit sweeps.
void place_off_orbit(const Ship &ship, int &x, int &y);
