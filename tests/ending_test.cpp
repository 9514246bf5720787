// The ending of an attempt: banner, ship motion, pause and settlement.
#include <cmath>

#include <allegro.h>

#include "assets/resources.h"
#include "base/clock.h"
#include "base/hud.h"
#include "fx/particles.h"
#include "game_script.h"
#include "harness.h"
#include "play/ending.h"
#include "play/game.h"
#include "play/levels.h"
#include "screen/canvas.h"
#include "storage/record.h"

namespace {

// The ship circles (80, 300) at radius 50, heading left at the bottom of its
// circle: its trail and its fall stay well left of the banner in the centre.
constexpr int PIVOT_X = 80;
constexpr int PIVOT_Y = 300;
// The spin is SHIP_SPEED / RADIUS, so the ship covers SHIP_SPEED along its path whatever the
// radius.
constexpr double RADIUS = 50.0;

struct EndingTest : GameTest {
  void SetUp() override {
    GameTest::SetUp();
    fresh();
  }
  // A new game with an empty field, the ship on its small circle, the clock
  // moving 10 ms a read.
  void fresh() {
    harness::reset();
    // Set again for each case, because a case may have stopped the clock's own step during its
    // pause.
    harness::clock_step_ms = 10;
    new_game();
    clear_field();
    place_ship(SHIP_SPEED / RADIUS);
  }

  void place_ship(double spin) {
    Ship &ship = game().ship;
    ship.pivot_x = PIVOT_X;
    ship.pivot_y = PIVOT_Y;
    ship.radius = RADIUS;
    ship.angle = PI / 2.0;
    ship.spin = spin;
    ship.last_time = -1.0;
    // Works out x and y from the pivot, radius and angle set above, so it has to come last. At PI
    // / 2 the ship sits straight below its pivot, at x = 80.
    ship.update(now_seconds());
  }

  bool shows_banner(const char *banner) {
    return script::shows_text_centred(screen, CENTRE_X, CENTRE_Y, banner, text_colour);
  }
  // The box runs from x = 160 to 480, 320 pixels centred on the screen and one line of text high,
  // where a banner would stand.
  bool centre_is_blank() {
    return script::box_free_of(screen, 160, CENTRE_Y, 320, text_height(game_font), text_colour);
  }
};

struct EndingCase {
  Outcome outcome;
  const char *banner;  // null: none
  bool goes_on;
  int lives_after;
  // Picks the checks on the ship: "spin_down", "fall", or the fly-off checks for any other word, a
  // mistyped one included.
  const char *motion;
};

TEST_F(EndingTest, EachOutcomeHasItsBannerMotionPauseAndSettlement) {
  const EndingCase cases[] = {
      {Outcome::escape, nullptr, false, 3, "spin_down"},
      {Outcome::crash, "Crash!", true, 2, "fall"},
      {Outcome::cleared, "Well Done!", true, 3, "fly_off"},
      {Outcome::time_out, "Time Out!", true, 2, "spin_down"},
      {Outcome::out_of_pins, "Out of Pins!", true, 2, "spin_down"},
  };
  for (const EndingCase &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    fresh();
    score = 120;
    hiscore = 450;
    // Copied before the call, since the ending works on this same ship.
    const double start_angle = game().ship.angle;

    bool banner_in_pause = false;
    bool score_line_in_pause = false;
    double spin_in_pause = 0.0;
    // The hook runs inside end_attempt() and holds references to this round's locals, so it must
    // not be called once the round is over.
    harness::on_rest = [&](unsigned) {
      if (harness::rest_count != 1) return;
      // From here on the pause moves in its own 100 ms steps alone.
      harness::clock_step_ms = 0;
      // Read at the first rest, when the motion is over but the settlement, which may give the
      // ship a new pivot, is still to come.
      spin_in_pause = game().ship.spin;
      banner_in_pause = c.banner ? shows_banner(c.banner) : centre_is_blank();
      score_line_in_pause =
          script::shows_text(screen, HUD_TEXTS[HUD_SCORE].x, HUD_Y, "Score: 120", score_colour) &&
          script::shows_text(screen, HUD_TEXTS[HUD_HI].x, HUD_Y, "Hi: 450", score_colour);
    };

    EXPECT_EQ(end_attempt(game(), c.outcome), c.goes_on);
    EXPECT_EQ(game().lives, c.lives_after);
    EXPECT_EQ(script::live_particles(), 0);
    EXPECT_EQ(score, 120);

    // The settlement may re-pivot the ship, but never moves it.
    const Ship &ship = game().ship;
    const std::string motion = c.motion;
    // An escape has no pause, so the hook did not run and the spin is read after the call instead.
    if (c.outcome == Outcome::escape) spin_in_pause = ship.spin;
    if (motion == "spin_down") {
      EXPECT_LE(std::fabs(spin_in_pause), SPIN_STOPPED);
      // Measured from the old pivot even where the settlement has set a new one: the ship must
      // still lie on its first circle, give or take 2 pixels.
      EXPECT_NEAR(std::hypot(ship.x - PIVOT_X, ship.y - PIVOT_Y), RADIUS, 2.0);
    } else if (motion == "fall") {
      EXPECT_GT(ship.y, EXIT_BOTTOM);
      // The fall starts straight below the pivot and goes straight down, so x stays exactly 80.
      EXPECT_EQ(ship.x, PIVOT_X);
    } else {
      EXPECT_FALSE(inside_exit_box(ship.x, ship.y));
      // Heading left at the bottom of the circle, the ship leaves by the left edge, and its angle
      // stays put because it no longer circles.
      EXPECT_LT(ship.x, EXIT_LEFT);
      EXPECT_EQ(ship.angle, start_angle);
    }

    if (c.outcome == Outcome::escape) {
      EXPECT_EQ(harness::rest_count, 0);
      EXPECT_TRUE(centre_is_blank());
      continue;
    }
    EXPECT_TRUE(banner_in_pause);
    EXPECT_TRUE(score_line_in_pause);
    // 50 rests of 100 ms make 5000 ms. The count is exact only because the hook set the clock's
    // step to 0; otherwise clock reads would use up part of the pause.
    EXPECT_EQ(harness::rest_count, 50);  // five seconds
    if (c.outcome == Outcome::cleared) {
      EXPECT_EQ(level_number(game().level), 2);
      EXPECT_EQ(ship.pivot_x, PIVOT_X);
      EXPECT_EQ(ship.radius, RADIUS);
    } else {
      EXPECT_EQ(level_number(game().level), 1);
      // A lost life starts again around the centre.
      EXPECT_EQ(ship.pivot_x, CENTRE_X);
      EXPECT_EQ(ship.pivot_y, CENTRE_Y);
    }
  }
}

// With lives_before at 0 the ship in play is the last: losing it takes the count to -1 and
// end_attempt() returns false.
struct LossCase {
  Outcome outcome;
  int lives_before;
  bool goes_on;
};

TEST_F(EndingTest, EveryLossCostsALifeAndTheFourthEndsTheGame) {
  const LossCase cases[] = {
      {Outcome::crash, 1, true},       {Outcome::crash, 0, false},
      {Outcome::time_out, 1, true},    {Outcome::time_out, 0, false},
      {Outcome::out_of_pins, 1, true}, {Outcome::out_of_pins, 0, false},
  };
  for (const LossCase &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    SCOPED_TRACE(c.lives_before);
    fresh();
    // Has to follow fresh(), whose new game sets the lives itself.
    game().lives = c.lives_before;
    EXPECT_EQ(end_attempt(game(), c.outcome), c.goes_on);
    EXPECT_EQ(game().lives, c.lives_before - 1);
    EXPECT_EQ(level_number(game().level), 1);
  }
}

TEST_F(EndingTest, ClearingMovesOnARowAndClearingTheLastLevelEndsTheGame) {
  for (int level : {1, 35, 36}) {
    SCOPED_TRACE(level);
    fresh();
    // Levels count from 1 and the table from 0, so level 36 is entry 35.
    game().level = &level_table[level - 1];
    EXPECT_EQ(end_attempt(game(), Outcome::cleared), level < LEVEL_COUNT);
    // Holds after the last level too: clearing 36 gives 37 although the call returns false, so the
    // result must be heeded before the level is used.
    EXPECT_EQ(level_number(game().level), level + 1);
    EXPECT_EQ(game().lives, START_LIVES);
  }
}

TEST_F(EndingTest, EndingFramesShowLiveItemsOnly) {
  Item &pickup = game().pickups[3];
  pickup.x = 500;
  pickup.y = 400;
  pickup.active = true;
  // Placed on the field but not made active, so nothing may be drawn around (500, 150).
  Item &gone = game().pickups[4];
  gone.x = 500;
  gone.y = 150;
  Item &rock = game().rocks[9];
  rock.x = 400;
  rock.y = 400;
  rock.active = true;

  script::Picture expected;
  pickup.draw(expected.bmp);
  rock.draw(expected.bmp);
  bool items_shown = false;
  bool gone_hidden = false;
  harness::on_rest = [&](unsigned) {
    if (harness::rest_count != 1) return;
    // Each box is 40 pixels square around its item: (480, 380) is the corner for the pickup at
    // (500, 400). Both lie clear of the ship and the banner.
    items_shown = harness::differing_pixels(screen, expected.bmp, 480, 380, 40, 40) == 0 &&
                  harness::differing_pixels(screen, expected.bmp, 380, 380, 40, 40) == 0;
    gone_hidden = harness::count_colour(screen, 480, 130, 40, 40, 0) == 40 * 40;
  };
  end_attempt(game(), Outcome::time_out);
  EXPECT_TRUE(items_shown);
  EXPECT_TRUE(gone_hidden);
}

TEST_F(EndingTest, MotionOverAtItsFirstCallLeavesTheLastFrameOfPlayOnScreen) {
  // This spin already counts as stopped, so the spin-down ends at once and draws no frame over the
  // marker colour.
  place_ship(0.05);
  const int marker = makecol(0, 0, 255);
  clear_to_color(screen, marker);
  long unchanged_rests = 0;
  harness::on_rest = [&](unsigned) {
    if (harness::count_colour(screen, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, marker) ==
        SCREEN_WIDTH * SCREEN_HEIGHT)
      ++unchanged_rests;
  };
  EXPECT_TRUE(end_attempt(game(), Outcome::time_out));
  // Not exactly 50, as the clock still moves 10 ms a read here: with one read a rest, each step
  // takes 110 ms and about 45 fill the five seconds.
  EXPECT_GT(harness::rest_count, 40);
  EXPECT_EQ(unchanged_rests, harness::rest_count);
  EXPECT_EQ(script::live_particles(), 0);
}

TEST_F(EndingTest, TimeOutStoppingNearTheCentreKeepsTheOldPivot) {
  // Stopped 5 pixels from the centre: re-pivoting there would spin the ship on the spot.
  Ship &ship = game().ship;
  ship.pivot_x = 300;
  ship.pivot_y = CENTRE_Y;
  ship.radius = 25.0;
  ship.angle = 0.0;
  ship.spin = 0.05;
  ship.last_time = -1.0;
  ship.update(now_seconds());
  // 300 + 25 puts the ship at x = 325, with the centre at 320. The test means nothing from another
  // place, so it stops here if this fails.
  ASSERT_EQ(ship.x, CENTRE_X + 5);

  EXPECT_TRUE(end_attempt(game(), Outcome::time_out));
  EXPECT_EQ(ship.pivot_x, 300);
  EXPECT_EQ(ship.pivot_y, CENTRE_Y);
  EXPECT_LE(std::fabs(ship.spin), SPIN_STOPPED);
  // The life is lost all the same; only the move to a pivot at the centre is left out.
  EXPECT_EQ(game().lives, START_LIVES - 1);
}

}  // namespace
