#include <allegro.h>

#include "assets/resources.h"
#include "base/geometry.h"
#include "harness.h"
#include "objects/item.h"
#include "objects/score_hint.h"
#include "screen/canvas.h"

namespace {

struct ItemDraw : HeadlessTest {};
struct ScoreHintDraw : HeadlessTest {};

// A bare object of a given size, for the collision rule alone.
struct Disc : GrfObj {
  Disc(int x, int y, int w) : GrfObj(x, y, w, 1000, nullptr) {}
  bool update(double) override { return false; }
};

struct CollideCase {
  int wa, wb, dx, dy;
  bool hit;
};

TEST(Collides, OverlapAtEightTenthsOfTheHalfWidths) {
  const CollideCase cases[] = {
      {24, 16, 16, 0, false},  // r = 16: touching is not hitting
      {24, 16, 15, 0, true},
      {24, 16, 0, -16, false},
      {24, 16, 0, 15, true},
      {24, 16, 11, 11, true},   // 242 < 256
      {24, 16, 12, 11, false},  // 265
      {25, 16, 16, 0, false},   // 164 / 10 truncates to 16
      {1, 1, 0, 0, false},      // r = 0: never, even on the same spot
      {2, 0, 0, 0, false},
      // A ship far off the screen (found by fuzzing the replays): the
      // squares are past what an int holds.
      {24, 16, 481809, 0, false},
      {24, 16, -1000000, 1000000, false},
  };
  for (const CollideCase &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.wa << " + " << c.wb << " at (" << c.dx << ", " << c.dy << ")");
    // Far from the origin, so that a sign slip would show.
    const Disc a(300 + c.dx, -200 + c.dy, c.wa);
    const Disc b(300, -200, c.wb);
    EXPECT_EQ(collides(a, b), c.hit);
    EXPECT_EQ(collides(b, a), c.hit);
  }
}

// A picture whose every pixel says where it is, with a masked corner.
BITMAP *make_picture(int w, int h) {
  BITMAP *bmp = create_bitmap(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) putpixel(bmp, x, y, makecol(8 * x + 4, 8 * y + 4, 200));
  putpixel(bmp, 0, 0, bitmap_mask_color(bmp));
  return bmp;
}

struct ItemDrawCase {
  int w, h, x, y, left, top;
};

TEST_F(ItemDraw, ItemIsDrawnCentredOnItsPosition) {
  const ItemDrawCase cases[] = {
      {16, 16, 100, 50, 92, 42},
      {15, 9, 100, 50, 93, 46},  // odd sizes round the half down
      {15, 9, 3, 2, -4, -2},     // partly off the canvas
  };
  const int background = makecol(10, 20, 30);
  BITMAP *canvas = create_bitmap(200, 100);
  BITMAP *expected = create_bitmap(200, 100);
  for (const ItemDrawCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at (" << c.x << ", " << c.y << ")");
    BITMAP *picture = make_picture(c.w, c.h);
    Item item(picture);
    item.x = c.x;
    item.y = c.y;
    clear_to_color(canvas, background);
    clear_to_color(expected, background);

    item.draw(canvas);

    draw_sprite(expected, picture, c.left, c.top);
    EXPECT_EQ(harness::differing_pixels(canvas, expected), 0);
    if (c.left >= 0) {
      EXPECT_EQ(getpixel(canvas, c.left, c.top), background);  // masked corner
    }
    destroy_bitmap(picture);
  }
  destroy_bitmap(canvas);
  destroy_bitmap(expected);
}

TEST_F(ItemDraw, ItemStartsActiveWithItsPicturesSizeAndNeverMoves) {
  BITMAP *picture = make_picture(15, 9);
  Item item(picture);
  EXPECT_TRUE(item.active);
  EXPECT_EQ(item.w, 15);
  EXPECT_EQ(item.h, 9);
  EXPECT_EQ(item.bitmap, picture);
  EXPECT_EQ(item.last_time, 0.0);
  item.x = 40;
  item.y = 60;

  GrfObj &object = item;
  EXPECT_FALSE(object.update(2000.0));

  EXPECT_EQ(item.x, 40);
  EXPECT_EQ(item.y, 60);
  EXPECT_TRUE(item.active);
  destroy_bitmap(picture);
}

constexpr double T = 1000.0;  // s

TEST(ScoreHintLife, LastsOneSecondFromItsFirstUpdate) {
  ScoreHint hint;
  EXPECT_FALSE(hint.active);
  hint.start(200, 150, 30);
  EXPECT_TRUE(hint.active);
  EXPECT_EQ(hint.expiry, -1.0);

  GrfObj &object = hint;
  EXPECT_TRUE(object.update(T));
  EXPECT_EQ(hint.expiry, T + 1.0);
  EXPECT_TRUE(object.update(T + 0.999));
  EXPECT_TRUE(hint.active);
  EXPECT_FALSE(object.update(T + 1.0));
  EXPECT_FALSE(hint.active);
  // Restarted, it runs a fresh second from its next update.
  hint.start(10, 10, 40);
  EXPECT_TRUE(hint.update(T + 5.0));
  EXPECT_EQ(hint.expiry, T + 6.0);
}

TEST(ScoreHintLife, StartedButNeverUpdatedStaysShown) {
  ScoreHint hint;
  hint.start(200, 150, 30);
  EXPECT_EQ(hint.expiry, -1.0);
  EXPECT_TRUE(hint.active);
  EXPECT_EQ(hint.x, 200);
  EXPECT_EQ(hint.y, 150);
  EXPECT_EQ(hint.value, 30);
}

TEST_F(ScoreHintDraw, ScoreHintRisesOnePixelPerDrawnFrame) {
  BITMAP *canvas = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
  BITMAP *expected = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
  ScoreHint hint;
  hint.start(320, 200, 120);
  GrfObj &object = hint;
  for (int row : {200, 199, 198}) {
    SCOPED_TRACE(row);
    clear_bitmap(canvas);
    clear_bitmap(expected);

    object.draw(canvas);

    textprintf_centre(expected, game_font, 320, row, text_colour, "%d", 120);
    EXPECT_GT(harness::count_colour(expected, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, text_colour), 0);
    EXPECT_EQ(harness::differing_pixels(canvas, expected), 0);
  }
  EXPECT_EQ(hint.y, 197);
  destroy_bitmap(expected);
  destroy_bitmap(canvas);
}

}  // namespace
