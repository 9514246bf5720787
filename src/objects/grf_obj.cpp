#include "objects/grf_obj.h"

#include <allegro.h>

GrfObj::GrfObj(int x, int y, int w, int h, BITMAP *bitmap)
    : x(x), y(y), w(w), h(h), last_time(0.0), bitmap(bitmap) {}

void GrfObj::draw(BITMAP *dest) { draw_sprite(dest, bitmap, x - w / 2, y - h / 2); }

bool collides(const GrfObj &a, const GrfObj &b) {
  // In 64 bits: a ship that flew off through a long stop of the game may
  // circle far outside the screen, too far for an int to hold the squares.
  const long long dx = static_cast<long long>(a.x) - b.x;
  const long long dy = static_cast<long long>(a.y) - b.y;
  const long long r = collide_distance(a, b);
  return dx * dx + dy * dy < r * r;
}

// Forgiving on purpose: only the inner 80% of the two pictures touch.
int collide_distance(const GrfObj &a, const GrfObj &b) { return ((a.w + b.w) * 4) / 10; }
