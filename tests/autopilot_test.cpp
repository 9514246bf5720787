// Whole games played by the autopilot through play_game, on the scripted
// clock: it must get through all 36 levels, and every frame on the way must
// keep the game's rules.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <allegro.h>

#include "assets/resources.h"
#include "autopilot.h"
#include "base/geometry.h"
#include "fx/particles.h"
#include "harness.h"
#include "objects/item.h"
#include "objects/ship.h"
#include "play/game.h"
#include "play/levels.h"
#include "storage/record.h"

namespace {

constexpr unsigned GAME_SEED = 1;
// Virtual time per clock read: 5 px of travel a frame. The game is unpaced,
// so any step is a frame rate some machine could run at.
constexpr unsigned FRAME_MS = 10;

struct AutopilotTest : HeadlessTest {};

// The unit vector of the ship's travel.
void heading(const Ship &ship, double &hx, double &hy) {
  const double sign = ship.spin < 0.0 ? -1.0 : 1.0;
  hx = -std::sin(ship.angle) * sign;
  hy = std::cos(ship.angle) * sign;
}

struct SteerCase {
  const char *name;
  double flown;   // s since the ship's start at the top of its first circle
  bool reversed;  // first swung about a pivot outside its circle: spin below 0
  int tx, ty;     // the target
};

// The pilot's steering rests on this: a pivot on the ship's normal line, as
// far from the ship as from the target, leaves the heading as it was, and
// the game's own ship then flies through the target.
TEST_F(AutopilotTest, HeadingPivotKeepsTheHeadingAndTheGameShipFliesThroughTheTarget) {
  const SteerCase cases[] = {
      {"ahead on the right", 0.0, false, 450, 300},
      {"ahead on the left", 0.0, false, 500, 60},
      {"behind", 0.0, false, 150, 160},
      {"across the field, turning back", 0.25, false, 100, 420},
      {"turning the other way, ahead", 0.0, true, 420, 160},
      {"turning the other way, behind", 0.4, true, 200, 300},
  };
  for (const SteerCase &c : cases) {
    SCOPED_TRACE(c.name);
    Ship ship(320, 100, ship_bitmap);
    ship.set_pivot(CENTRE_X, CENTRE_Y);
    ship.last_time = 1000.0;
    ship.update(1000.0);
    if (c.reversed) {
      ship.set_pivot(320, 30);
      ASSERT_LT(ship.spin, 0.0);
    }
    double t = 1000.0 + c.flown;
    ship.update(t);

    double px, py;
    ASSERT_TRUE(heading_pivot(ship, c.tx, c.ty, px, py));
    double before_x, before_y;
    heading(ship, before_x, before_y);
    ship.set_pivot(static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py)));
    double after_x, after_y;
    heading(ship, after_x, after_y);
    EXPECT_GT(before_x * after_x + before_y * after_y, 0.999);
    EXPECT_NEAR(ship.radius, std::hypot(c.tx - ship.pivot_x, c.ty - ship.pivot_y), 2.0);

    Item target(pickup_bitmap);
    target.x = c.tx;
    target.y = c.ty;
    bool met = false;
    const double turn = 2.0 * PI / std::fabs(ship.spin);
    for (double flown = 0.0; flown < turn && !met; flown += FRAME_MS / 1000.0) {
      t += FRAME_MS / 1000.0;
      ship.update(t);
      met = collides(ship, target);
    }
    EXPECT_TRUE(met);
  }

  Ship ship(320, 100, ship_bitmap);
  ship.set_pivot(CENTRE_X, CENTRE_Y);
  double px, py;
  EXPECT_FALSE(heading_pivot(ship, 420, 100, px, py)) << "straight ahead: no circle";
}

// Watches every clock read of a whole game for a broken rule. Failures are
// gathered rather than reported from inside the game loop, where one fault
// would repeat for thousands of frames.
struct RuleWatch {
  const Game *game = nullptr;
  const Particle *pool = nullptr;
  double previous_read = 0.0;
  double last_frame = -1.0;
  long faults = 0;
  std::string first_faults;

  void fault(const char *what, const Game &g) {
    if (++faults > 10) return;
    char line[160];
    std::snprintf(line, sizeof line, "level %d at %.2f s: %s\n", level_number(g.level),
                  previous_read, what);
    first_faults += line;
  }

  void check(bool ok, const char *what, const Game &g) {
    if (!ok) fault(what, g);
  }

  void operator()(const Game &g, const autopilot::Flight &flight) {
    const double frame_time = previous_read;
    previous_read = harness::clock_ms / 1000.0;
    // Everything a game uses exists before its first frame and stays put.
    if (!game) {
      game = &g;
      pool = particles->pool;
    }
    check(&g == game && current_game == game, "the game was made again", g);
    check(particles->pool == pool && particles->size == PARTICLE_COUNT,
          "the particle pool was made again", g);

    check(score >= 0, "score below 0", g);
    check(hiscore >= score, "hiscore behind the score after a frame", g);
    for (int i = 0; i < particles->size; ++i) {
      const Particle &p = particles->pool[i];
      if (p.active)
        check(p.life > 0.0 && p.life <= 1.0, "a live particle's life outside (0, 1]", g);
    }
    if (!flight.frame_ran()) return;
    last_frame = frame_time;

    const LevelSpec &level = *g.level;
    check(g.lives >= 0 && g.lives <= START_LIVES, "lives out of range", g);
    int live_pickups = 0;
    for (const Item &pickup : g.pickups) live_pickups += pickup.active;
    check(g.pickups_left == live_pickups, "pickups left differs from the live pickups", g);
    for (int i = g.rocks_placed; i < ITEM_COUNT; ++i)
      check(!g.rocks[i].active, "a rock live beyond the rocks in play", g);
    const int clicks = flight.clicks_in_attempt();

    switch (g.outcome) {
      case Outcome::none:
        check(g.clicks_left == level.click_limit - clicks, "a click not counted", g);
        check(level.time_limit == 0 || frame_time <= g.deadline, "play went on past the deadline",
              g);
        break;
      case Outcome::cleared:
        check(g.pickups_left == 0, "cleared with pickups left", g);
        check(g.clicks_left == level.click_limit - clicks, "a click not counted", g);
        break;
      case Outcome::crash: {
        bool hit = false;
        for (int i = 0; i < g.rocks_placed; ++i)
          hit = hit || (!g.rocks[i].active && collides(g.ship, g.rocks[i]));
        check(hit, "a crash with no rock hit", g);
        break;
      }
      case Outcome::time_out:
        check(level.time_limit > 0 && frame_time > g.deadline, "a time-out before the deadline", g);
        break;
      case Outcome::out_of_pins:
        check(level.click_limit > 0 && g.clicks_left == 0 && flight.pressed_in_frame(),
              "out of pins without a click on a spent allowance", g);
        break;
      case Outcome::escape: fault("an attempt ended with Escape", g); break;
    }
  }
};

// Each ending settles as its outcome says: a clear moves to the next level
// with the lives kept, any other loss costs a life on the same level, and
// the game ends after the fourth loss or the last level's clear.
void expect_settled(const autopilot::GameLog &log) {
  int level = 1;
  int lives = START_LIVES;
  for (size_t i = 0; i < log.attempts.size(); ++i) {
    const autopilot::Attempt &a = log.attempts[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(a.level, level);
    EXPECT_EQ(a.lives, lives);
    if (a.outcome == Outcome::cleared) {
      ++level;
    } else {
      --lives;
    }
    const bool over = level > LEVEL_COUNT || lives < 0;
    EXPECT_EQ(over, i + 1 == log.attempts.size());
  }
}

TEST_F(AutopilotTest, ClearsAllThirtySixLevelsWhileEveryFrameKeepsTheRules) {
  RuleWatch watch;
  const autopilot::GameLog log = autopilot::play_whole_game(
      GAME_SEED, FRAME_MS,
      [&watch](const Game &g, const autopilot::Flight &flight) { watch(g, flight); });
  std::printf("Autopilot, seed %u, %ld frames of play:\n%s", GAME_SEED, log.play_frames,
              autopilot::level_report({log}).c_str());

  EXPECT_EQ(watch.faults, 0) << watch.first_faults;
  EXPECT_EQ(current_game, nullptr);
  EXPECT_FALSE(log.stalled);
  ASSERT_FALSE(log.attempts.empty());
  EXPECT_TRUE(log.cleared_all());
  expect_settled(log);
  // Level 36's clear is the game's last frame of play: after it the pause
  // runs out in full, and with the table done no intro and no attempt follow.
  const double last_ending = harness::clock_ms / 1000.0 - log.after_last_ending;
  EXPECT_NEAR(watch.last_frame, last_ending, 1e-6);
  EXPECT_GE(log.after_last_ending, 5.0);
  EXPECT_GE(log.rested_after_last_ending, 4.0);
}

// One attempt of each kind thrown away on the way: each costs a life and
// replays its level, and with no spare life left the pilot still gets
// through to the end.
TEST_F(AutopilotTest, LostAttemptsCostALifeEachAndReplayTheirLevel) {
  struct Loss {
    int level;
    Outcome outcome;
  };
  const Loss losses[] = {
      {7, Outcome::out_of_pins},  // three pins, spent on clicks that move nothing
      {10, Outcome::crash},       // two rocks: it flies into one
      {13, Outcome::time_out},    // ten seconds: it never clicks
  };
  std::vector<int> levels;
  for (const Loss &loss : losses) levels.push_back(loss.level);
  RuleWatch watch;
  const autopilot::GameLog log = autopilot::play_whole_game(
      GAME_SEED, FRAME_MS,
      [&watch](const Game &g, const autopilot::Flight &flight) { watch(g, flight); }, levels);

  EXPECT_EQ(watch.faults, 0) << watch.first_faults;
  expect_settled(log);
  EXPECT_TRUE(log.cleared_all());
  std::vector<Outcome> lost;
  for (const autopilot::Attempt &a : log.attempts) {
    if (a.outcome == Outcome::cleared) continue;
    lost.push_back(a.outcome);
    EXPECT_TRUE(a.level == 7 || a.level == 10 || a.level == 13) << a.level;
  }
  EXPECT_EQ(lost, (std::vector<Outcome>{Outcome::out_of_pins, Outcome::crash, Outcome::time_out}));
  EXPECT_EQ(log.attempts.back().lives, 0);
}

// The per-level table over many seeds, for judging the levels; too slow for
// every run. --gtest_also_run_disabled_tests runs it.
TEST_F(AutopilotTest, DISABLED_LevelTableOverManySeeds) {
  std::vector<autopilot::GameLog> games;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    RuleWatch watch;
    games.push_back(autopilot::play_whole_game(
        seed, FRAME_MS,
        [&watch](const Game &g, const autopilot::Flight &flight) { watch(g, flight); }));
    EXPECT_EQ(watch.faults, 0) << "seed " << seed << "\n" << watch.first_faults;
    EXPECT_FALSE(games.back().stalled) << "seed " << seed;
    expect_settled(games.back());
  }
  std::printf("Autopilot, seeds 1 to 20:\n%s", autopilot::level_report(games).c_str());
}

}  // namespace
