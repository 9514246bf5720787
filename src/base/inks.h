#pragma once
// The game's colours that more than one program paints with: the game
// itself, the art generator, and the world table's pages, which wear the
// game's look. Free of any graphics library.

// A colour as 8-bit red, green and blue.
struct Ink {
  int r;
  int g;
  int b;
};

constexpr Ink TEXT_INK{255, 255, 255};
constexpr Ink SCORE_INK{240, 128, 0};
// The night behind the title menu, from its top row to its bottom one.
constexpr Ink SKY_TOP_INK{2, 2, 10};
constexpr Ink SKY_BOTTOM_INK{22, 10, 34};
// A gem's lit face.
constexpr Ink GEM_INK{60, 255, 150};
