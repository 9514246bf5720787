#pragma once
// What every frame is drawn on before it reaches the screen: the back
// buffer of the game's size, and the two colours of its text at the
// screen's depth. Made once the datafile is loaded, at start-up, and freed
// at shut-down.
#include <string>

#include <allegro.h>

extern BITMAP *back_buffer;
extern int text_colour;
extern int score_colour;

// Makes the back buffer and the colours, once the colour depth is set. False,
// with the reason in `error`, when there is not the memory for the buffer.
bool make_canvas(std::string &error);
// Frees what make_canvas made.
void free_canvas();
