#include "font_grid.h"

#include <algorithm>
#include <vector>

namespace gen {

namespace {

constexpr int GLYPHS_PER_ROW = 16;
constexpr int BORDER_PIXELS = 1;
constexpr int SUBPIXEL_SHIFT = 6;  // FreeType's 26.6 fixed point

// One glyph as on/off pixels, placed relative to the pen and baseline.
struct MonoGlyph {
  int left = 0;  // first column right of the pen
  int top = 0;   // rows above the baseline
  int width = 0;
  int rows = 0;
  int advance = 0;  // whole pixels
  std::vector<bool> ink;
};

// The hinter's own black-and-white mode snaps stems to whole pixels, which
// reads far better at 12 px than thresholding antialiased coverage would.
MonoGlyph render_mono(FT_Face face, int ch) {
  MonoGlyph g;
  if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return g;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap &bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.rows = static_cast<int>(bm.rows);
  g.advance = static_cast<int>(slot->advance.x >> SUBPIXEL_SHIFT);
  g.ink.resize(static_cast<size_t>(g.width) * g.rows);
  for (int y = 0; y < g.rows; ++y) {
    const unsigned char *line = bm.buffer + y * bm.pitch;
    for (int x = 0; x < g.width; ++x) {
      g.ink[static_cast<size_t>(y) * g.width + x] = (line[x >> 3] & (0x80 >> (x & 7))) != 0;
    }
  }
  return g;
}

// A glyph that reaches left of its pen (a 'j' hook) widens its cell rather
// than losing pixels; a cell is never narrower than the glyph's advance.
int cell_width(const MonoGlyph &g) {
  return std::max(g.advance, g.left + g.width) - std::min(0, g.left);
}

void set_grid_palette(PALETTE palette) {
  for (int i = 0; i < PAL_SIZE; ++i) palette[i] = RGB{0, 0, 0, 0};
  palette[GRID_INK] = RGB{63, 63, 63, 0};    // white: shows the shapes in a viewer
  palette[GRID_BORDER] = RGB{63, 63, 0, 0};  // yellow, as the grabber draws borders
}

}  // namespace

BITMAP *make_font_grid(const Typeface &tf, int pixel_size, PALETTE palette) {
  tf.set_pixel_size(pixel_size);
  std::vector<MonoGlyph> glyphs;
  int ascent = 0;
  int descent = 0;
  for (int ch = FIRST_GLYPH; ch <= LAST_GLYPH; ++ch) {
    glyphs.push_back(render_mono(tf.face(), ch));
    const MonoGlyph &g = glyphs.back();
    if (g.rows > 0) {
      ascent = std::max(ascent, g.top);
      descent = std::max(descent, g.rows - g.top);
    }
  }
  const int cell_h = ascent + descent;
  const int glyph_count = static_cast<int>(glyphs.size());
  const int grid_rows = (glyph_count + GLYPHS_PER_ROW - 1) / GLYPHS_PER_ROW;

  int grid_w = 0;
  for (int row = 0; row < grid_rows; ++row) {
    int w = BORDER_PIXELS;
    for (int i = row * GLYPHS_PER_ROW; i < std::min(glyph_count, (row + 1) * GLYPHS_PER_ROW); ++i) {
      w += cell_width(glyphs[i]) + BORDER_PIXELS;
    }
    grid_w = std::max(grid_w, w);
  }
  const int grid_h = BORDER_PIXELS + grid_rows * (cell_h + BORDER_PIXELS);

  const int INDEXED_DEPTH = 8;
  BITMAP *grid = create_bitmap_ex(INDEXED_DEPTH, grid_w, grid_h);
  clear_to_color(grid, GRID_BORDER);
  for (int row = 0; row < grid_rows; ++row) {
    int cell_x = BORDER_PIXELS;
    const int cell_y = BORDER_PIXELS + row * (cell_h + BORDER_PIXELS);
    for (int i = row * GLYPHS_PER_ROW; i < std::min(glyph_count, (row + 1) * GLYPHS_PER_ROW); ++i) {
      const MonoGlyph &g = glyphs[i];
      const int cw = cell_width(g);
      rectfill(grid, cell_x, cell_y, cell_x + cw - 1, cell_y + cell_h - 1, GRID_BACKGROUND);
      const int pen_x = cell_x - std::min(0, g.left);
      for (int y = 0; y < g.rows; ++y) {
        for (int x = 0; x < g.width; ++x) {
          if (!g.ink[static_cast<size_t>(y) * g.width + x]) continue;
          putpixel(grid, pen_x + g.left + x, cell_y + ascent - g.top + y, GRID_INK);
        }
      }
      cell_x += cw + BORDER_PIXELS;
    }
  }
  set_grid_palette(palette);
  return grid;
}

}  // namespace gen
