#include "screen/unseen_frame.h"

#include <allegro.h>

namespace {

BITMAP *unseen = nullptr;

}  // namespace

BITMAP *unseen_frame() {
  if (!unseen) unseen = create_bitmap(1, 1);
  return unseen;
}

bool is_unseen(const BITMAP *bmp) { return bmp && bmp == unseen; }
