#pragma once
// A frame nobody sees, for a recording verified without a window: one
// pixel, so every drawing call clips to nothing, and the drawing that costs
// most even so (the particles, the texts) skips it outright. Made when first
// asked for; null when there is not the memory for it.
#include <allegro.h>

BITMAP *unseen_frame();
bool is_unseen(const BITMAP *bmp);
