#include "play/pilot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/geometry.h"
#include "objects/item.h"
#include "play/levels.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// The ship's centre is cut to whole pixels and moves several pixels a frame,
// so the quick forecast counts a pickup only well inside the collect distance
// and fears a rock a little beyond the crash distance. When a looser reading
// of the same circle tells another story, the circle is flown frame by frame
// the way the game flies it.
constexpr int PICKUP_SLACK = 4;  // px
constexpr int ROCK_SLACK = 3;    // px
constexpr int LOOSE_SLACK = -2;  // px: the looser reading, both ways
// A forecast looks one turn ahead, and no further than this when flown frame by frame.
constexpr double FLIGHT_HORIZON = 6.0;  // s
// The pointer stays on the screen.
constexpr int POINTER_RIGHT = SCREEN_WIDTH - 1;    // px
constexpr int POINTER_BOTTOM = SCREEN_HEIGHT - 1;  // px
// Tighter circles than these are refused: the dead zone with room to spare,
// and on add-rocks levels the rock the click drops on the pivot.
constexpr double MIN_RADIUS = 24.0;             // px
constexpr double MIN_RADIUS_ABOUT_ROCK = 28.0;  // px
// A plan must leave time to click again between its last pickup and a rock
// further along the same circle; the pickup that clears the level only needs
// to come a few frames first.
constexpr double REPLAN_MARGIN = 0.4;  // s
constexpr double CLEAR_MARGIN = 0.03;  // s
// Pickups close behind the first one make a circle worth a little more.
constexpr double CLUSTER_WINDOW = 1.0;  // s
constexpr double CLUSTER_BONUS = 0.3;   // s per pickup
constexpr double UNSAFE_PENALTY = 0.4;  // s, for a circle with a rock on it
// What a click is worth in seconds of waiting, by kind of level.
constexpr double CLICK_COST = 0.25;  // s
constexpr double CLICK_COST_AGAINST_TIME = 0.1;
constexpr double CLICK_COST_DROPPING_ROCK = 0.6;
// A rock dropped this near another pickup makes that pickup hard to reach.
constexpr double CLUTTER_DISTANCE = 40.0;  // px
constexpr double CLUTTER_PENALTY = 0.8;    // s
// On a click allowance time is free and pins are not: a pickup is worth far
// more than any wait, and a click must buy two more pickups than waiting.
constexpr double PIN_PICKUP_VALUE = 100.0;
constexpr double PIN_CLICK_COST = 150.0;
constexpr double PIN_UNSAFE_PENALTY = 10.0;
constexpr double PIN_CLUTTER_PENALTY = 60.0;
constexpr double PIN_TIME_WEIGHT = 0.01;
// A rock this soon ahead with no pickup before it is dodged.
constexpr double EVADE_WITHIN = 0.5;  // s
// With a circle that goes somewhere, the pilot looks for a better one only
// every few frames.
constexpr int REPLAN_FRAMES = 4;
// No pickup for this long: the layout may have none within reach (a pickup
// under a rock), so the attempt is given up.
constexpr double GIVE_UP_SECONDS = 30.0;
// Forecasts fly the ship in the game's own frames, but in no finer steps than
// these: finer ones would change nothing but the cost.
constexpr std::int64_t FINEST_FLIGHT_STEP_MS = 5;

// Circles that keep the heading, by signed distance of the pivot along the
// ship's outward normal: a scan for circles through several pickups, and a
// few to dodge onto.
constexpr double SCAN_FIRST = 24.0;  // px
constexpr double SCAN_LAST = 1000.0;
constexpr double SCAN_GROWTH = 1.03;
constexpr double DODGE_DISTANCES[] = {30, 45, 70, 100, 150, 220, 320};
// Aim points beside a pickup, across its circle; the wider ones only for a
// pickup with a rock beside it, to brush the pickup on its far side.
constexpr double AIM_OFFSETS[] = {0.0, -7.0, 7.0};                 // px
constexpr double WIDE_AIM_OFFSETS[] = {-11.0, 11.0, -14.0, 14.0};  // px
constexpr double ROCK_BESIDE = 40.0;                               // px
// Pivots along the bisector between the ship and a pickup turn the ship onto
// a new heading; tried only when no heading-keeping circle goes anywhere.
constexpr double BISECTOR_STEP = 30.0;  // px
constexpr int BISECTOR_STEPS = 10;      // each way

// The ship on a circle: centre, radius, angle now and signed angular speed.
struct Orbit {
  double cx, cy, r, theta, omega;
};

Orbit orbit_of(const Ship &ship) {
  return {static_cast<double>(ship.pivot_x), static_cast<double>(ship.pivot_y), ship.radius,
          ship.angle, ship.spin};
}

// Seconds until the ship on `orbit` first comes within `zone` px of (qx, qy);
// INF when its circle keeps out of the zone. `leaving_is_safe`: a ship inside
// the zone and moving away from the point is not counted as there.
double time_to(const Orbit &orbit, double qx, double qy, double zone, bool leaving_is_safe) {
  const double speed = std::fabs(orbit.omega);
  if (speed <= 0.0) return INF;
  const double dx = qx - orbit.cx;
  const double dy = qy - orbit.cy;
  const double d = std::hypot(dx, dy);
  if (std::fabs(d - orbit.r) >= zone) return INF;
  if (d < 1e-9) return 0.0;
  // Half the arc of the circle that lies inside the zone.
  const double c = (orbit.r * orbit.r + d * d - zone * zone) / (2.0 * orbit.r * d);
  if (c <= -1.0) return 0.0;
  const double half = std::acos(std::min(c, 1.0));
  double ahead = std::atan2(dy, dx) - orbit.theta;
  if (orbit.omega < 0) ahead = -ahead;
  ahead = std::remainder(ahead, TWO_PI);  // -pi .. pi
  if (std::fabs(ahead) < half) {
    if (ahead >= 0.0 || !leaving_is_safe) return 0.0;
    return (TWO_PI + ahead - half) / speed;
  }
  double sweep = ahead - half;
  if (sweep < 0.0) sweep += TWO_PI;
  return sweep / speed;
}

// What one circle brings, looking one turn ahead.
struct Forecast {
  int pickups = 0;     // collected with time to spare before any rock
  double first = INF;  // s until the first of them
  int cluster = 0;     // further pickups soon after the first
  double crash = INF;  // s until a rock; INF: the whole circle is clear
  unsigned taken = 0;  // which pickups, by index bit
  bool clears = false;
};

// The pickups a circle meets, kept in time order as they are found: ten at
// most, so each is simply slid into its place.
struct Hits {
  struct Hit {
    double t;  // s
    int index;
  };
  Hit list[ITEM_COUNT];
  int n = 0;

  void add(double t, int index) {
    if (n == ITEM_COUNT) return;
    int k = n++;
    for (; k > 0 && list[k - 1].t > t; --k) list[k] = list[k - 1];
    list[k] = {t, index};
  }
};

// Counts the pickups met in time order, up to the first rock.
void count_pickups(Forecast &f, const Hits &hits, int pickups_left) {
  for (int k = 0; k < hits.n; ++k) {
    const Hits::Hit &hit = hits.list[k];
    const bool last = f.pickups + 1 == pickups_left;
    if (hit.t >= f.crash - (last ? CLEAR_MARGIN : REPLAN_MARGIN)) break;
    ++f.pickups;
    f.taken |= 1u << hit.index;
    if (f.pickups == 1) {
      f.first = hit.t;
    } else if (hit.t <= f.first + CLUSTER_WINDOW) {
      ++f.cluster;
    }
    if (last) {
      f.clears = true;
      break;
    }
  }
}

Forecast quick_forecast(const Game &game, const Orbit &orbit, int pickup_slack, int rock_slack) {
  Forecast f;
  const Ship &ship = game.ship;
  for (const Item &rock : game.rocks) {
    if (!rock.active) continue;
    const double zone = collide_distance(ship, rock) + rock_slack;
    f.crash = std::min(f.crash, time_to(orbit, rock.x, rock.y, zone, true));
  }
  Hits hits;
  for (int i = 0; i < ITEM_COUNT; ++i) {
    const Item &pickup = game.pickups[i];
    if (!pickup.active) continue;
    const double zone = collide_distance(ship, pickup) - pickup_slack;
    const double t = time_to(orbit, pickup.x, pickup.y, zone, false);
    if (t < INF) hits.add(t, i);
  }
  count_pickups(f, hits, game.pickups_left);
  return f;
}

// The game's frames as the pilot expects them: the time of the frame about to
// be played and the length of a frame, in the game's whole milliseconds.
struct Frames {
  std::int64_t now_ms;
  std::int64_t step_ms;
};

// A copy of the ship flown frame by frame as the game flies it, from the state
// `ship` holds now (before this frame's update), one turn ahead.
Forecast flown_forecast(const Game &game, const Ship &ship, const Frames &frames) {
  Forecast f;
  const double speed = std::fabs(ship.spin);
  if (speed <= 0.0) return f;
  const double horizon = std::min(TWO_PI / speed, FLIGHT_HORIZON);
  Ship flying = ship;
  const double start = frames.now_ms / 1000.0;
  const std::int64_t step_ms = std::max(frames.step_ms, FINEST_FLIGHT_STEP_MS);
  Hits hits;
  unsigned met = 0;
  for (std::int64_t ms = frames.now_ms;; ms += step_ms) {
    const double now = ms / 1000.0;
    if (now - start > horizon) break;
    flying.swing(now);
    for (int i = 0; i < ITEM_COUNT; ++i) {
      const Item &pickup = game.pickups[i];
      if (pickup.active && !(met & (1u << i)) && collides(flying, pickup)) {
        met |= 1u << i;
        hits.add(now - start, i);
      }
    }
    for (const Item &rock : game.rocks) {
      if (rock.active && collides(flying, rock)) f.crash = std::min(f.crash, now - start);
    }
    if (f.crash < INF) break;
  }
  count_pickups(f, hits, game.pickups_left);
  return f;
}

// The quick forecast, or the flown one when a looser reading disagrees.
Forecast forecast(const Game &game, const Ship &ship, const Frames &frames) {
  const Orbit orbit = orbit_of(ship);
  const Forecast strict = quick_forecast(game, orbit, PICKUP_SLACK, ROCK_SLACK);
  const Forecast loose = quick_forecast(game, orbit, LOOSE_SLACK, LOOSE_SLACK);
  if (strict.taken == loose.taken && (strict.crash == INF) == (loose.crash == INF)) return strict;
  return flown_forecast(game, ship, frames);
}

bool drops_rock(const Game &game) {
  return game.level->add_rocks && game.rocks_placed < ITEM_COUNT;
}

// Lower is better; INF: the circle collects nothing.
double plan_cost(const Game &game, const Forecast &f, bool click, int px, int py) {
  if (f.pickups == 0) return INF;
  const LevelSpec &level = *game.level;
  const bool unsafe = f.crash < INF && !f.clears;
  int clutter = 0;
  if (click && drops_rock(game)) {
    for (int i = 0; i < ITEM_COUNT; ++i) {
      const Item &pickup = game.pickups[i];
      if (pickup.active && !(f.taken & (1u << i)) &&
          std::hypot(pickup.x - px, pickup.y - py) < CLUTTER_DISTANCE)
        ++clutter;
    }
  }
  if (level.click_limit > 0) {
    return -PIN_PICKUP_VALUE * f.pickups + PIN_TIME_WEIGHT * f.first +
           (unsafe ? PIN_UNSAFE_PENALTY : 0.0) +
           (click ? PIN_CLICK_COST + PIN_CLUTTER_PENALTY * clutter : 0.0);
  }
  double cost = f.first - CLUSTER_BONUS * f.cluster + (unsafe ? UNSAFE_PENALTY : 0.0);
  if (click) {
    cost += drops_rock(game)       ? CLICK_COST_DROPPING_ROCK
            : level.time_limit > 0 ? CLICK_COST_AGAINST_TIME
                                   : CLICK_COST;
    cost += CLUTTER_PENALTY * clutter;
  }
  return cost;
}

struct Plan {
  bool click = false;
  int x = 0;
  int y = 0;
  Forecast f;
  double cost = INF;
};

// Everything the pilot weighs in one frame.
class Planner {
public:
  Planner(const Game &game, const Frames &frames) : game_(game), ship_(game.ship), frames_(frames) {
    base_.f = forecast(game, ship_, frames_);
    base_.cost = plan_cost(game, base_.f, false, 0, 0);
    best_ = base_;
    min_radius_ = drops_rock(game) ? MIN_RADIUS_ABOUT_ROCK : MIN_RADIUS;
    // The safest circle seen, for dodging a rock with nothing to collect,
    // and the most dangerous, for giving up.
    dodge_.f.crash = base_.f.crash;
    ram_.f.crash = base_.f.crash;
  }

  const Plan &base() const { return base_; }
  const Plan &best() const { return best_; }
  const Plan &dodge() const { return dodge_; }
  const Plan &ram() const { return ram_; }

  // A click at (x, y), if the pointer can go there and the ship takes it.
  void weigh(double x, double y) {
    const int px = static_cast<int>(std::lround(x));
    const int py = static_cast<int>(std::lround(y));
    if (px < 0 || px > POINTER_RIGHT || py < 0 || py > POINTER_BOTTOM) return;
    if (px == ship_.pivot_x && py == ship_.pivot_y) return;
    Ship after = ship_;
    after.set_pivot(px, py);
    if (after.pivot_x != px || after.pivot_y != py || after.radius < min_radius_) return;
    Plan plan;
    plan.click = true;
    plan.x = px;
    plan.y = py;
    plan.f = forecast(game_, after, frames_);
    plan.cost = plan_cost(game_, plan.f, true, px, py);
    if (plan.cost < best_.cost) best_ = plan;
    if (plan.f.crash > dodge_.f.crash) dodge_ = plan;
    if (plan.f.crash < ram_.f.crash) ram_ = plan;
  }

  // Pivots on the ship's normal line: they keep its heading.
  void weigh_heading_keepers() {
    for (const Item &pickup : game_.pickups) {
      if (!pickup.active) continue;
      double cx, cy;
      if (!heading_pivot(ship_, pickup.x, pickup.y, cx, cy)) continue;
      const double d = std::hypot(pickup.x - cx, pickup.y - cy);
      auto aim = [&](double offset) {
        double px, py;
        if (d > 0.0 && heading_pivot(ship_, pickup.x + offset * (pickup.x - cx) / d,
                                     pickup.y + offset * (pickup.y - cy) / d, px, py))
          weigh(px, py);
      };
      for (double offset : AIM_OFFSETS) aim(offset);
      if (rock_beside(pickup))
        for (double offset : WIDE_AIM_OFFSETS) aim(offset);
    }
    const double nx = std::cos(ship_.angle);
    const double ny = std::sin(ship_.angle);
    for (double sign : {1.0, -1.0}) {
      unsigned run_mask = 0;
      double run_from = 0.0, run_to = 0.0;
      for (double s = SCAN_FIRST; s <= SCAN_LAST; s *= SCAN_GROWTH) {
        const unsigned mask = on_circle(ship_.x + sign * s * nx, ship_.y + sign * s * ny, s);
        if (mask != run_mask) {
          weigh_run(run_mask, run_from, run_to, sign, nx, ny);
          run_mask = mask;
          run_from = s;
        }
        run_to = s;
      }
      weigh_run(run_mask, run_from, run_to, sign, nx, ny);
      for (double s : DODGE_DISTANCES) weigh(ship_.x + sign * s * nx, ship_.y + sign * s * ny);
    }
  }

  // Pivots as far from the ship as from a pickup, off the normal line: the
  // ship turns onto a new heading that passes the pickup.
  void weigh_heading_changers() {
    for (const Item &pickup : game_.pickups) {
      if (!pickup.active) continue;
      const double mx = (ship_.x + pickup.x) / 2.0;
      const double my = (ship_.y + pickup.y) / 2.0;
      const double len = std::hypot(pickup.x - ship_.x, pickup.y - ship_.y);
      if (len < 1.0) continue;
      const double bx = -(pickup.y - ship_.y) / len;
      const double by = (pickup.x - ship_.x) / len;
      for (int k = -BISECTOR_STEPS; k <= BISECTOR_STEPS; ++k)
        weigh(mx + k * BISECTOR_STEP * bx, my + k * BISECTOR_STEP * by);
    }
  }

  // Circles that run into a rock soonest: the way to give up an attempt.
  void weigh_crashes() {
    const double nx = std::cos(ship_.angle);
    const double ny = std::sin(ship_.angle);
    for (double sign : {1.0, -1.0})
      for (double s = SCAN_FIRST; s <= SCAN_LAST; s *= SCAN_GROWTH)
        weigh(ship_.x + sign * s * nx, ship_.y + sign * s * ny);
  }

private:
  bool rock_beside(const Item &pickup) const {
    for (const Item &rock : game_.rocks)
      if (rock.active && std::hypot(rock.x - pickup.x, rock.y - pickup.y) < ROCK_BESIDE)
        return true;
    return false;
  }

  // Pickups whose centres lie within reach of the circle about (cx, cy).
  unsigned on_circle(double cx, double cy, double r) const {
    unsigned mask = 0;
    for (int i = 0; i < ITEM_COUNT; ++i) {
      const Item &pickup = game_.pickups[i];
      if (!pickup.active) continue;
      const double zone = collide_distance(ship_, pickup) - PICKUP_SLACK;
      if (std::fabs(std::hypot(pickup.x - cx, pickup.y - cy) - r) < zone) mask |= 1u << i;
    }
    return mask;
  }

  // A run of circles through the same two or more pickups: try its middle.
  void weigh_run(unsigned mask, double from, double to, double sign, double nx, double ny) {
    if (mask == 0 || (mask & (mask - 1)) == 0) return;
    const double s = std::sqrt(from * to);
    weigh(ship_.x + sign * s * nx, ship_.y + sign * s * ny);
  }

  const Game &game_;
  const Ship &ship_;
  const Frames frames_;
  Plan base_;
  Plan best_;
  Plan dodge_;
  Plan ram_;
  double min_radius_ = MIN_RADIUS;
};

// Where to click to lose the attempt at hand, if a click is the way.
bool give_up_click(const Game &game, Planner &planner, int &x, int &y) {
  const LevelSpec &level = *game.level;
  // The clock ends it: the ship circles clear of every item meanwhile.
  if (level.time_limit > 0) return false;
  // A click on the ship spends a pin and moves nothing, until a click on a
  // spent allowance ends the attempt; on add-rocks levels the rock it drops
  // lands on the ship.
  if (level.click_limit > 0 || level.add_rocks) {
    x = game.ship.x;
    y = game.ship.y;
    return true;
  }
  if (planner.base().f.crash < INF) return false;
  planner.weigh_crashes();
  x = planner.ram().x;
  y = planner.ram().y;
  return planner.ram().click;
}

}  // namespace

bool heading_pivot(const Ship &ship, double tx, double ty, double &px, double &py) {
  // With n the unit normal and d the way to the target, the pivot s along n
  // is as far from both when s^2 = |d - s n|^2, that is s = |d|^2 / (2 n.d).
  const double nx = std::cos(ship.angle);
  const double ny = std::sin(ship.angle);
  const double dx = tx - ship.x;
  const double dy = ty - ship.y;
  const double across = nx * dx + ny * dy;
  if (std::fabs(across) < 1e-6) return false;
  const double s = (dx * dx + dy * dy) / (2.0 * across);
  px = ship.x + s * nx;
  py = ship.y + s * ny;
  return true;
}

// The first click of a game drops the pivot where the pointer rests.
Pilot::Pilot() : pointer_{CENTRE_X, CENTRE_Y, 0} {}

Pointer Pilot::steer(const Game &game) {
  // Every frame of play updates the ship at its own clock read, and nothing
  // else does while an attempt runs: a ship that moved on since the previous
  // read says that read was a frame of play, and the pilot can tell how long
  // a frame lasts and when this one will be played.
  const std::int64_t ship_ms = std::llround(game.ship.last_time * 1000.0);
  const bool fresh =
      seen_ && game.ship.last_time >= 0.0 && ship_ms > seen_ms_ && game.outcome == Outcome::none;
  if (fresh && seen_in_play_) frame_ms_ = ship_ms - seen_ms_;
  seen_ = true;
  seen_ms_ = ship_ms;
  seen_in_play_ = fresh;

  // Each attempt starts with a deadline of its own.
  if (fresh && (game.deadline != attempt_deadline_ || game.pickups_left != pickups_left_)) {
    attempt_deadline_ = game.deadline;
    pickups_left_ = game.pickups_left;
    progress_ms_ = ship_ms;
  }
  // A click lasts one read: the next lets go, so the next press is fresh.
  if (pointer_.buttons != 0) {
    pointer_.buttons = 0;
  } else if (fresh && frame_ms_ > 0) {
    decide(game, ship_ms + frame_ms_);
  }
  return pointer_;
}

void Pilot::press(int x, int y) { pointer_ = Pointer{x, y, 1}; }

void Pilot::decide(const Game &game, std::int64_t now_ms) {
  const double idle = (now_ms - progress_ms_) / 1000.0;
  const LevelSpec &level = *game.level;
  Planner planner(game, Frames{now_ms, frame_ms_});
  const Plan &base = planner.base();
  int x, y;
  if (losing || idle > GIVE_UP_SECONDS) {
    if (give_up_click(game, planner, x, y)) press(x, y);
    return;
  }
  if (level.click_limit > 0 && game.clicks_left <= 0) {
    // Nothing ahead and no pin left to change that: give the attempt up
    // rather than circle for ever.
    if (base.f.pickups == 0 && base.f.crash == INF && give_up_click(game, planner, x, y))
      press(x, y);
    return;
  }
  // A circle that goes somewhere is kept a few frames before a better one is sought.
  if (base.cost < INF && ++frames_since_plan_ < REPLAN_FRAMES) return;
  frames_since_plan_ = 0;
  planner.weigh_heading_keepers();
  if (planner.best().cost == INF) planner.weigh_heading_changers();
  const Plan &best = planner.best();
  if (best.click) {
    press(best.x, best.y);
    return;
  }
  // Nothing to collect: dodge a rock close ahead onto the clearest circle.
  const Plan &dodge = planner.dodge();
  if (base.cost == INF && base.f.crash < EVADE_WITHIN && dodge.click &&
      dodge.f.crash > base.f.crash)
    press(dodge.x, dodge.y);
}
