#include <cmath>

#include "assets/resources.h"
#include "base/clock.h"
#include "base/hud.h"
#include "base/input.h"
#include "base/random.h"
#include "harness.h"
#include "screen/text.h"

namespace {

struct RangeCase {
  int lo, hi, raw, expected;
};

TEST(RandRange, MapsRawValuesOntoBothEnds) {
  harness::start();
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
  EXPECT_EQ(rand_range(7, 7), 7);
  EXPECT_EQ(rand_range(0, 640), 320);
  EXPECT_EQ(rand_range(40, 480), 480);
}

TEST(RandRange, ReversedEndsStayBetweenThem) {
  harness::start();
  harness::reset();
  for (int raw : {0, 1, 100, 16384, 32766, 32767}) {
    harness::queue_random({raw});
    const int v = rand_range(480, 40);
    EXPECT_GE(v, 40) << raw;
    EXPECT_LE(v, 480) << raw;
  }
}

TEST(GameRand, OwnGeneratorHasExactlyFifteenBits) {
  harness::start();
  set_random_source(nullptr);
  game_srand(2026);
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

struct WaitOrSkipTest : HeadlessTest {
  double start_time() { return harness::clock_ms / 1000.0; }
};

TEST_F(WaitOrSkipTest, PastDeadlineReturnsFalseWithoutResting) {
  EXPECT_FALSE(wait_or_skip(start_time()));
  EXPECT_FALSE(wait_or_skip(start_time() - 3.0));
  EXPECT_EQ(harness::rest_count, 0);
}

TEST_F(WaitOrSkipTest, RunsItsCourseInHundredMillisecondSteps) {
  const double until = start_time() + 5.0;
  EXPECT_FALSE(wait_or_skip(until));
  EXPECT_EQ(harness::rest_count, 50);
  EXPECT_GE(harness::clock_ms / 1000.0, until);
}

TEST_F(WaitOrSkipTest, ButtonHeldFromBeforeNeverSkipsEvenWithEscape) {
  harness::set_mouse(10, 10, 1);
  harness::on_rest = [](unsigned) {
    if (harness::rest_count == 3) harness::set_key(KEY_ESC, true);
  };
  EXPECT_FALSE(wait_or_skip(start_time() + 2.0));
  EXPECT_EQ(harness::rest_count, 20);
}

TEST_F(WaitOrSkipTest, FreshPressAfterReleaseSkipsAtTheSecondTest) {
  harness::set_mouse(10, 10, 1);
  harness::on_rest = [](unsigned) {
    if (harness::rest_count == 4) harness::set_mouse(10, 10, 0);
    if (harness::rest_count == 6) harness::set_mouse(10, 10, 2);  // any button
  };
  EXPECT_TRUE(wait_or_skip(start_time() + 5.0));
  EXPECT_EQ(harness::rest_count, 6);
}

TEST_F(WaitOrSkipTest, ButtonUpAtTheCallCountsFromTheSecondTest) {
  // Up at the first test, pressed by the second.
  harness::on_rest = [](unsigned) {
    if (harness::rest_count == 2) harness::set_mouse(10, 10, 1);
  };
  EXPECT_TRUE(wait_or_skip(start_time() + 5.0));
  EXPECT_EQ(harness::rest_count, 2);
}

// Presses that come and go between two looks, which key[] and mouse_b never show.
TEST_F(WaitOrSkipTest, TapsDuringTheWaitSkipAtTheNextLookButNotTapsFromBefore) {
  struct Case {
    const char *name;
    bool escape;  // a tap of Escape, else of the left button
    int held;     // buttons down through the wait
  };
  const Case cases[] = {
      {"a click", false, 0},
      {"a click while a button is held from before", false, 1},
      {"Escape", true, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    harness::reset();
    harness::set_mouse(10, 10, c.held);
    harness::on_rest = [&](unsigned) {
      if (harness::rest_count != 3) return;
      if (c.escape) {
        harness::tap_key(KEY_ESC);
      } else {
        harness::tap_button(MOUSE_FLAG_LEFT_DOWN);
      }
    };
    EXPECT_TRUE(wait_or_skip(start_time() + 5.0));
    EXPECT_EQ(harness::rest_count, 3);
  }
  harness::reset();
  harness::tap_button(MOUSE_FLAG_LEFT_DOWN);
  harness::tap_key(KEY_ESC);
  EXPECT_FALSE(wait_or_skip(start_time() + 1.0));
}

TEST_F(WaitOrSkipTest, EscapeHeldFromBeforeSkipsAtTheSecondTest) {
  harness::set_key(KEY_ESC, true);
  EXPECT_TRUE(wait_or_skip(start_time() + 5.0));
  EXPECT_EQ(harness::rest_count, 2);
}

TEST_F(WaitOrSkipTest, CloseRequestCutsItShortEvenWithAButtonHeld) {
  harness::set_mouse(10, 10, 1);
  harness::on_rest = [](unsigned) {
    if (harness::rest_count == 3) close_requested = true;
  };
  EXPECT_TRUE(wait_or_skip(start_time() + 5.0));
  EXPECT_EQ(harness::rest_count, 3);
}

TEST_F(HeadlessTest, ScoreLineDrawsBothTextsInTheScoreColour) {
  score = 120;
  hiscore = 450;
  clear_to_color(back_buffer, makecol(0, 0, 0));
  draw_score_line(back_buffer);

  const int score_x = HUD_TEXTS[HUD_SCORE].x;
  const int hi_x = HUD_TEXTS[HUD_HI].x;
  BITMAP *expected = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
  clear_to_color(expected, makecol(0, 0, 0));
  textprintf_ex(expected, game_font, score_x, HUD_Y, score_colour, -1, "Score: 120");
  textprintf_ex(expected, game_font, hi_x, HUD_Y, score_colour, -1, "Hi: 450");
  EXPECT_EQ(harness::differing_pixels(expected, back_buffer), 0);
  EXPECT_GT(harness::count_colour(back_buffer, score_x, HUD_Y, hud_slot_end(HUD_SCORE) - score_x,
                                  HUD_HEIGHT, score_colour),
            20);
  EXPECT_GT(harness::count_colour(back_buffer, hi_x, HUD_Y, hud_slot_end(HUD_HI) - hi_x, HUD_HEIGHT,
                                  score_colour),
            10);
  EXPECT_EQ(harness::count_colour(back_buffer, 0, HUD_HEIGHT, SCREEN_WIDTH,
                                  SCREEN_HEIGHT - HUD_HEIGHT, score_colour),
            0);
  destroy_bitmap(expected);
}

}  // namespace
