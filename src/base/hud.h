#pragma once
// The top line: the score line (Score and Hi, on every screen) and the
// game's own counters (Time, Lives, Pins) share one row of slots. Each slot
// runs to the next one's start and must hold its text with five digits.
// Free of the graphics library, so the art generator reads it too.
#include "base/geometry.h"
#include "base/inks.h"

enum HudSlot { HUD_SCORE, HUD_TIME, HUD_LIVES, HUD_PINS, HUD_HI, HUD_SLOT_COUNT };

struct HudText {
  const char *format;  // one %d
  int x;               // px: where the text starts
  bool score_ink;      // the score line's colour, else the text colour
};

constexpr int HUD_Y = 0;  // px
// Rows the top line may cover: the font is no taller, and the menu picture
// keeps them dark so the score line reads over it.
constexpr int HUD_HEIGHT = 16;  // px

constexpr HudText HUD_TEXTS[HUD_SLOT_COUNT] = {
    {"Score: %d", 0, true},   {"Time: %d", 160, false}, {"Lives: %d", 300, false},
    {"Pins: %d", 410, false}, {"Hi: %d", 530, true},
};

// The foot of the screen: its last rows show a notice for its seconds
// ("Sound off"), drawn over the copy of the frame, and a label a frame draws
// there ("Demo", "Replay") sits on the line above them, so both read at once.
constexpr int NOTICE_ROWS = 16;                          // px: a line of the font
constexpr int NOTICE_TOP = SCREEN_HEIGHT - NOTICE_ROWS;  // px
constexpr int FOOT_LABEL_Y = NOTICE_TOP - HUD_HEIGHT;    // px: the label's top

// Where the slot's room ends: at the next slot, the last at the screen's edge.
constexpr int hud_slot_end(int slot) {
  return slot + 1 < HUD_SLOT_COUNT ? HUD_TEXTS[slot + 1].x : SCREEN_WIDTH;
}
