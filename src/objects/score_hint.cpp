#include "objects/score_hint.h"

#include <allegro.h>

#include "base/clock.h"
#include "screen/canvas.h"
#include "screen/text.h"

namespace {

constexpr double HINT_TIME = 1.0;  // s on screen

}  // namespace

// No size and no picture: the hint draws its own text and never collides.
ScoreHint::ScoreHint() : GrfObj(0, 0, 0, 0, nullptr), value(0), expiry(0.0), active(false) {}

void ScoreHint::start(int x0, int y0, int points) {
  value = points;
  x = x0;
  y = y0;
  expiry = -1.0;
  active = true;
}

bool ScoreHint::update(double now) {
  // The second runs from the first frame that shows the hint, not from the
  // moment the pickup was taken.
  if (expiry < 0.0) expiry = now + HINT_TIME;
  if (now < expiry) return true;
  active = false;
  return false;
}

void ScoreHint::draw(BITMAP *dest) {
  print_text_centre(dest, x, y, text_colour, "%d", value);
  // The rise goes by frames drawn, not by time.
  --y;
}
