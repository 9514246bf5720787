#pragma once
// Every text the game draws, in its own font: the score line and the
// formatted lines of the screens.

struct BITMAP;

// "Score: %d" and "Hi: %d" in the score colour, on the top line.
void draw_score_line(BITMAP *dest);
// Formatted text in the game's font, drawn as textprintf and
// textprintf_centre draw it, but without the heap: the library's own
// formatter allocates on every call, and nothing may be allocated in play.
void print_text(BITMAP *dest, int x, int y, int colour, const char *format, ...);
void print_text_centre(BITMAP *dest, int x, int y, int colour, const char *format, ...);
