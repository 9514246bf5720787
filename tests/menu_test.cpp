// The title menu and the credits screen, frame by frame on a scripted clock.
#include <functional>
#include <stdexcept>

#include <allegro.h>

#include "app/credits.h"
#include "app/menu.h"
#include "assets/resources.h"
#include "base/clock.h"
#include "base/geometry.h"
#include "base/hud.h"
#include "base/input.h"
#include "fx/particles.h"
#include "game_script.h"
#include "harness.h"
#include "screen/canvas.h"
#include "screen/text.h"
#include "storage/record.h"

namespace {

constexpr int R = HOT_SPOT_RADIUS;

// Throws when no hot spot matches, so a wrong constant fails the test instead of sending the mouse
// to a made-up place.
const HotSpot &spot(int choice) {
  for (const HotSpot &s : HOT_SPOTS)
    if (s.choice == choice) return s;
  throw std::logic_error("no hot spot makes that choice");
}

// Compares squared distances with a strict less-than, so a point exactly R away is outside, the
// same rule the edge cases below expect of the menu.
bool on_a_hot_spot(int x, int y) {
  for (const HotSpot &s : HOT_SPOTS)
    if ((x - s.x) * (x - s.x) + (y - s.y) * (y - s.y) < R * R) return true;
  return false;
}

// Treats a clock read as the start of a frame, which holds because reset() leaves the frames
// unpaced and the menu then reads the clock once a frame. The count comes from clock_reads, so a
// second run in one test needs a reset() first.
struct MenuTest : HeadlessTest {
  long frames = 0;

  // Runs the menu with `script(frame)` called at the start of every frame,
  // numbered from 1; Escape after `give_up` frames keeps a test from hanging.
  int run(const std::function<void(long)> &script, long give_up = 100) {
    harness::on_clock = [&, give_up] {
      frames = harness::clock_reads;
      // Escape goes down before the script runs, so the script has the last word on the input.
      // With give_up at 5 it is first down in frame 6, which is why tests where nothing is chosen
      // expect 6 frames.
      if (frames > give_up) harness::set_key(KEY_ESC, true);
      script(frames);
    };
    return run_menu();
  }
};

// Points around each hot spot's centre: inside while nearer than the radius.
struct Offset {
  int dx, dy;
  bool inside;
};

TEST_F(MenuTest, ClickInsideAHotSpotChoosesItInTheFirstFrameAndOnItsEdgeDoesNothing) {
  // Steps one pixel across the rim in four directions: R - 1 is inside and R is outside.
  const Offset offsets[] = {{0, 0, true},        {R - 1, 0, true}, {0, -(R - 1), true},
                            {-(R - 1), 0, true}, {0, R - 1, true}, {R, 0, false},
                            {0, -R, false},      {-R, 0, false},   {0, R, false}};
  for (const HotSpot &s : HOT_SPOTS) {
    for (const Offset &o : offsets) {
      SCOPED_TRACE(testing::Message() << s.label << " " << o.dx << "," << o.dy);
      // Restarts the frame count and releases the Escape that ended the previous case, which would
      // otherwise still be down in this one.
      harness::reset();
      const int choice = run([&](long) { harness::set_mouse(s.x + o.dx, s.y + o.dy, 1); }, 5);
      EXPECT_EQ(choice, o.inside ? s.choice : MENU_QUIT);
      EXPECT_EQ(frames, o.inside ? 1 : 6);
    }
  }
}

TEST_F(MenuTest, ClickAwayFromEveryHotSpotDoesNothing) {
  // Checks the test's own premise: if the layout changed and put a hot spot here, the result below
  // would mean nothing.
  ASSERT_FALSE(on_a_hot_spot(CENTRE_X, CENTRE_Y));
  EXPECT_EQ(run([&](long) { harness::set_mouse(CENTRE_X, CENTRE_Y, 1); }, 5), MENU_QUIT);
  EXPECT_EQ(frames, 6);
}

TEST_F(MenuTest, HeldButtonMovingOntoAHotSpotChoosesIt) {
  const HotSpot &credits = spot(MENU_CREDITS);
  ASSERT_FALSE(on_a_hot_spot(credits.x + 3 * R, credits.y));
  // The button is down from the first frame, and the pointer reaches the hot spot in frame 4. The
  // choice made there shows that the menu looks at the button's state and needs no fresh press.
  const int choice = run([&](long frame) {
    harness::set_mouse(frame < 4 ? credits.x + 3 * R : credits.x, credits.y, 2);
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
      {spot(MENU_CREDITS).x, spot(MENU_CREDITS).y, 1, MENU_CREDITS},  // the click wins
      {spot(MENU_PLAY).x, spot(MENU_PLAY).y, 0, MENU_QUIT},           // hovered, not clicked
      {CENTRE_X, CENTRE_Y, 1, MENU_QUIT},  // clicked away from the hot spots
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

// Pressed and let go between two frames: neither mouse_b nor key[] shows it.
TEST_F(MenuTest, TapsBetweenFramesChooseAndQuitButNotTapsFromBeforeTheMenu) {
  const HotSpot &play = spot(MENU_PLAY);
  EXPECT_EQ(run([&](long frame) {
              harness::set_mouse(play.x, play.y, 0);
              // mouse_b stays 0 throughout, so the button events are the one sign of this click.
              // They arrive during the clock read of frame 3 and have to count in that same frame.
              if (frame == 3) harness::tap_button(MOUSE_FLAG_RIGHT_DOWN);
            }),
            MENU_PLAY);
  EXPECT_EQ(frames, 3);

  harness::reset();
  EXPECT_EQ(run([&](long frame) {
              if (frame == 2) harness::tap_key(KEY_ESC);
            }),
            MENU_QUIT);
  EXPECT_EQ(frames, 2);

  // A click in a game's last moments, say, chooses nothing on the menu after it.
  harness::reset();
  // The pointer already rests on the hot spot when the tap comes, so a press carried over into the
  // menu would choose it in frame 1. Running on to frame 6 shows it was dropped.
  harness::set_mouse(play.x, play.y, 0);
  harness::tap_button(MOUSE_FLAG_LEFT_DOWN);
  EXPECT_EQ(run([](long) {}, 5), MENU_QUIT);
  EXPECT_EQ(frames, 6);
}

TEST_F(MenuTest, ClosingTheWindowQuits) {
  const int choice = run([](long frame) {
    harness::set_mouse(spot(MENU_PLAY).x, spot(MENU_PLAY).y, 0);
    if (frame == 3) close_requested = true;
  });
  EXPECT_EQ(choice, MENU_QUIT);
  EXPECT_EQ(frames, 3);
}

TEST_F(MenuTest, FirstFrameShowsTheBackgroundPointerAndScoreLine) {
  score = 120;
  hiscore = 450;
  const HotSpot &play = spot(MENU_PLAY);
  // The click ends the menu in its first frame, so the screen still holds that frame when it is
  // compared.
  run([&](long) { harness::set_mouse(play.x, play.y, 1); });
  script::Picture expected;
  blit(menu_bitmap, expected.bmp, 0, 0, 0, 0, menu_bitmap->w, menu_bitmap->h);
  draw_sprite(expected.bmp, pointer_sprite, play.x - pointer_sprite->w / 2,
              play.y - pointer_sprite->h / 2);
  draw_score_line(expected.bmp);
  EXPECT_EQ(harness::differing_pixels(screen, expected.bmp), 0);
  // The expected picture uses draw_score_line() too, so a mistake in that function would appear on
  // both sides. Looking for the text itself catches it.
  EXPECT_TRUE(
      script::shows_text(screen, HUD_TEXTS[HUD_SCORE].x, HUD_Y, "Score: 120", score_colour));
}

// Where the frame's one sparkle starts, the clock standing still at `ms`:
// the pointer and the sparkle as offsets from the hot spot's centre, or
// from the top-left corner of the screen without one.
struct SparkleCase {
  const char *name;
  std::uint64_t ms;
  int choice;
  int mouse_x, mouse_y;
  int x, y;
};

TEST_F(MenuTest, SparkleRunsRoundTheHoveredRimOrStartsAtThePointer) {
  // The sparkle goes round once a second, starting on the right: 250 ms into a second is a quarter
  // turn, giving (0, R), which is below the centre as y grows downwards. The last case has the
  // same time but no hot spot under the pointer, so the time must not matter.
  const SparkleCase cases[] = {
      {"rim, a whole second", 1000000, MENU_PLAY, 10, 6, R, 0},
      {"rim, a quarter on", 1000250, MENU_PLAY, 10, 6, 0, R},
      {"rim, a half on", 1000500, MENU_CREDITS, 5, 5, -R, 0},
      {"pointer", 1000250, 0, 200, 150, 200, 150},
  };
  // Taken by value, because the offsets are turned into screen positions in place.
  for (SparkleCase c : cases) {
    if (c.choice != 0) {
      const HotSpot &s = spot(c.choice);
      c.mouse_x += s.x;
      c.mouse_y += s.y;
      c.x += s.x;
      c.y += s.y;
    } else {
      ASSERT_FALSE(on_a_hot_spot(c.mouse_x, c.mouse_y));
    }
    SCOPED_TRACE(c.name);
    harness::reset();
    harness::clock_ms = c.ms;
    // reset() left this at 1000.0 s. Without the change, the cases at 1000.25 and 1000.5 would
    // begin with a stretch of elapsed time.
    particles->last_update = c.ms / 1000.0;
    int at_x = -1, at_y = -1, live = 0;
    run([&](long frame) {
      harness::set_mouse(c.mouse_x, c.mouse_y, 0);
      // The hook runs at the start of a frame, so what frame 1 emitted can first be seen in frame
      // 2. With the clock still, the sparkle has not moved from where it began.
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
  // At 0 ms apart the first sparkle is the only one. At 30 ms, the frames at 0, 60, 120, 180 and
  // 240 ms emit, as the wait runs from the last sparkle, giving 5. At 90 ms each of the ten frames
  // emits one, with no second one to catch up.
  const EmissionCase cases[] = {{0, 1}, {30, 5}, {90, 10}};
  for (const EmissionCase &c : cases) {
    SCOPED_TRACE(c.step_ms);
    harness::reset();
    harness::clock_step_ms = c.step_ms;
    int live = 0;
    run([&](long frame) {
      harness::set_mouse(200, 150, 0);
      // Ten frames are complete when the hook of frame 11 runs, so the count is taken there.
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
  harness::set_mouse(CENTRE_X, CENTRE_Y, 1);
  harness::set_key(KEY_ESC, true);
  harness::on_rest = [](unsigned) {
    harness::set_mouse(CENTRE_X, CENTRE_Y, harness::rest_count % 2);
  };
  const std::uint64_t start = harness::clock_ms;
  show_credits();
  EXPECT_GE(harness::clock_ms - start, 5000u);
  EXPECT_LT(harness::clock_ms - start, 5100u);

  script::Picture expected;
  textout_centre(expected.bmp, game_font, "Made with Allegro", CENTRE_X, CENTRE_Y, text_colour);
  textout_centre(expected.bmp, game_font, "https://liballeg.org", CENTRE_X, 300, text_colour);
  textout_centre(expected.bmp, game_font, CREDITS_KEYS_LINE, CENTRE_X, CREDITS_KEYS_Y, text_colour);
  EXPECT_EQ(harness::differing_pixels(screen, expected.bmp), 0);
  // Centred, a line wider than the screen loses its first and last keys.
  EXPECT_LE(text_length(game_font, CREDITS_KEYS_LINE), SCREEN_WIDTH);
}

TEST_F(CreditsTest, ClosingTheWindowEndsTheCreditsEarly) {
  // The request arrives during the third rest, and the count must stay at 3: the credits may not
  // rest again after it.
  harness::on_rest = [](unsigned) {
    if (harness::rest_count == 3) close_requested = true;
  };
  show_credits();
  EXPECT_EQ(harness::rest_count, 3);
}

}  // namespace
