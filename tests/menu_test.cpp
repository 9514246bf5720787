// The title menu and the credits screen, frame by frame on a scripted clock.
#include <functional>

#include <allegro.h>

#include "base/clock.h"
#include "app/credits.h"
#include "base/input.h"
#include "app/menu.h"
#include "base/resources.h"
#include "base/text.h"
#include "fx/particles.h"
#include "game_script.h"
#include "harness.h"

namespace {

struct MenuTest : HeadlessTest {
  long frames = 0;

  // Runs the menu with `script(frame)` called at the start of every frame,
  // numbered from 1; Escape after `give_up` frames keeps a test from hanging.
  int run(const std::function<void(long)> &script, long give_up = 100) {
    harness::on_clock = [&, give_up] {
      frames = harness::clock_reads;
      if (frames > give_up) harness::set_key(KEY_ESC, true);
      script(frames);
    };
    return run_menu();
  }
};

struct SpotCase {
  int x, y;
  int result;
};

TEST_F(MenuTest, ClickOnAHotSpotChoosesItInTheFirstFrame) {
  const SpotCase cases[] = {
      {320, 334, MENU_PLAY},   {522, 400, MENU_QUIT},     {115, 400, MENU_CREDITS},
      {351, 334, MENU_PLAY},   {320, 303, MENU_PLAY},     {115, 431, MENU_CREDITS},
  };
  for (const SpotCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    harness::reset();
    EXPECT_EQ(run([&](long) { harness::set_mouse(c.x, c.y, 1); }), c.result);
    EXPECT_EQ(frames, 1);
  }
}

TEST_F(MenuTest, ClickOnACircleEdgeOrOutsideEveryCircleDoesNothing) {
  const SpotCase cases[] = {{352, 334, 0}, {320, 302, 0}, {115, 432, 0}, {420, 400, 0}};
  for (const SpotCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    harness::reset();
    EXPECT_EQ(run([&](long) { harness::set_mouse(c.x, c.y, 1); }, 5), MENU_QUIT);
    EXPECT_EQ(frames, 6);
  }
}

TEST_F(MenuTest, HeldButtonMovingOntoAHotSpotChoosesIt) {
  const int choice = run([](long frame) {
    harness::set_mouse(frame < 4 ? 200 : 115, 400, 2);
  });
  EXPECT_EQ(choice, MENU_CREDITS);
  EXPECT_EQ(frames, 4);
}

TEST_F(MenuTest, EscapeQuitsUnlessAHotSpotIsClickedInTheSameFrame) {
  struct Case {
    int x, y, buttons;
    int result;
  };
  const Case cases[] = {
      {115, 400, 1, MENU_CREDITS},  // the click wins
      {320, 334, 0, MENU_QUIT},     // hovered, not clicked
      {200, 200, 1, MENU_QUIT},     // clicked away from the hot spots
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " buttons " << c.buttons);
    harness::reset();
    const int choice = run([&](long) {
      harness::set_mouse(c.x, c.y, c.buttons);
      harness::set_key(KEY_ESC, true);
    });
    EXPECT_EQ(choice, c.result);
    EXPECT_EQ(frames, 1);
  }
}

TEST_F(MenuTest, ClosingTheWindowQuits) {
  const int choice = run([](long frame) {
    harness::set_mouse(320, 334, 0);
    if (frame == 3) close_requested = true;
  });
  EXPECT_EQ(choice, MENU_QUIT);
  EXPECT_EQ(frames, 3);
}

TEST_F(MenuTest, FirstFrameShowsTheBackgroundPointerAndScoreLine) {
  score = 120;
  hiscore = 450;
  run([](long) { harness::set_mouse(320, 334, 1); });
  script::Picture expected;
  blit(menu_bitmap, expected.bmp, 0, 0, 0, 0, menu_bitmap->w, menu_bitmap->h);
  draw_sprite(expected.bmp, pointer_sprite, 320 - pointer_sprite->w / 2, 334 - pointer_sprite->h / 2);
  draw_score_line(expected.bmp);
  EXPECT_EQ(script::differing_pixels(screen, expected.bmp), 0);
  EXPECT_TRUE(script::shows_text(screen, 0, 0, "Score: 120", score_colour));
}

// Where the frame's one sparkle starts, the clock standing still at `ms`.
struct SparkleCase {
  const char *name;
  std::uint64_t ms;
  int mouse_x, mouse_y;
  int x, y;
};

TEST_F(MenuTest, SparkleRunsRoundTheHoveredRimOrStartsAtThePointer) {
  const SparkleCase cases[] = {
      {"rim, a whole second", 1000000, 330, 340, 352, 334},
      {"rim, a quarter on", 1000250, 330, 340, 320, 366},
      {"rim, a half on", 1000500, 120, 405, 83, 400},
      {"pointer", 1000250, 200, 150, 200, 150},
  };
  for (const SparkleCase &c : cases) {
    SCOPED_TRACE(c.name);
    harness::reset();
    harness::clock_ms = c.ms;
    particles->last_update = c.ms / 1000.0;
    int at_x = -1, at_y = -1, live = 0;
    run([&](long frame) {
      harness::set_mouse(c.mouse_x, c.mouse_y, 0);
      if (frame < 2) return;
      live = script::live_particles();
      for (int i = 0; i < particles->size; ++i) {
        if (!particles->pool[i].active) continue;
        at_x = static_cast<int>(particles->pool[i].x);
        at_y = static_cast<int>(particles->pool[i].y);
      }
      harness::set_key(KEY_ESC, true);
    });
    EXPECT_EQ(live, 1);
    EXPECT_EQ(at_x, c.x);
    EXPECT_EQ(at_y, c.y);
    EXPECT_EQ(script::live_particles(), 0);  // cleared on the way out
  }
}

// Live sparkles after ten frames that are `step_ms` apart.
struct EmissionCase {
  unsigned step_ms;
  int live;
};

TEST_F(MenuTest, AtMostOneSparkleAFrameAndOneEveryFiftyMilliseconds) {
  const EmissionCase cases[] = {{0, 1}, {30, 5}, {90, 10}};
  for (const EmissionCase &c : cases) {
    SCOPED_TRACE(c.step_ms);
    harness::reset();
    harness::clock_step_ms = c.step_ms;
    int live = 0;
    run([&](long frame) {
      harness::set_mouse(200, 150, 0);
      if (frame <= 10) return;
      live = script::live_particles();
      harness::set_key(KEY_ESC, true);
    });
    EXPECT_EQ(live, c.live);
  }
}

// ----------------------------------------------------------------- credits

struct CreditsTest : HeadlessTest {};

TEST_F(CreditsTest, CreditsShowForFiveSecondsWhateverThePlayerPresses) {
  harness::set_mouse(320, 334, 1);
  harness::set_key(KEY_ESC, true);
  harness::on_rest = [](unsigned) {
    harness::set_mouse(320, 334, harness::rest_count % 2);
  };
  const std::uint64_t start = harness::clock_ms;
  show_credits();
  EXPECT_GE(harness::clock_ms - start, 5000u);
  EXPECT_LT(harness::clock_ms - start, 5100u);

  script::Picture expected;
  textout_centre(expected.bmp, game_font, "Made with Allegro", 320, 240, text_colour);
  textout_centre(expected.bmp, game_font, "https://liballeg.org", 320, 300, text_colour);
  EXPECT_EQ(script::differing_pixels(screen, expected.bmp), 0);
}

TEST_F(CreditsTest, ClosingTheWindowEndsTheCreditsEarly) {
  harness::on_rest = [](unsigned) {
    if (harness::rest_count == 3) close_requested = true;
  };
  show_credits();
  EXPECT_EQ(harness::rest_count, 3);
}

}  // namespace
