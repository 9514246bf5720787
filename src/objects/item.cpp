#include "objects/item.h"

#include <allegro.h>

Item::Item(BITMAP *bitmap) : GrfObj(0, 0, bitmap->w, bitmap->h, bitmap), active(true) {}

// Pickups and rocks lie still.
bool Item::update(double) { return false; }
