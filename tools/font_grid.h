// The game's only font: characters 32..126 drawn by FreeType into the grid
// picture that the library's font importer cuts into glyph cells.
#pragma once

#include <allegro.h>

#include "text.h"

namespace gen {

// First and last character of the grid, as the library's importer expects.
constexpr int FIRST_GLYPH = 32;
constexpr int LAST_GLYPH = 126;

// Palette indices with a meaning to the importer of an 8-bit grid.
constexpr int GRID_BACKGROUND = 0;
constexpr int GRID_INK = 1;
constexpr int GRID_BORDER = 255;

// Renders the grid as an 8-bit picture with one ink colour, so the library
// loads it as a mono font that takes the colour given to each text call.
// `palette` receives the picture's palette.
BITMAP *make_font_grid(const Typeface &tf, int pixel_size, PALETTE palette);

}  // namespace gen
