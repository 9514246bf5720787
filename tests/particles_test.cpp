#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include <allegro.h>

#include "base/geometry.h"
#include "base/random.h"
#include "fx/particles.h"
#include "harness.h"

namespace {

// Quarter and half second steps from this value are exact in a double, which is why life can be
// compared with EXPECT_EQ.
constexpr double T0 = 1000.0;  // s, where the scripted clock starts

struct ParticleEmit : HeadlessTest {};
struct ParticleUpdate : HeadlessTest {};
struct ParticleDraw : HeadlessTest {};

// Indices of the live slots in the pool; empty when every particle has ended.
std::set<int> active_slots(const ParticleSystem &system) {
  std::set<int> slots;
  for (int i = 0; i < system.size; ++i)
    if (system.pool[i].active) slots.insert(i);
  return slots;
}

// ---------------------------------------------------------------- emission

struct EmitCase {
  const char *name;
  std::vector<int> busy;  // slots already alive before the call
  // Slot the search for free places starts from.
  int cursor;
  int count;
  // Slots expected to be filled by the call; a slot in neither this set nor busy must stay
  // inactive.
  std::set<int> launched;
  // The cursor moves once for each slot examined, live or free, not once for each launch. From 1
  // with 2 and 3 live, three launches examine slots 1 to 5 and leave it at 6.
  int cursor_after;
};

// The search ends when count particles are launched or when every slot has been examined once.
// With only 5, 50, 51 and 97 free and a start at 60, a request for 10 launches 4 and brings the
// cursor round to 60 again.
TEST_F(ParticleEmit, EmitTakesFreeSlotsAroundTheRing) {
  std::set<int> all;
  for (int i = 0; i < PARTICLE_COUNT; ++i) all.insert(i);
  std::vector<int> every_slot(all.begin(), all.end());
  std::vector<int> all_but_four;
  for (int i : every_slot)
    if (i != 5 && i != 50 && i != 51 && i != 97) all_but_four.push_back(i);

  const EmitCase cases[] = {
      {"wraps past the end", {}, 98, 3, {98, 99, 0}, 1},
      {"skips live slots", {2, 3}, 1, 3, {1, 4, 5}, 6},
      {"full pool launches nothing and turns once", every_slot, 37, 5, {}, 37},
      {"count 0 examines nothing", {}, 10, 0, {}, 10},
      {"negative count examines nothing", {}, 10, -3, {}, 10},
      {"10 into 4 free slots examines them all", all_but_four, 60, 10, {97, 5, 50, 51}, 60},
  };
  for (const EmitCase &c : cases) {
    SCOPED_TRACE(c.name);
    ParticleSystem system(PARTICLE_COUNT);
    // Busy particles sit at x = 7 and the burst at x = 300, so the position tells a particle left
    // alone from one launched over.
    for (int i : c.busy) system.pool[i].launch(7, 7, 0.0, 0.0);
    system.cursor = c.cursor;

    system.emit(300, 200, 50.0, 1.0, c.count);

    EXPECT_EQ(system.cursor, c.cursor_after);
    for (int i = 0; i < system.size; ++i) {
      const Particle &p = system.pool[i];
      const bool was_busy = std::find(c.busy.begin(), c.busy.end(), i) != c.busy.end();
      if (was_busy) {
        // A live particle is never cut short by a new one.
        EXPECT_TRUE(p.active) << "slot " << i;
        EXPECT_EQ(p.x, 7.0) << "slot " << i;
      } else if (c.launched.count(i)) {
        EXPECT_TRUE(p.active) << "slot " << i;
        EXPECT_EQ(p.x, 300.0) << "slot " << i;
        EXPECT_EQ(p.y, 200.0) << "slot " << i;
        EXPECT_EQ(p.life, 1.0) << "slot " << i;
      } else {
        EXPECT_FALSE(p.active) << "slot " << i;
      }
    }
  }
}

TEST_F(ParticleEmit, EmitJitterWalksFromParticleToParticle) {
  // Speed draws first, at its top (+2.5 px/s); angle draws second, at its
  // bottom (-0.25 rad). A walk drifts 10 steps; a jitter around the given
  // values would stay one step away.
  for (int i = 0; i < 10; ++i) harness::queue_random({GAME_RAND_MAX, 0});
  ParticleSystem system(PARTICLE_COUNT);

  system.emit(320, 240, 100.0, 0.0, 10);

  for (int k = 1; k <= 10; ++k) {
    // A fresh system fills its slots in order from 0, so the k-th particle launched is in slot k -
    // 1.
    const Particle &p = system.pool[k - 1];
    SCOPED_TRACE(k);
    // The tenth particle has speed 125 and angle -2.5 rad. That angle is still above -pi, so atan2
    // returns it without wrapping; a longer walk would need the expected angle wrapped as well.
    EXPECT_NEAR(std::hypot(p.vx, p.vy), 100.0 + 2.5 * k, 1e-9);
    EXPECT_NEAR(std::atan2(p.vy, p.vx), -0.25 * k, 1e-9);
  }
}

// ---------------------------------------------------------------- update

TEST_F(ParticleUpdate, ParticleLivesOneSecondInQuarterSteps) {
  ParticleSystem system(4);
  // Without a starting time the first update would only set the clock and age nothing, and each
  // expected life would come one step late.
  system.last_update = T0;
  system.pool[2].launch(100, 100, 0.0, 0.0);

  const double expected_life[] = {0.75, 0.5, 0.25, 0.0};
  for (int step = 1; step <= 4; ++step) {
    system.update(T0 + 0.25 * step);
    EXPECT_EQ(system.pool[2].life, expected_life[step - 1]) << "step " << step;
    // Life reaches exactly 0 on the fourth step, and 0 already counts as ended.
    EXPECT_EQ(system.pool[2].active, step < 4) << "step " << step;
  }
}

TEST_F(ParticleUpdate, ParticleMovesInAStraightLine) {
  ParticleSystem system(1);
  system.last_update = T0;
  system.pool[0].launch(100, 200, 40.0, PI / 2.0);  // straight down the screen

  system.update(T0 + 0.5);
  // Compared with a tolerance because the cosine of PI / 2 is not exactly 0 in a double.
  EXPECT_NEAR(system.pool[0].x, 100.0, 1e-9);
  EXPECT_NEAR(system.pool[0].y, 220.0, 1e-9);
  system.update(T0 + 0.75);
  EXPECT_NEAR(system.pool[0].y, 230.0, 1e-9);
}

struct BoundCase {
  // Velocities are in px/s, so half of each is added: x = 639 with vx = 3 ends at 640.5.
  double x, y, vx, vy;  // over 0.5 s
  bool alive;
  double x_after, y_after;
};

TEST(ParticleBounds, RightEdgeIncludedBottomEdgeNot) {
  const BoundCase cases[] = {
      {639.0, 100.0, 2.0, 0.0, true, 640.0, 100.0},  // x = 640 exactly lives
      {639.0, 100.0, 3.0, 0.0, false, 640.5, 100.0},
      {100.0, 479.0, 0.0, 2.0, false, 100.0, 480.0},  // y = 480 exactly dies
      {100.0, 479.0, 0.0, 1.0, true, 100.0, 479.5},
      {1.0, 100.0, -2.0, 0.0, true, 0.0, 100.0},  // x = 0 lives
      {1.0, 100.0, -3.0, 0.0, false, -0.5, 100.0},
      {100.0, 1.0, 0.0, -2.0, true, 100.0, 0.0},  // y = 0 lives
      {100.0, 1.0, 0.0, -3.0, false, 100.0, -0.5},
  };
  for (const BoundCase &c : cases) {
    Particle p;
    p.launch(0, 0, 0.0, 0.0);
    // Position and velocity are set directly, as launch() takes a speed and an angle. Going
    // through sine and cosine could miss an edge by a rounding error, and these cases land exactly
    // on it.
    p.x = c.x;
    p.y = c.y;
    p.vx = c.vx;
    p.vy = c.vy;

    p.update(0.5);

    SCOPED_TRACE(::testing::Message() << "from (" << c.x << ", " << c.y << ")");
    EXPECT_EQ(p.active, c.alive);
    // The move is kept even when it kills the particle.
    EXPECT_EQ(p.x, c.x_after);
    EXPECT_EQ(p.y, c.y_after);
    EXPECT_EQ(p.life, 0.5);
  }
}

TEST(ParticleBounds, InactiveParticleDoesNotMove) {
  Particle p;
  p.launch(10, 10, 100.0, 0.0);
  p.active = false;
  p.update(0.5);
  EXPECT_EQ(p.x, 10.0);
  EXPECT_EQ(p.life, 1.0);
}

TEST_F(ParticleUpdate, GapOfASecondOrMoreEndsEveryParticle) {
  for (double gap : {1.0, 5.0}) {
    ParticleSystem system(PARTICLE_COUNT);
    system.last_update = T0;
    system.emit(320, 240, 0.0, 0.0, 30);
    // A tiny first step shows that all 30 are alive before the gap, so the empty pool afterwards
    // is the gap's doing.
    system.update(T0 + 0.001);
    ASSERT_EQ(active_slots(system).size(), 30u);

    system.update(T0 + 0.001 + gap);

    EXPECT_TRUE(active_slots(system).empty()) << "gap " << gap;
  }
}

// last_update is left as constructed here: the first update only takes its time as the starting
// point, and the next one ages by the 0.25 s since then.
TEST_F(ParticleUpdate, FirstUpdateAfterConstructionAgesNothing) {
  ParticleSystem system(PARTICLE_COUNT);
  system.emit(320, 240, 0.0, 0.0, 1);

  system.update(T0);
  EXPECT_TRUE(system.pool[0].active);
  EXPECT_EQ(system.pool[0].life, 1.0);

  system.update(T0 + 0.25);
  EXPECT_EQ(system.pool[0].life, 0.75);
}

TEST_F(ParticleUpdate, ClockGoingBackAgesNothingAndRestartsFromThere) {
  ParticleSystem system(PARTICLE_COUNT);
  system.last_update = T0;
  system.emit(320, 240, 0.0, 0.0, 1);
  system.update(T0 + 0.5);

  system.update(T0 - 10.0);
  EXPECT_EQ(system.pool[0].life, 0.5);
  EXPECT_TRUE(system.pool[0].active);

  // Life drops by 0.25 only if the backward update stored T0 - 10 as the new starting point. Had
  // T0 + 0.5 been kept, this time would still lie in the past and life would stay at 0.5.
  system.update(T0 - 9.75);
  EXPECT_EQ(system.pool[0].life, 0.25);
}

TEST_F(ParticleUpdate, ClearEndsEveryParticleButKeepsCursorAndTime) {
  ParticleSystem system(PARTICLE_COUNT);
  system.last_update = T0;
  system.emit(320, 240, 10.0, 0.0, 7);

  system.clear();

  EXPECT_TRUE(active_slots(system).empty());
  // Seven launches into an empty pool from slot 0 leave the cursor at 7.
  EXPECT_EQ(system.cursor, 7);
  EXPECT_EQ(system.last_update, T0);
}

// ---------------------------------------------------------------- drawing

struct DrawCase {
  double life;
  int radius;
  // Row of the ramp the particle is drawn with; it rises as life falls.
  int entry;
};

// Replaces the ramp with opaque rows of distinct colours, so that the pixel
// at a particle's centre names the row it was drawn with.
class ParticleRampProbe : public HeadlessTest {
protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    for (int i = 0; i < RAMP_SIZE; ++i) {
      saved_[i] = particle_ramp[i];
      // Red steps by 8 along a group of 32 rows and green by 32 between groups, so row 230 gets
      // red 48 and green 224. Steps of 8 stay distinct in 16-bit colour, and the constant blue
      // keeps every row different from the cleared canvas, which is 0.
      particle_ramp[i] = {makecol((i % 32) * 8, (i / 32) * 32, 255), 255};
    }
  }
  void TearDown() override {
    for (int i = 0; i < RAMP_SIZE; ++i) particle_ramp[i] = saved_[i];
  }

private:
  RampEntry saved_[RAMP_SIZE];
};

// Finds the row a pixel was drawn with, which is unambiguous only while the probe's distinct
// colours are in place. A colour not in the ramp gives -1, which matches no case.
int entry_at(int colour) {
  for (int i = 0; i < RAMP_SIZE; ++i)
    if (particle_ramp[i].colour == colour) return i;
  return -1;
}

TEST_F(ParticleRampProbe, RadiusAndColourFollowLife) {
  const DrawCase cases[] = {
      {1.0, 2, 0}, {0.9, 2, 26}, {0.7, 3, 77}, {0.5, 4, 128}, {0.3, 5, 179}, {0.1, 6, 230},
  };
  BITMAP *canvas = create_bitmap(40, 40);
  for (const DrawCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << "life " << c.life);
    clear_bitmap(canvas);
    ParticleSystem system(3);
    system.pool[1].launch(20, 20, 0.0, 0.0);
    system.pool[1].life = c.life;
    system.pool[1].x = 20.9;  // positions truncate
    system.pool[1].y = 20.9;

    system.draw(canvas);

    EXPECT_EQ(entry_at(getpixel(canvas, 20, 20)), c.entry);
    int width = 0;
    for (int x = 0; x < 40; ++x)
      if (getpixel(canvas, x, 20) != 0) ++width;
    // A disc of radius 4 centred on 20 covers pixels 16 to 24, which is 9. The checks at both ends
    // also fix the centre: rounding 20.9 up to 21 would colour pixel 21 + radius.
    EXPECT_EQ(width, 2 * c.radius + 1);
    EXPECT_EQ(getpixel(canvas, 20 - c.radius, 20), getpixel(canvas, 20, 20));
    EXPECT_EQ(getpixel(canvas, 21 + c.radius, 20), 0);
  }
  destroy_bitmap(canvas);
}

TEST_F(ParticleDraw, LateParticleIsBlendedWithItsOwnRowsAlpha) {
  // Life 0.1 draws row 230 at alpha 51: compare with the library blending
  // that colour at that level over the same background.
  const int background = makecol(40, 160, 200);
  BITMAP *canvas = create_bitmap(20, 20);
  BITMAP *expected = create_bitmap(20, 20);
  clear_to_color(canvas, background);
  clear_to_color(expected, background);
  ParticleSystem system(1);
  system.pool[0].launch(10, 10, 0.0, 0.0);
  system.pool[0].life = 0.1;

  system.draw(canvas);

  drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
  set_trans_blender(0, 0, 0, 51);
  putpixel(expected, 10, 10, particle_ramp[230].colour);
  // The drawing mode is global to the library, so it is set back before anything else draws.
  drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
  EXPECT_EQ(particle_ramp[230].alpha, 51);
  EXPECT_EQ(getpixel(canvas, 10, 10), getpixel(expected, 10, 10));
  // Guards against both bitmaps agreeing merely because the colour was drawn opaque.
  EXPECT_NE(getpixel(canvas, 10, 10), particle_ramp[230].colour);
  destroy_bitmap(canvas);
  destroy_bitmap(expected);
}

TEST_F(ParticleDraw, DrawLeavesTheLibraryDrawingSolid) {
  const int grey = makecol(128, 128, 128);
  const int red = makecol(255, 0, 0);
  BITMAP *canvas = create_bitmap(20, 20);
  for (bool after_clear : {false, true}) {
    SCOPED_TRACE(after_clear ? "after clear" : "with particles");
    clear_to_color(canvas, grey);
    ParticleSystem system(PARTICLE_COUNT);
    system.emit(10, 10, 0.0, 0.0, 3);
    if (after_clear) system.clear();
    // Translucent mode is switched on beforehand so that draw() has to set solid mode itself, even
    // with no live particle to draw.
    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
    set_trans_blender(0, 0, 0, 64);

    system.draw(canvas);

    const int untouched = harness::count_colour(canvas, 0, 0, 20, 20, grey);
    if (after_clear) {
      // All 20 x 20 pixels are still grey.
      EXPECT_EQ(untouched, 400);
    } else {
      EXPECT_LT(untouched, 400);
    }
    // Translucent mode would mix this with the grey.
    rectfill(canvas, 0, 0, 3, 3, red);
    EXPECT_EQ(getpixel(canvas, 1, 1), red);
  }
  destroy_bitmap(canvas);
}

// ---------------------------------------------------------------- ramp

struct RampRow {
  int entry, r, g, b, alpha;
};

// Restores the game's 16-bit ramp whatever depth a test packed it for.
class ParticleRamp : public HeadlessTest {
protected:
  void TearDown() override {
    // The depth has to be set before the ramp is built, since the colours are packed for the depth
    // in force at that moment.
    set_color_depth(16);
    build_particle_ramp();
  }
};

TEST_F(ParticleRamp, RowsCoolFromWhiteToDarkRed) {
  const RampRow rows[] = {
      {0, 255, 255, 255, 255}, {1, 252, 242, 229, 255}, {10, 230, 152, 88, 255},
      {32, 184, 49, 8, 255},   {64, 134, 9, 0, 255},    {128, 70, 0, 0, 255},
      {129, 69, 0, 0, 253},    {192, 37, 0, 0, 127},    {255, 19, 0, 0, 1},
  };
  // 16 bits is how the game draws; 32 bits keeps every channel exactly.
  for (int depth : {16, 32}) {
    set_color_depth(depth);
    build_particle_ramp();
    for (const RampRow &row : rows) {
      SCOPED_TRACE(::testing::Message() << depth << "-bit entry " << row.entry);
      const int got = particle_ramp[row.entry].colour;
      const int want = makecol(row.r, row.g, row.b);
      // Both colours are packed at the same depth, so at 16 bits they lose the same low bits and
      // the channels can still be compared exactly.
      EXPECT_EQ(getr(got), getr(want));
      EXPECT_EQ(getg(got), getg(want));
      EXPECT_EQ(getb(got), getb(want));
      // From row 128 on the expected alpha is 255 - 2 * (entry - 128): 253 at 129, 127 at 192 and
      // 1 at 255.
      EXPECT_EQ(particle_ramp[row.entry].alpha, row.alpha);
    }
  }
  // Still at 32 bits: where the channels run out.
  EXPECT_GT(getb(particle_ramp[52].colour), 0);
  // This needs 32 bits to be the last depth in the loop: 16-bit colour keeps five bits of blue, so
  // a value below 8 would read as 0 before the channel had really run out.
  EXPECT_EQ(getb(particle_ramp[53].colour), 0);
  EXPECT_GT(getg(particle_ramp[108].colour), 0);
  EXPECT_EQ(getg(particle_ramp[109].colour), 0);
}

}  // namespace
