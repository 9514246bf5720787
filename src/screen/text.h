#pragma once
// Every text the game draws, in its own font: the score line and the
// formatted lines of the screens.

#include <string>
#include <vector>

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
// `text` cut to fit the screen's width in the game's font, with "..." at
// its end when cut: a line from outside (a server's reason) stays one line.
std::string fit_line(const std::string &text);
// `text` broken at its spaces into lines that each fit the screen's width
// as fit_line's do, at most `most`, the last cut as fit_line cuts.
std::vector<std::string> wrap_lines(const std::string &text, int most);
