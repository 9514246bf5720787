// A window larger than the game by a whole number: how large it opens, the
// enlarged copy of each frame, and the pointer mapped back to the game's
// pixels before any rule reads it.
#include <vector>

#include <allegro.h>

#include "app/credits.h"
#include "app/menu.h"
#include "base/input.h"
#include "base/window_scale.h"
#include "game_script.h"
#include "harness.h"
#include "objects/score_hint.h"
#include "play/game.h"
#include "play/levels.h"
#include "screen/canvas.h"
#include "screen/frame.h"

namespace {

// ---------------------------------------------------------- the window's size

TEST(WindowScale, AutomaticScaleIsTheLargestThatKeepsToNineTenthsOfTheDesktop) {
  struct Case {
    int width, height;
    int scale;
  };
  const Case cases[] = {
      {1024, 768, 1},  {1280, 1024, 1},  // 960 rows would take more than 921
      {1920, 1080, 2}, {2560, 1440, 2}, {2880, 1620, 3},
      {3840, 2160, 4}, {7680, 4320, 4},  // no larger than 4
      {1080, 1920, 1},                   // on its side: the width is what is short
      {640, 480, 1},   {0, 0, 1},        // too small, or a size the library could not tell
      {1422, 1067, 1}, {1423, 1067, 2},  // 1280 x 960 just keeps to nine tenths, both ways
      {1423, 1066, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(auto_scale(c.width, c.height), c.scale);
  }
}

TEST(WindowScale, AWindowThatCannotOpenFallsBackToSmallerScalesDownToOne) {
  struct Case {
    const char *name;
    int first;
    int largest_that_opens;  // 0: none does
    int opened;
    std::vector<int> widths_tried;
  };
  const Case cases[] = {
      {"opens at once", 2, 4, 2, {1280}},
      {"falls back", 4, 2, 2, {2560, 1920, 1280}},
      {"only the game's own size", 3, 1, 1, {1920, 1280, 640}},
      {"nothing opens", 2, 0, 0, {1280, 640}},
      {"asked beyond the largest", 9, 4, 4, {2560}},
      {"asked below the least", -1, 4, 1, {640}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> widths;
    const int opened = open_largest_window(c.first, [&](int width, int height) {
      EXPECT_EQ(width * SCREEN_HEIGHT, height * SCREEN_WIDTH);
      widths.push_back(width);
      return width <= c.largest_that_opens * SCREEN_WIDTH;
    });
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(widths, c.widths_tried);
  }
}

// ------------------------------------------------------------- a scaled window

// The screen swapped for a window `scale` times the game's size, as start-up
// leaves it; everything back as it was afterwards.
class ScaledWindow {
public:
  explicit ScaledWindow(int scale)
      : game_screen_(screen), window_(create_bitmap(scale * SCREEN_WIDTH, scale * SCREEN_HEIGHT)) {
    clear_bitmap(window_);
    screen = window_;
    EXPECT_TRUE(start_scaled_frames(scale));
  }
  ~ScaledWindow() {
    stop_scaled_frames();
    screen = game_screen_;
    destroy_bitmap(window_);
  }
  ScaledWindow(const ScaledWindow &) = delete;
  ScaledWindow &operator=(const ScaledWindow &) = delete;

private:
  BITMAP *game_screen_;
  BITMAP *window_;
};

// What the window shows, one pixel of each square: the game's picture, if
// every square is one colour.
void shrink(BITMAP *window, int scale, BITMAP *to) {
  for (int y = 0; y < to->h; ++y)
    for (int x = 0; x < to->w; ++x) putpixel(to, x, y, getpixel(window, scale * x, scale * y));
}

// Screen pixels that are not their game pixel's colour.
int off_pixels(int scale) {
  int off = 0;
  for (int y = 0; y < scale * SCREEN_HEIGHT; ++y)
    for (int x = 0; x < scale * SCREEN_WIDTH; ++x)
      if (getpixel(screen, x, y) != getpixel(back_buffer, x / scale, y / scale)) ++off;
  return off;
}

using ScaledTest = HeadlessTest;

TEST_F(ScaledTest, TheWindowShowsTheBackBufferEnlargedPixelForPixel) {
  // Every pixel its own colour, so one pixel out of place shows.
  unsigned state = 1;
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      state = state * 1103515245u + 12345u;
      putpixel(back_buffer, x, y, makecol(state >> 24, (state >> 16) & 0xff, (state >> 8) & 0xff));
    }
  for (int scale = 1; scale <= MAX_SCALE; ++scale) {
    SCOPED_TRACE(scale);
    ScaledWindow window(scale);
    present_frame();
    EXPECT_EQ(off_pixels(scale), 0);
  }
}

TEST_F(ScaledTest, PointerMapsFromWindowPixelsToGamePixelsAtEveryScale) {
  struct Spot {
    int x, y;
  };
  // The corners, and the menu's play circle edge; (639, 479) holds the
  // window's right and bottom edge.
  const Spot spots[] = {{0, 0},
                        {1, 1},
                        {351, 334},
                        {SCREEN_WIDTH - 1, 0},
                        {0, SCREEN_HEIGHT - 1},
                        {SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1}};
  for (int scale = 1; scale <= MAX_SCALE; ++scale) {
    ScaledWindow window(scale);
    for (const Spot &spot : spots) {
      // The first and the last window pixel of the game pixel's square.
      for (int corner = 0; corner < 2; ++corner) {
        const int x = scale * spot.x + corner * (scale - 1);
        const int y = scale * spot.y + corner * (scale - 1);
        SCOPED_TRACE(testing::Message() << "scale " << scale << ", window " << x << "," << y);
        harness::set_mouse(x, y, 2);
        const Pointer pointer = read_pointer();
        EXPECT_EQ(pointer.x, spot.x);
        EXPECT_EQ(pointer.y, spot.y);
        EXPECT_EQ(pointer.buttons, 2);
      }
    }
  }
}

TEST_F(ScaledTest, ClickOnTheMenusCircleEdgeIsDecidedInGamePixelsAtEveryScale) {
  struct Case {
    int game_x, game_y;
    int result;  // Escape after a few frames when the click chooses nothing
  };
  const Case cases[] = {{352, 334, MENU_QUIT}, {351, 334, MENU_PLAY}};
  for (int scale = 1; scale <= MAX_SCALE; ++scale) {
    ScaledWindow window(scale);
    for (const Case &c : cases) {
      // The first and the last window pixel of the game pixel's square.
      for (int corner = 0; corner < 2; ++corner) {
        const int x = scale * c.game_x + corner * (scale - 1);
        const int y = scale * c.game_y + corner * (scale - 1);
        SCOPED_TRACE(testing::Message() << "scale " << scale << ", window " << x << "," << y);
        harness::reset();
        harness::on_clock = [] {
          if (harness::clock_reads > 3) harness::set_key(KEY_ESC, true);
        };
        harness::set_mouse(x, y, 1);
        EXPECT_EQ(run_menu(), c.result);
      }
    }
  }
}

TEST_F(ScaledTest, PivotAndDroppedRockLandUnderThePointerAtEveryScale) {
  constexpr int GAME_X = 200;
  constexpr int GAME_Y = 300;
  for (int scale = 1; scale <= MAX_SCALE; ++scale) {
    SCOPED_TRACE(scale);
    harness::reset();
    ScaledWindow window(scale);
    Game game;
    game.level = &level_table[27];  // add-rocks: a rock falls where the player clicks
    ASSERT_TRUE(game.level->add_rocks);
    start_level(game);
    start_attempt(game);
    for (Item &rock : game.rocks) rock.active = false;
    ScoreHint hints[SCORE_HINT_COUNT];
    harness::set_mouse(scale * GAME_X + scale - 1, scale * GAME_Y + scale - 1, 1);
    play_frame(game, hints);
    EXPECT_EQ(game.ship.pivot_x, GAME_X);
    EXPECT_EQ(game.ship.pivot_y, GAME_Y);
    EXPECT_TRUE(game.rocks[0].active);
    EXPECT_EQ(game.rocks[0].x, GAME_X);
    EXPECT_EQ(game.rocks[0].y, GAME_Y);
  }
}

TEST_F(ScaledTest, IntroAndCreditsFillTheScaledWindowToo) {
  constexpr int SCALE = 2;
  ScaledWindow window(SCALE);
  script::Picture seen;

  Game game;
  game.level = &level_table[0];
  harness::on_rest = [&](unsigned) { shrink(screen, SCALE, seen.bmp); };
  start_level(game);
  EXPECT_TRUE(script::shows_text_centred(seen.bmp, CENTRE_X, CENTRE_Y, "Level 1. Collect one",
                                         text_colour));
  EXPECT_TRUE(script::shows_text(seen.bmp, 0, 0, "Score: 0", score_colour));

  show_credits();
  EXPECT_TRUE(script::shows_text_centred(seen.bmp, 320, 240, "Made with Allegro", text_colour));
  EXPECT_EQ(off_pixels(SCALE), 0);
}

}  // namespace
