#include "objects/grf_obj.h"

#include <allegro.h>

GrfObj::GrfObj(int x, int y, int w, int h, BITMAP *bitmap)
    : x(x), y(y), w(w), h(h), last_time(0.0), bitmap(bitmap) {}

void GrfObj::draw(BITMAP *dest) { draw_sprite(dest, bitmap, x - w / 2, y - h / 2); }

bool collides(const GrfObj &a, const GrfObj &b) {
  const int dx = a.x - b.x;
  const int dy = a.y - b.y;
  const int r = collide_distance(a, b);
  return dx * dx + dy * dy < r * r;
}

// Forgiving on purpose: only the inner 80% of the two pictures touch.
int collide_distance(const GrfObj &a, const GrfObj &b) { return ((a.w + b.w) * 4) / 10; }
