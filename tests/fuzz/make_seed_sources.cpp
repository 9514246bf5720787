// Writes tiny stand-ins for the game's eleven datafile sources (sounds of a
// hundred samples, pictures of a few pixels, a font of 2 x 3 glyphs), under
// the names the game's own are packed from, so that `dat` packs a datafile
// of a few hundred bytes that the game takes: the fuzzers' seed, small
// enough for thousands of runs a second.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <allegro.h>

namespace {

constexpr int PICTURE_SIDE = 6;   // px
constexpr int GLYPH_WIDTH = 2;    // px
constexpr int GLYPH_HEIGHT = 3;   // px
constexpr int GLYPHS_A_ROW = 16;  // the library's font grid: characters
constexpr int FIRST_GLYPH = 32;   // 32 to 126, sixteen a row
constexpr int LAST_GLYPH = 126;
constexpr int GRID_BORDER = 255;  // palette index of the grid's lines
constexpr int SOUND_SAMPLES = 100;
constexpr int SOUND_RATE = 11025;  // Hz

void put_u16(std::FILE *f, unsigned v) {
  std::fputc(v & 0xFF, f);
  std::fputc((v >> 8) & 0xFF, f);
}
void put_u32(std::FILE *f, unsigned long v) {
  put_u16(f, v & 0xFFFF);
  put_u16(f, (v >> 16) & 0xFFFF);
}

// 8-bit mono PCM: a short ramp.
bool write_sound(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fputs("RIFF", f);
  put_u32(f, 36 + SOUND_SAMPLES);
  std::fputs("WAVEfmt ", f);
  put_u32(f, 16);
  put_u16(f, 1);  // PCM
  put_u16(f, 1);  // mono
  put_u32(f, SOUND_RATE);
  put_u32(f, SOUND_RATE);
  put_u16(f, 1);  // bytes a frame
  put_u16(f, 8);  // bits a sample
  std::fputs("data", f);
  put_u32(f, SOUND_SAMPLES);
  for (int i = 0; i < SOUND_SAMPLES; ++i) std::fputc(128 + (i % 16) * 4, f);
  return std::fclose(f) == 0;
}

// A masked picture: a coloured square on the mask colour.
bool write_picture(const std::string &path, int w, int h, int r, int g, int b) {
  BITMAP *bmp = create_bitmap_ex(24, w, h);
  if (!bmp) return false;
  clear_to_color(bmp, makecol24(255, 0, 255));
  rectfill(bmp, 1, 1, w - 2, h - 2, makecol24(r, g, b));
  const bool saved = save_bitmap(path.c_str(), bmp, nullptr) == 0;
  destroy_bitmap(bmp);
  return saved;
}

// A mono font grid: one ink colour on the background, cells between lines.
bool write_font(const std::string &path, PALETTE palette) {
  const int rows = (LAST_GLYPH - FIRST_GLYPH) / GLYPHS_A_ROW + 1;
  BITMAP *grid =
      create_bitmap_ex(8, GLYPHS_A_ROW * (GLYPH_WIDTH + 1) + 1, rows * (GLYPH_HEIGHT + 1) + 1);
  if (!grid) return false;
  clear_to_color(grid, GRID_BORDER);
  for (int c = FIRST_GLYPH; c <= LAST_GLYPH; ++c) {
    const int x = 1 + (c - FIRST_GLYPH) % GLYPHS_A_ROW * (GLYPH_WIDTH + 1);
    const int y = 1 + (c - FIRST_GLYPH) / GLYPHS_A_ROW * (GLYPH_HEIGHT + 1);
    rectfill(grid, x, y, x + GLYPH_WIDTH - 1, y + GLYPH_HEIGHT - 1, 0);
    putpixel(grid, x + c % GLYPH_WIDTH, y + c % GLYPH_HEIGHT, 1);
  }
  const bool saved = save_bitmap(path.c_str(), grid, palette) == 0;
  destroy_bitmap(grid);
  return saved;
}

bool write_palette(const std::string &path, PALETTE palette) {
  BITMAP *bmp = create_bitmap_ex(8, 2, 2);
  if (!bmp) return false;
  clear_to_color(bmp, 1);
  const bool saved = save_bitmap(path.c_str(), bmp, palette) == 0;
  destroy_bitmap(bmp);
  return saved;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
  const std::string dir = std::string(argv[1]) + "/";
  PALETTE palette;
  for (int i = 0; i < PAL_SIZE; ++i) palette[i] = RGB{static_cast<unsigned char>(i / 4), 0, 0, 0};
  palette[1] = RGB{63, 63, 63, 0};
  palette[GRID_BORDER] = RGB{63, 63, 0, 0};
  bool ok = true;
  for (const char *name : {"pickup.wav", "crash.wav", "lap.wav"}) ok &= write_sound(dir + name);
  ok &= write_picture(dir + "pointer.bmp", PICTURE_SIDE, PICTURE_SIDE, 255, 255, 255);
  ok &= write_picture(dir + "rock.bmp", PICTURE_SIDE, PICTURE_SIDE, 128, 96, 64);
  ok &= write_picture(dir + "ship.bmp", PICTURE_SIDE + 2, PICTURE_SIDE, 0, 160, 255);
  ok &= write_picture(dir + "pickup.bmp", PICTURE_SIDE, PICTURE_SIDE, 0, 200, 0);
  ok &= write_picture(dir + "arrow.bmp", PICTURE_SIDE, 3, 255, 200, 0);
  ok &= write_picture(dir + "menu.bmp", 4 * PICTURE_SIDE, 3 * PICTURE_SIDE, 20, 20, 60);
  ok &= write_font(dir + "font.bmp", palette);
  ok &= write_palette(dir + "palette.bmp", palette);
  if (!ok) std::fprintf(stderr, "%s: cannot write the seed sources in %s\n", argv[0], argv[1]);
  return ok ? 0 : 1;
}
END_OF_MAIN()
