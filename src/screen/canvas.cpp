#include "screen/canvas.h"

#include "base/geometry.h"
#include "base/hud.h"

BITMAP *back_buffer = nullptr;
int text_colour = 0;
int score_colour = 0;

bool make_canvas(std::string &error) {
  back_buffer = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
  if (!back_buffer) {
    error = "cannot create the 640x480 back buffer: out of memory";
    return false;
  }
  text_colour = makecol(TEXT_INK.r, TEXT_INK.g, TEXT_INK.b);
  score_colour = makecol(SCORE_INK.r, SCORE_INK.g, SCORE_INK.b);
  return true;
}

void free_canvas() {
  destroy_bitmap(back_buffer);
  back_buffer = nullptr;
}
