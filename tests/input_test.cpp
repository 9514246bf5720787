// wait_or_skip: the pause before a screen moves on, which a fresh press of
// a button or of Escape, or the window's close button, cuts short.
#include <allegro.h>

#include "base/input.h"
#include "harness.h"

namespace {

struct WaitOrSkipTest : HeadlessTest {
  double start_time() { return harness::clock_ms / 1000.0; }
};

TEST_F(WaitOrSkipTest, PastDeadlineReturnsFalseWithoutResting) {
  EXPECT_FALSE(wait_or_skip(start_time(), nullptr));
  EXPECT_FALSE(wait_or_skip(start_time() - 3.0, nullptr));
  EXPECT_EQ(harness::rest_count, 0);
}

TEST_F(WaitOrSkipTest, RunsItsCourseInHundredMillisecondSteps) {
  const double until = start_time() + 5.0;
  EXPECT_FALSE(wait_or_skip(until, nullptr));
  EXPECT_EQ(harness::rest_count, 50);
  EXPECT_GE(harness::clock_ms / 1000.0, until);
}

TEST_F(WaitOrSkipTest, ButtonHeldFromBeforeNeverSkipsEvenWithEscape) {
  harness::set_mouse(10, 10, 1);
  harness::on_rest = [](unsigned) {
    if (harness::rest_count == 3) harness::set_key(KEY_ESC, true);
  };
  EXPECT_FALSE(wait_or_skip(start_time() + 2.0, nullptr));
  EXPECT_EQ(harness::rest_count, 20);
}

TEST_F(WaitOrSkipTest, FreshPressAfterReleaseSkipsAtTheSecondTest) {
  harness::set_mouse(10, 10, 1);
  harness::on_rest = [](unsigned) {
    if (harness::rest_count == 4) harness::set_mouse(10, 10, 0);
    if (harness::rest_count == 6) harness::set_mouse(10, 10, 2);  // any button
  };
  EXPECT_TRUE(wait_or_skip(start_time() + 5.0, nullptr));
  EXPECT_EQ(harness::rest_count, 6);
}

TEST_F(WaitOrSkipTest, ButtonUpAtTheCallCountsFromTheSecondTest) {
  // Up at the first test, pressed by the second.
  harness::on_rest = [](unsigned) {
    if (harness::rest_count == 2) harness::set_mouse(10, 10, 1);
  };
  EXPECT_TRUE(wait_or_skip(start_time() + 5.0, nullptr));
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
    EXPECT_TRUE(wait_or_skip(start_time() + 5.0, nullptr));
    EXPECT_EQ(harness::rest_count, 3);
  }
  harness::reset();
  harness::tap_button(MOUSE_FLAG_LEFT_DOWN);
  harness::tap_key(KEY_ESC);
  EXPECT_FALSE(wait_or_skip(start_time() + 1.0, nullptr));
}

TEST_F(WaitOrSkipTest, EscapeHeldFromBeforeSkipsAtTheSecondTest) {
  harness::set_key(KEY_ESC, true);
  EXPECT_TRUE(wait_or_skip(start_time() + 5.0, nullptr));
  EXPECT_EQ(harness::rest_count, 2);
}

TEST_F(WaitOrSkipTest, CloseRequestCutsItShortEvenWithAButtonHeld) {
  harness::set_mouse(10, 10, 1);
  harness::on_rest = [](unsigned) {
    if (harness::rest_count == 3) close_requested = true;
  };
  EXPECT_TRUE(wait_or_skip(start_time() + 5.0, nullptr));
  EXPECT_EQ(harness::rest_count, 3);
}

// The caller's step runs once before each sleep, the first before any, so
// a screen that waits answers what it must as often as it looks; the wait
// calls nothing else.
long steps_taken = 0;
long rests_before_step = 0;
void count_step() {
  EXPECT_EQ(harness::rest_count, rests_before_step++) << "one step to each sleep";
  ++steps_taken;
}

TEST_F(WaitOrSkipTest, TheCallersStepRunsOnceBeforeEverySleep) {
  steps_taken = 0;
  rests_before_step = 0;
  EXPECT_FALSE(wait_or_skip(start_time() + 1.0, count_step));
  EXPECT_EQ(harness::rest_count, 10);
  EXPECT_EQ(steps_taken, 10);
}

}  // namespace
