#include <cmath>

#include "base/clock.h"
#include "base/random.h"
#include "harness.h"

namespace {

struct RangeCase {
  int lo, hi, raw, expected;
};

TEST(RandRange, MapsRawValuesOntoBothEnds) {
  harness::start();
  // The expected values follow lo + raw * (hi - lo) / 32767, rounded down. For 0..640, raw 51
  // gives 0.996 and so 0, while 52 gives 1.016 and so 1. The top end comes up for raw 32767 alone,
  // as 32766 still gives 639.
  const RangeCase cases[] = {
      {0, 640, 0, 0},        {0, 640, 51, 0},      {0, 640, 52, 1},  {0, 640, 16384, 320},
      {0, 640, 32766, 639},  {0, 640, 32767, 640}, {40, 480, 0, 40}, {40, 480, 16384, 260},
      {40, 480, 32767, 480}, {7, 7, 32767, 7},     {7, 7, 0, 7},
  };
  for (const RangeCase &c : cases) {
    harness::reset();
    harness::queue_random({c.raw});
    EXPECT_EQ(rand_range(c.lo, c.hi), c.expected) << c.lo << ".." << c.hi << " raw " << c.raw;
  }
}

// An empty range still takes its number, so the calls after it get the same
// numbers whatever the ranges asked for before them.
TEST(RandRange, EveryCallTakesOneNumber) {
  harness::start();
  harness::reset();
  harness::queue_random({100, 16384, 32767});
  // This call must use up the 100. If it left it queued, the next call would return 1 instead of
  // 320.
  EXPECT_EQ(rand_range(7, 7), 7);
  EXPECT_EQ(rand_range(0, 640), 320);
  EXPECT_EQ(rand_range(40, 480), 480);
}

TEST(RandRange, ReversedEndsStayBetweenThem) {
  harness::start();
  harness::reset();
  for (int raw : {0, 1, 100, 16384, 32766, 32767}) {
    harness::queue_random({raw});
    // Only the bounds are checked, so the rounding direction for a negative width is left open.
    const int v = rand_range(480, 40);
    EXPECT_GE(v, 40) << raw;
    EXPECT_LE(v, 480) << raw;
  }
}

TEST(GameRand, OwnGeneratorHasExactlyFifteenBits) {
  harness::start();
  set_random_source(nullptr);
  game_srand(2026);
  // Each limit starts at the opposite extreme, so the first draw already moves them. With 32768
  // possible values, 200000 draws should hit each end about six times, and the fixed seed makes
  // the outcome repeatable.
  int lo = GAME_RAND_MAX, hi = 0;
  for (int i = 0; i < 200000; ++i) {
    const int v = game_rand();
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  harness::reset();  // back to the scripted sources
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, GAME_RAND_MAX);
}

TEST(NowSeconds, ConvertsMillisecondsExactly) {
  harness::start();
  harness::reset();
  harness::clock_ms = 1234;
  EXPECT_DOUBLE_EQ(now_seconds(), 1.234);
  // A 32-bit count would wrap to 705032704 ms and read as 705032.704 seconds.
  harness::clock_ms = 5000000000ull;  // past 2^32 ms: no wrap
  EXPECT_DOUBLE_EQ(now_seconds(), 5000000.0);
}

TEST(RealClock, NeverGoesBackwards) {
  harness::start();
  set_tick_source(nullptr);
  double last = now_seconds();
  for (int i = 0; i < 100000; ++i) {
    const double t = now_seconds();
    ASSERT_GE(t, last);
    last = t;
  }
  harness::reset();
}

}  // namespace
