/*
 * Checks what Ship::draw puts on a canvas by comparing it, pixel for pixel, with a reference drawn
 * straight through Allegro. The fixture swaps the global arrow for a red one and gives each ship a
 * green picture, so the colour tells which of the two was drawn. The table tests build a ship, let
 * draw_both fill both canvases and expect no differing pixel; the last test makes its reference
 * without any rotation.
 */
#include <cmath>

#include <allegro.h>

#include "assets/resources.h"
#include "base/geometry.h"
#include "harness.h"
#include "objects/ship.h"

namespace {

// Lopsided pictures of our own, so that a shifted or turned drawing never
// matches by symmetry, with the mask colour around them.
BITMAP *make_lopsided(int w, int h, int colour) {
  BITMAP *bmp = create_bitmap(w, h);
  clear_to_color(bmp, bitmap_mask_color(bmp));
  rectfill(bmp, 0, 0, w - 1, 1, colour);
  rectfill(bmp, 0, 0, 1, h / 2, colour);
  putpixel(bmp, w - 1, h - 1, colour);
  return bmp;
}

class ShipDraw : public HeadlessTest {
protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The arrow is a global, so the one in place is kept here; TearDown destroys the test's own
    // arrow before putting it back.
    saved_arrow_ = arrow_sprite;
    arrow_sprite = make_lopsided(10, 6, makecol(255, 0, 0));
    picture_ = make_lopsided(13, 8, makecol(0, 255, 0));
    canvas_ = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    expected_ = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
  }
  void TearDown() override {
    destroy_bitmap(arrow_sprite);
    arrow_sprite = saved_arrow_;
    destroy_bitmap(picture_);
    destroy_bitmap(canvas_);
    destroy_bitmap(expected_);
  }

  // Sets the fields directly, because set_pivot would ignore a pivot nearer than 20 pixels and
  // work out angle and spin itself.
  Ship make_ship(int x, int y, int pivot_x, int pivot_y, double angle, double spin) {
    Ship ship(x, y, picture_);
    ship.pivot_x = pivot_x;
    ship.pivot_y = pivot_y;
    ship.angle = angle;
    ship.spin = spin;
    return ship;
  }

  // Draws the ship and a reference drawing of `sprite` with its top-left at
  // (left, top), turned by `units` of the library's 256 a turn.
  void draw_both(Ship &ship, BITMAP *sprite, int left, int top, double units) {
    // A new bitmap's contents are undefined, and the tables draw many cases on the same pair, so
    // both are cleared each time.
    clear_bitmap(canvas_);
    clear_bitmap(expected_);
    ship.draw(canvas_);
    rotate_sprite(expected_, sprite, left, top, ftofix(units));
  }

  BITMAP *picture_ = nullptr;
  BITMAP *canvas_ = nullptr;
  BITMAP *expected_ = nullptr;

private:
  BITMAP *saved_arrow_ = nullptr;
};

struct ArrowCase {
  const char *name;
  int x, y, pivot_x, pivot_y;
  // Expected top-left corner of the arrow before it is turned.
  int ex, ey;
};

TEST_F(ShipDraw, OffScreenShipShowsTheArrowWhereItsLineLeaves) {
  // Worked case "left": the line from (100, 300) to (-7, 100) meets x = 0 at 300 + (-100 * -200) /
  // -107. The quotient -186.9 truncates to -186, giving 114; rounding down would give 113.
  const ArrowCase cases[] = {
      {"right of the edge line", 630, 240, 320, 240, 630, 240},
      {"on the bottom line", 300, 470, 320, 240, 300, 470},
      {"straight above", 320, -100, 320, 240, 320, 0},
      {"right only", 720, 40, 320, 240, 630, 85},
      {"above and right: both edges", 1000, -100, 320, 240, 630, 85},
      {"left, truncating toward zero", -7, 100, 100, 300, 0, 114},
      {"below and left", 100, 600, 320, 240, 180, 470},  // 320 + (230 * -220) / 360, not 179
      // Level with a pivot in the bottom rows: the line never meets the edge.
      {"below, level with the pivot", 300, 475, 100, 475, 300, 470},
      // Straight below a pivot in the right columns: likewise.
      {"right, in line with the pivot", 635, 100, 635, 300, 630, 100},
      {"right and below, in line with the pivot", 635, 500, 635, 240, 630, 470},
  };
  for (const ArrowCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The angle of the line from pivot to ship in radians; PI matches 128 library units.
    const double angle = std::atan2(c.y - c.pivot_y, c.x - c.pivot_x);
    Ship ship = make_ship(c.x, c.y, c.pivot_x, c.pivot_y, angle, 3.0);

    draw_both(ship, arrow_sprite, c.ex, c.ey, angle / PI * 128.0);

    // Two blank canvases would also match, so the reference must really show some red.
    EXPECT_GT(
        harness::count_colour(expected_, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, makecol(255, 0, 0)), 0);
    EXPECT_EQ(harness::differing_pixels(canvas_, expected_), 0);
  }
}

TEST_F(ShipDraw, ArrowFollowsTheAngleNotTheLineDuringAFall) {
  // Falling, the ship tumbles while its line from the pivot stays put.
  Ship ship = make_ship(320, 500, 320, 240, 7.3, -3.0);

  // 7.3 radians is about 297 units, or 41 past a full turn, while the line straight down would
  // give 64, so the two angles can't be confused.
  draw_both(ship, arrow_sprite, 320, 470, 7.3 / PI * 128.0);

  EXPECT_EQ(harness::differing_pixels(canvas_, expected_), 0);
}

struct PictureCase {
  const char *name;
  int x, y;
  double angle, spin, units;
};

TEST_F(ShipDraw, OnScreenShipIsCentredAndFacesItsWayOfTravel) {
  // Expected units are the angle plus 64, a quarter turn, for positive spin and minus 64
  // otherwise: above the pivot, -64 + 64 = 0 or -64 - 64 = -128.
  const PictureCase cases[] = {
      {"above the pivot, clockwise: unturned", 320, 100, -PI / 2.0, 3.0, 0.0},
      {"above the pivot, anticlockwise: half turn", 320, 100, -PI / 2.0, -3.0, -128.0},
      {"right of the pivot, clockwise", 460, 240, 0.0, 3.0, 64.0},
      {"no spin counts as anticlockwise", 460, 240, 0.0, 0.0, -64.0},
      {"last column and row still on screen", 629, 469, 1.0, 3.0, 1.0 / PI * 128.0 + 64.0},
      {"first column and row", 0, 0, 2.0, -3.0, 2.0 / PI * 128.0 - 64.0},
  };
  for (const PictureCase &c : cases) {
    SCOPED_TRACE(c.name);
    Ship ship = make_ship(c.x, c.y, 320, 240, c.angle, c.spin);

    // Half of the 13 by 8 picture in whole pixels: 6 and 4.
    draw_both(ship, picture_, c.x - 6, c.y - 4, c.units);

    EXPECT_EQ(harness::count_colour(canvas_, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, makecol(255, 0, 0)),
              0)
        << "an arrow for a ship on the screen";
    EXPECT_GT(
        harness::count_colour(expected_, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, makecol(0, 255, 0)), 0);
    EXPECT_EQ(harness::differing_pixels(canvas_, expected_), 0);
  }
}

TEST_F(ShipDraw, UnturnedPictureLandsCentredOnTheShip) {
  // Checked pixel by pixel, without the library's turning in between.
  Ship ship = make_ship(320, 100, 320, 240, -PI / 2.0, 3.0);
  clear_bitmap(canvas_);

  ship.draw(canvas_);

  clear_bitmap(expected_);
  draw_sprite(expected_, picture_, 320 - 6, 100 - 4);
  EXPECT_EQ(harness::differing_pixels(canvas_, expected_), 0);
}

}  // namespace
