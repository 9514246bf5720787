#include <algorithm>
#include <cmath>
#include <vector>

#include <allegro.h>

#include "assets/resources.h"
#include "base/geometry.h"
#include "base/random.h"
#include "fx/particles.h"
#include "game_script.h"
#include "harness.h"
#include "objects/ship.h"
#include "play/game.h"

namespace {

struct ShipPivot : HeadlessTest {};
struct ShipUpdate : HeadlessTest {};
struct ShipPlacement : HeadlessTest {};
struct ShipEnding : HeadlessTest {};

constexpr double T = 1000.0;  // s, where the scripted clock starts
using script::live_particles;

const Particle *first_live_particle() {
  for (int i = 0; i < particles->size; ++i)
    if (particles->pool[i].active) return &particles->pool[i];
  return nullptr;
}

// The ship as a game starts it: above the centre, moving right.
Ship game_start_ship() { return Game().ship; }

// The ship is on its circle, each coordinate cut toward the pivot, and where
// the game puts a ship at `angle` on that circle (its own swing, with no
// time passing): a test keeps no copy of the placing.
void expect_on_circle_at(const Ship &ship, double angle) {
  const double d = std::hypot(ship.x - ship.pivot_x, ship.y - ship.pivot_y);
  EXPECT_LE(d, ship.radius + 1e-9);
  EXPECT_GT(d, ship.radius - std::sqrt(2.0));
  Ship there = ship;
  there.angle = angle;
  there.last_time = 0.0;
  there.swing(0.0);
  EXPECT_EQ(ship.x, there.x);
  EXPECT_EQ(ship.y, there.y);
}

// ---------------------------------------------------------------- set_pivot

TEST_F(ShipPivot, ShipStartsCirclingTheCentreClockwise) {
  Ship ship(320, 100, ship_bitmap);
  EXPECT_EQ(ship.pivot_x, 320);
  EXPECT_EQ(ship.pivot_y, 100);
  EXPECT_EQ(ship.spin, 0.1);
  EXPECT_EQ(ship.radius, 0.0);
  EXPECT_EQ(ship.w, ship_bitmap->w);
  EXPECT_EQ(ship.h, ship_bitmap->h);

  ship.set_pivot(320, 240);

  EXPECT_EQ(ship.pivot_x, 320);
  EXPECT_EQ(ship.pivot_y, 240);
  EXPECT_EQ(ship.radius, 140.0);
  EXPECT_DOUBLE_EQ(ship.angle, -PI / 2.0);
  EXPECT_DOUBLE_EQ(ship.spin, 500.0 / 140.0);
  EXPECT_EQ(ship.x, 320);
  EXPECT_EQ(ship.y, 100);
}

struct DeadZoneCase {
  int dx, dy;
  bool taken;
};

TEST_F(ShipPivot, PivotNearerThanTwentyPixelsIsIgnored) {
  const DeadZoneCase cases[] = {
      {19, 0, false}, {0, -19, false}, {13, 14, false},  // d2 = 365
      {20, 0, true},  {0, -20, true},  {12, 16, true},   // d2 = 400
  };
  for (const DeadZoneCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << "pivot offset (" << c.dx << ", " << c.dy << ")");
    Ship ship(400, 240, ship_bitmap);
    ship.set_pivot(320, 240);
    ship.spin = 6.25;
    ship.angle = 0.0;

    ship.set_pivot(400 + c.dx, 240 + c.dy);

    if (c.taken) {
      EXPECT_EQ(ship.pivot_x, 400 + c.dx);
      EXPECT_EQ(ship.pivot_y, 240 + c.dy);
      EXPECT_EQ(ship.radius, 20.0);
      EXPECT_EQ(std::fabs(ship.spin), 25.0);
    } else {
      EXPECT_EQ(ship.pivot_x, 320);
      EXPECT_EQ(ship.pivot_y, 240);
      EXPECT_EQ(ship.radius, 80.0);
      EXPECT_EQ(ship.spin, 6.25);
      EXPECT_EQ(ship.angle, 0.0);
    }
  }
}

// A ship that flew off through a long stop of the game (found by fuzzing the
// replays) can be a million pixels out when the next click comes: its squared
// distance no longer fits an int, and the orbit must still be the true one.
TEST_F(ShipPivot, PivotForAShipFarOffScreenTakesTheTrueRadius) {
  Ship ship(1000320, 240, ship_bitmap);
  ship.spin = 6.25;

  ship.set_pivot(320, 240);

  EXPECT_EQ(ship.radius, 1000000.0);
  EXPECT_DOUBLE_EQ(ship.spin, 500.0 / 1000000.0);
  EXPECT_EQ(ship.angle, 0.0);
}

struct PivotCase {
  const char *name;
  double old_spin;
  int px, py;
  double spin, angle;
};

TEST_F(ShipPivot, NewPivotKeepsTheDirectionOfTravel) {
  // The ship at (400, 240) on a circle of 80 around (320, 240).
  const PivotCase cases[] = {
      {"moving down, pivot ahead to the right", 6.25, 480, 240, -6.25, PI},
      {"moving down, same pivot again", 6.25, 320, 240, 6.25, 0.0},
      {"moving up, pivot to the right", -6.25, 480, 240, 6.25, PI},
      {"moving up, pivot below: perpendicular", -6.25, 400, 300, 500.0 / 60.0, -PI / 2.0},
      {"moving down, pivot up-right", 6.25, 440, 200, -500.0 / std::sqrt(3200.0),
       std::atan2(40.0, -40.0)},
  };
  for (const PivotCase &c : cases) {
    SCOPED_TRACE(c.name);
    Ship ship(400, 240, ship_bitmap);
    ship.set_pivot(320, 240);
    ship.spin = c.old_spin;
    const double old_vx = -std::sin(ship.angle) * ship.spin * ship.radius;
    const double old_vy = std::cos(ship.angle) * ship.spin * ship.radius;

    ship.set_pivot(c.px, c.py);

    EXPECT_DOUBLE_EQ(ship.spin, c.spin);
    EXPECT_DOUBLE_EQ(ship.angle, c.angle);
    EXPECT_NEAR(std::fabs(ship.spin) * ship.radius, 500.0, 1e-9);
    EXPECT_EQ(ship.x, 400);
    EXPECT_EQ(ship.y, 240);
    if (c.px != 400) {
      const double vx = -std::sin(ship.angle) * ship.spin * ship.radius;
      const double vy = std::cos(ship.angle) * ship.spin * ship.radius;
      EXPECT_GT(vx * old_vx + vy * old_vy, 0.0) << "the ship turned back";
    }
  }
}

// ---------------------------------------------------------------- update

TEST_F(ShipUpdate, FirstUpdateOnlyTakesTheTime) {
  Ship ship = game_start_ship();

  ship.update(T + 3.0);

  EXPECT_DOUBLE_EQ(ship.angle, -PI / 2.0);
  EXPECT_EQ(ship.last_time, T + 3.0);
  EXPECT_EQ(ship.x, 320);
  EXPECT_EQ(ship.y, 100);
}

TEST_F(ShipUpdate, UpdateMovesAlongTheCircle) {
  Ship ship = game_start_ship();
  ship.update(T);

  GrfObj &object = ship;
  EXPECT_TRUE(object.update(T + 0.125));

  const double angle = -PI / 2.0 + 0.125 * (500.0 / 140.0);
  EXPECT_DOUBLE_EQ(ship.angle, angle);
  expect_on_circle_at(ship, angle);
  EXPECT_GT(ship.x, 320);  // clockwise: off to the right
}

TEST_F(ShipUpdate, UpdateTruncatesTowardThePivot) {
  // cos and sin of 3/4 pi times 100 are about -70.7 and +70.7.
  Ship ship = game_start_ship();
  ship.radius = 100.0;
  ship.angle = 0.75 * PI;
  ship.spin = 1.0;
  ship.last_time = T;

  ship.update(T);

  EXPECT_EQ(ship.x, 320 - 70);
  EXPECT_EQ(ship.y, 240 + 70);
}

TEST_F(ShipUpdate, UpdateTwiceAtOneTimeNeitherMovesNorTrails) {
  Ship ship = game_start_ship();
  ship.update(T);
  ship.update(T + 0.05);
  const int x = ship.x, y = ship.y;
  const double angle = ship.angle;
  const int trail = live_particles();

  ship.update(T + 0.05);

  EXPECT_EQ(ship.x, x);
  EXPECT_EQ(ship.y, y);
  EXPECT_EQ(ship.angle, angle);
  EXPECT_EQ(live_particles(), trail);
}

TEST_F(ShipUpdate, TrailIsDueTwoHundredthsAfterTheLastSpark) {
  struct Step {
    double dt;
    bool spark;
  };
  const Step steps[] = {
      {0.0, true},    {0.019, false},  {0.02, false},  // due strictly after
      {0.05, true},                                    // next due at 0.07,
      {0.065, false},                                  // not at 0.02 + 0.02
      {0.0701, true}, {0.0701, false},
  };
  Ship ship = game_start_ship();
  int before = live_particles();
  for (const Step &s : steps) {
    ship.update(T + s.dt);
    EXPECT_EQ(live_particles() - before, s.spark ? 1 : 0) << "at +" << s.dt;
    before = live_particles();
  }
}

TEST_F(ShipUpdate, TrailLeavesAQuarterTurnAheadWhicheverTheSpin) {
  for (double spin : {3.0, -3.0}) {
    SCOPED_TRACE(spin);
    harness::reset();
    Ship ship = game_start_ship();
    ship.spin = spin;
    ship.update(T);
    particles->clear();
    // Jitter: speed +2.5, angle -0.25.
    harness::queue_random({GAME_RAND_MAX, 0});

    ship.update(T + 0.1);

    ASSERT_EQ(live_particles(), 1);
    const Particle *spark = first_live_particle();
    EXPECT_EQ(spark->x, ship.x);
    EXPECT_EQ(spark->y, ship.y);
    const double direction = ship.angle + PI / 2.0 - 0.25;
    EXPECT_NEAR(spark->vx, std::cos(direction) * 102.5, 1e-9);
    EXPECT_NEAR(spark->vy, std::sin(direction) * 102.5, 1e-9);
  }
}

struct WrapCase {
  double angle, after;
  int laps;
};

TEST_F(ShipUpdate, AngleWrapsOnlyPastAFullTurn) {
  const WrapCase cases[] = {
      {TWO_PI, TWO_PI, 0},
      {-TWO_PI, -TWO_PI, 0},
      {TWO_PI + 0.5, 0.5, 1},
      {-TWO_PI - 0.5, -0.5, 1},
      {3.0 * TWO_PI, 2.0 * TWO_PI, 1},  // one turn per call
      {-3.0 * TWO_PI, -2.0 * TWO_PI, 1},
  };
  for (const WrapCase &c : cases) {
    SCOPED_TRACE(c.angle);
    harness::reset();
    Ship ship = game_start_ship();
    ship.last_time = T;
    ship.angle = c.angle;

    ship.update(T);

    EXPECT_NEAR(ship.angle, c.after, 1e-12);
    EXPECT_EQ(harness::sounds, std::vector<const SAMPLE *>(c.laps, lap_sample));
  }
}

TEST_F(ShipUpdate, LongGapUnwindsOneTurnPerCallWithALapEach) {
  for (double sense : {1.0, -1.0}) {
    SCOPED_TRACE(sense);
    harness::reset();
    Ship ship = game_start_ship();
    ship.spin *= sense;
    ship.update(T);
    // 10 s at 500 / 140 rad/s is about 35.7 rad: five turns to take off.
    std::vector<size_t> laps_per_call;
    std::vector<double> angles;
    for (int call = 0; call < 6; ++call) {
      const size_t before = harness::sounds.size();
      ship.update(T + 10.0);
      laps_per_call.push_back(harness::sounds.size() - before);
      angles.push_back(ship.angle);
    }

    EXPECT_EQ(laps_per_call, (std::vector<size_t>{1, 1, 1, 1, 1, 0}));
    for (int call = 1; call < 5; ++call)
      EXPECT_NEAR(angles[call - 1] - angles[call], sense * TWO_PI, 1e-9) << "call " << call;
    EXPECT_EQ(harness::sounds, std::vector<const SAMPLE *>(5, lap_sample));
    EXPECT_LE(std::fabs(ship.angle), TWO_PI);
    // Where the ship is does not depend on how the angle was unwound.
    const double angle = -PI / 2.0 + sense * 10.0 * 500.0 / 140.0;
    expect_on_circle_at(ship, angle);
  }
}

// ---------------------------------------------------------------- place_off_orbit

struct PlaceCase {
  int y;
  bool accepted;
};

TEST_F(ShipPlacement, PlaceOffOrbitAvoidsTheBandTheShipSweeps) {
  // Radius 140, width 24 around (320, 240): the band runs from 116 to 164 px.
  const PlaceCase cases[] = {
      {110, false},  // 130 from the pivot
      {150, true},   // 90: inside the circle
      {124, true},   // 116 exactly: the inner edge is free
      {123, false},  // 117
      {76, true},    // 164 exactly: the outer edge is free
      {77, false},   // 163
      {40, true},    // the highest row an item may take
  };
  constexpr int SENTINEL = 4242;
  for (const PlaceCase &c : cases) {
    SCOPED_TRACE(c.y);
    harness::reset();
    Ship ship = game_start_ship();
    ship.w = 24;
    const int x_raw = script::random_for(0, SCREEN_WIDTH, 320);
    harness::queue_random({x_raw, script::random_for(ITEM_TOP, SCREEN_HEIGHT, c.y), x_raw,
                           script::random_for(ITEM_TOP, SCREEN_HEIGHT, 150), SENTINEL});
    int x = -1, y = -1;

    place_off_orbit(ship, x, y);

    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, c.accepted ? c.y : 150);
    if (c.accepted) {
      EXPECT_EQ(game_rand(), x_raw) << "tried again after an accepted spot";
    } else {
      EXPECT_EQ(game_rand(), SENTINEL);
    }
  }
}

TEST_F(ShipPlacement, PlaceOffOrbitAroundAnOffCentrePivot) {
  // Radius 60.9 truncates to 60, width 10, pivot (100, 300): band 50 to 70 px.
  Ship ship = game_start_ship();
  ship.pivot_x = 100;
  ship.pivot_y = 300;
  ship.radius = 60.9;
  ship.w = 10;
  script::queue_spot(160, 300);  // 60: in the band
  script::queue_spot(170, 300);  // 70: outer edge
  int x = -1, y = -1;

  place_off_orbit(ship, x, y);

  EXPECT_EQ(x, 170);
  EXPECT_EQ(y, 300);
}

// A picture wider than any orbit: every spot of the field lies inside the
// band's inner edge, so the first try is taken (in int, (r - s)² wrapped and
// the band covered the whole screen for ever).
TEST_F(ShipPlacement, PlaceOffOrbitTakesTheFirstSpotInsideAVeryWideBand) {
  Ship ship = game_start_ship();
  ship.w = 65535;
  constexpr int SENTINEL = 4242;
  harness::queue_random({script::random_for(0, SCREEN_WIDTH, 600),
                         script::random_for(ITEM_TOP, SCREEN_HEIGHT, 470), SENTINEL});
  int x = -1, y = -1;

  place_off_orbit(ship, x, y);

  EXPECT_EQ(x, 600);
  EXPECT_EQ(y, 470);
  EXPECT_EQ(game_rand(), SENTINEL);
}

long random_draws = 0;
unsigned long draw_state = 2026;
int counted_random() {
  ++random_draws;
  return game_rand_from(draw_state);
}

// The widest ship the datafile check lets through, on orbits of every size
// around pivots all over the screen: every layout ends after a few tries.
TEST_F(ShipPlacement, PlaceOffOrbitEndsForTheWidestShipOnEveryOrbit) {
  Ship ship = game_start_ship();
  ship.w = SHIP_WIDTH_LIMIT;
  set_random_source(counted_random);
  long placements = 0;
  long most = 0;
  for (int px = 0; px < 640; px += 40) {
    for (int py = 0; py < 480; py += 40) {
      for (int r = 0; r <= 1200; r += 8) {
        ship.pivot_x = px;
        ship.pivot_y = py;
        ship.radius = r;
        random_draws = 0;
        int x = -1, y = -1;
        place_off_orbit(ship, x, y);
        ++placements;
        most = std::max(most, random_draws / 2);
      }
    }
  }
  EXPECT_EQ(placements, 16 * 12 * 151);
  EXPECT_LE(most, 200) << "tries for the hardest layout";
}

// ---------------------------------------------------------------- ending motions

struct SpinDownCase {
  double spin, last_time, now, spin_after;
  bool goes_on;
};

TEST_F(ShipEnding, SpinDownCoastsToAStop) {
  const SpinDownCase cases[] = {
      {3.0, 10.0, 10.5, 1.5, true},
      {-3.0, 10.0, 10.5, -1.5, true},
      {0.2, 10.0, 10.5, 0.1, false},  // exactly 0.1 has stopped
      {-0.2, 10.0, 10.5, -0.1, false},
      {3.0, 10.0, 11.5, -1.5, true},  // a long frame overshoots into reverse
      {0.4, 10.0, 11.5, -0.2, true},
      // From two seconds on, reversing would speed the ship up, and a few
      // such frames (a replay's hour-long steps) took the spin past any number.
      {3.0, 10.0, 12.0, 0.0, false},
      {-3.0, 10.0, 3610.0, 0.0, false},
  };
  for (const SpinDownCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << "spin " << c.spin << " over " << c.now - c.last_time);
    Ship ship = game_start_ship();
    ship.spin = c.spin;
    ship.angle = 0.0;
    ship.last_time = c.last_time;

    const bool goes_on = ship.spin_down(c.now);

    EXPECT_EQ(goes_on, c.goes_on);
    EXPECT_DOUBLE_EQ(ship.spin, c.spin_after);
    // The ship went on along its circle with the reduced spin.
    EXPECT_EQ(ship.last_time, c.now);
    EXPECT_DOUBLE_EQ(ship.angle, (c.now - c.last_time) * c.spin_after);
    expect_on_circle_at(ship, ship.angle);
  }
}

struct FlyOffCase {
  double angle, spin;
  int x1, y1;  // 0.125 s after the last update: 62.8 px along
  int x2, y2;  // 0.375 s: 188.4 px
};

TEST_F(ShipEnding, FlyOffLeavesAlongTheTangent) {
  // On a circle of 100.5 around (320, 240) at 502.5 px/s: no coordinate
  // lands on a whole pixel, where rounding noise could tip the truncation.
  const FlyOffCase cases[] = {
      {0.0, 5.0, 420, 302, 420, 428},         // right of the pivot, going down
      {0.0, -5.0, 420, 178, 420, 52},         // going up
      {-PI / 2.0, 5.0, 382, 140, 508, 140},   // above, going right
      {-PI / 2.0, -5.0, 258, 140, 132, 140},  // going left
  };
  for (const FlyOffCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << "angle " << c.angle << ", spin " << c.spin);
    harness::reset();
    Ship ship = game_start_ship();
    ship.radius = 100.5;
    ship.angle = c.angle;
    ship.spin = c.spin;
    ship.last_time = T;
    ship.next_trail = T;

    EXPECT_TRUE(ship.fly_off(T + 0.125));
    EXPECT_EQ(ship.x, c.x1);
    EXPECT_EQ(ship.y, c.y1);
    ASSERT_EQ(live_particles(), 1);
    EXPECT_EQ(first_live_particle()->x, c.x1);
    EXPECT_EQ(first_live_particle()->y, c.y1);

    EXPECT_TRUE(ship.fly_off(T + 0.375));
    EXPECT_EQ(ship.x, c.x2);
    EXPECT_EQ(ship.y, c.y2);
    // A straight line: neither the angle nor the time of the last update moves.
    EXPECT_EQ(ship.angle, c.angle);
    EXPECT_EQ(ship.last_time, T);

    EXPECT_FALSE(ship.fly_off(T + 1.0));  // 502.5 px along: out of the box
  }
}

TEST_F(ShipEnding, FlyOffFromTheSpotOfTheLastUpdate) {
  Ship ship = game_start_ship();
  ship.radius = 100.0;
  ship.angle = 0.0;
  ship.spin = 5.0;
  ship.last_time = 0.0;

  EXPECT_TRUE(ship.fly_off(0.1));

  EXPECT_EQ(ship.x, 420);
  EXPECT_EQ(ship.y, 290);
}

TEST_F(ShipEnding, FallDropsFasterAfterEachSecondAndTumblesPerCall) {
  struct Call {
    double now;
    int drop;
  };
  const Call calls[] = {{20.5, 0}, {20.9, 0}, {21.2, 1}, {21.5, 2}, {22.0, 4}};
  Ship ship = game_start_ship();
  ship.angle = 1.0;
  ship.last_time = 20.0;
  ship.next_trail = 0.0;
  int y = ship.y;
  double angle = ship.angle;
  for (const Call &c : calls) {
    SCOPED_TRACE(c.now);
    EXPECT_TRUE(ship.fall(c.now));
    EXPECT_EQ(ship.y, y + c.drop);
    EXPECT_EQ(ship.x, 320);
    EXPECT_EQ(ship.angle, angle + 0.5);
    EXPECT_EQ(ship.last_time, 20.0);
    y = ship.y;
    angle = ship.angle;
  }
  // A burst of ten sparks per due call, from where the ship fell to.
  EXPECT_EQ(live_particles(), 10 * 5);
}

TEST_F(ShipEnding, FallSparksOnlyWhenDue) {
  Ship ship = game_start_ship();
  ship.last_time = T;
  ship.next_trail = 0.0;
  ship.fall(T + 0.1);
  EXPECT_EQ(live_particles(), 10);
  for (int i = 0; i < particles->size; ++i)
    if (particles->pool[i].active) {
      EXPECT_EQ(particles->pool[i].y, ship.y);
    }
  ship.fall(T + 0.11);
  EXPECT_EQ(live_particles(), 10);
}

TEST_F(ShipEnding, FallEndsOnceTheShipLeavesTheBox) {
  Ship ship = game_start_ship();
  ship.y = EXIT_BOTTOM - 1;
  ship.last_time = T;
  EXPECT_TRUE(ship.fall(T + 1.0));  // to 539: still inside
  EXPECT_EQ(ship.y, EXIT_BOTTOM);
  EXPECT_FALSE(ship.fall(T + 1.0));
}

struct BoxCase {
  int x, y;
  bool inside;
};

TEST(ShipExitBox, ReachesSixtyPixelsPastEveryEdgeInclusive) {
  const BoxCase cases[] = {
      {-60, 200, true}, {699, 200, true}, {-61, 200, false}, {700, 200, false},
      {300, -60, true}, {300, 539, true}, {300, -61, false}, {300, 540, false},
      {-60, -60, true}, {699, 539, true}, {-61, 539, false}, {699, 540, false},
  };
  for (const BoxCase &c : cases)
    EXPECT_EQ(inside_exit_box(c.x, c.y), c.inside) << "(" << c.x << ", " << c.y << ")";
}

TEST_F(ShipEnding, EndingMotionsShareOneCallingShape) {
  // The ending holds whichever motion it chose and calls it frame by frame.
  const ShipMotion motions[] = {&Ship::spin_down, &Ship::fly_off, &Ship::fall};
  for (ShipMotion motion : motions) {
    Ship ship = game_start_ship();
    ship.update(T);
    double now = T;
    int frames = 0;
    while ((ship.*motion)(now) && frames < 100000) {
      now += 0.01;
      ++frames;
    }
    EXPECT_LT(frames, 100000);
    EXPECT_GT(frames, 0);
  }
}

}  // namespace
