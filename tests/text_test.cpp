// The top line's score and record, in the game's font and score colour.
#include <allegro.h>

#include "assets/resources.h"
#include "base/geometry.h"
#include "base/hud.h"
#include "harness.h"
#include "screen/canvas.h"
#include "screen/text.h"
#include "storage/record.h"

namespace {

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
