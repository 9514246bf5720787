#pragma once
// Every text the game draws, in its own font: the score line and the
// formatted lines of the screens.

struct BITMAP;

// One text of the top line in its slot and colour (see hud.h).
void draw_hud_text(BITMAP *dest, int slot, int value);
// The score and the high score, on the top line.
void draw_score_line(BITMAP *dest);
// Formatted text in the game's font, drawn as textprintf and
// textprintf_centre draw it, but without the heap: the library's own
// formatter allocates on every call, and nothing may be allocated in play.
void print_text(BITMAP *dest, int x, int y, int colour, const char *format, ...);
void print_text_centre(BITMAP *dest, int x, int y, int colour, const char *format, ...);
