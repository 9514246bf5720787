/*
 * Loads the packed datafile at 16-bit depth and paints three sample pictures from its art.
 * run_preview sets the depth, loads the file, collects pointers into an Art and stops with status
 * 1 if one is missing; then each preview function builds, saves and destroys its own bitmap. Art
 * only borrows from the datafile, which therefore stays loaded until the last picture is done. The
 * caller must have started Allegro.
 */
#include "preview.h"

#include <allegro.h>

#include <cmath>
#include <cstdio>

namespace gen {

namespace {

constexpr int PREVIEW_W = 640;
constexpr int PREVIEW_H = 480;
constexpr double PI = 3.14159265358979323846;

struct Art {
  BITMAP *ship = nullptr;
  BITMAP *pickup = nullptr;
  BITMAP *rock = nullptr;
  BITMAP *arrow = nullptr;
  BITMAP *pointer = nullptr;
  BITMAP *menu = nullptr;
  FONT *font = nullptr;
};

// Gives null for an absent name, which run_preview tests before drawing. The data still belongs to
// dat.
void *object(DATAFILE *dat, const char *name) {
  DATAFILE *d = find_datafile_object(dat, name);
  return d ? d->dat : nullptr;
}

// The game's own loading order: the palette must be current before the
// second load, when 256-colour pictures are converted to 16 bits.
DATAFILE *load_like_the_game(const std::string &path) {
  DATAFILE *first = load_datafile(path.c_str());
  if (!first) return nullptr;
  // set_palette copies the colours, so the first load can be released straight away. A file
  // without this object is still loaded again, with the palette left as it was.
  if (void *pal = object(first, "PALETTE_BMP")) set_palette(static_cast<RGB *>(pal));
  unload_datafile(first);
  return load_datafile(path.c_str());
}

// The score line and the play texts at their widest (five digits).
void draw_hud(BITMAP *dest, FONT *f, bool play_texts) {
  const int white = makecol(255, 255, 255);
  const int orange = makecol(240, 128, 0);
  // Background -1 leaves the pixels between the letters untouched, so the text lies over the
  // picture.
  textprintf_ex(dest, f, 0, 0, orange, -1, "Score: %d", 99999);
  textprintf_ex(dest, f, 530, 0, orange, -1, "Hi: %d", 99999);
  if (!play_texts) return;
  textprintf_ex(dest, f, 160, 0, white, -1, "Time: %d", 99999);
  textprintf_ex(dest, f, 300, 0, white, -1, "Lives: %d", 99999);
  textprintf_ex(dest, f, 410, 0, white, -1, "Pins: %d", 99999);
}

// Radians (clockwise on screen) to the library's 256-to-a-turn fixed angle.
fixed turn(double radians) { return ftofix(radians / PI * 128.0); }

// x and y are the centre: rotate_sprite takes the unturned top-left corner and turns about the
// sprite's middle, so the centre stays put at every angle.
void draw_centred_turned(BITMAP *dest, BITMAP *sprite, int x, int y, double radians) {
  rotate_sprite(dest, sprite, x - sprite->w / 2, y - sprite->h / 2, turn(radians));
}

// A fire trail like the game's particles: translucent, growing and fading.
void draw_trail(BITMAP *dest, int px, int py, double radius, double from, double to) {
  const int PUFFS = 28;
  // Translucent mode affects circlefill and, until solid_mode below, would affect later primitives
  // such as the rectfill calls in preview_zoom.
  drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
  for (int i = 0; i < PUFFS; ++i) {
    // u runs from 0 to 27 / 28, so the last puff stops just short of `to`.
    const double u = static_cast<double>(i) / PUFFS;  // 0 = oldest
    const double a = from + (to - from) * u;
    const int x = px + static_cast<int>(radius * std::cos(a));
    const int y = py + static_cast<int>(radius * std::sin(a));
    // Green and blue fall off faster than red: the oldest puff is dark red (127, 0, 0), the newest
    // pale yellow (250, 213, 107).
    const int r = static_cast<int>(255 * (0.5 + 0.5 * u));
    const int g = static_cast<int>(230 * u * u);
    const int b = static_cast<int>(120 * u * u * u);
    // Opacity rises from 60 to 204 while the radius below shrinks from 8 to 2, so old puffs are
    // wide and thin.
    set_trans_blender(0, 0, 0, static_cast<int>(60 + 150 * u));
    circlefill(dest, x, y, static_cast<int>(2 + 6 * (1 - u)), makecol(r, g, b));
  }
  solid_mode();
}

void save(const std::string &dir, const char *name, BITMAP *bmp) {
  const std::string path = dir + "/" + name;
  if (save_bitmap(path.c_str(), bmp, nullptr) != 0) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

void preview_menu(const Art &art, const std::string &dir) {
  BITMAP *frame = create_bitmap(PREVIEW_W, PREVIEW_H);
  blit(art.menu, frame, 0, 0, 0, 0, art.menu->w, art.menu->h);
  draw_sprite(frame, art.pointer, 330 - art.pointer->w / 2, 320 - art.pointer->h / 2);
  draw_hud(frame, art.font, false);
  save(dir, "menu_hud.bmp", frame);
  destroy_bitmap(frame);
}

void preview_play(const Art &art, const std::string &dir) {
  BITMAP *frame = create_bitmap(PREVIEW_W, PREVIEW_H);
  clear_bitmap(frame);
  const int PIVOT_X = 300;
  const int PIVOT_Y = 250;
  const int ORBIT = 120;
  // With y growing downwards, -PI is left of the pivot and -PI / 2 above it, so the trail ends at
  // the ship.
  draw_trail(frame, PIVOT_X, PIVOT_Y, ORBIT, -PI, -PI / 2);
  // The ship at the top of its circle, flying clockwise: drawn unturned.
  draw_centred_turned(frame, art.ship, PIVOT_X, PIVOT_Y - ORBIT, 0.0);
  // More ships at other headings, to judge the rotated art.
  for (int i = 0; i < 8; ++i) {
    // Four to a row: x is 470, 510, 550, 590, then again 50 pixels lower, each turned 45 degrees
    // further.
    draw_centred_turned(frame, art.ship, 470 + 20 * (i % 4) * 2, 330 + 50 * (i / 4), i * PI / 4);
  }
  const int gems[][2] = {{120, 120}, {420, 90}, {520, 220}, {200, 380}, {330, 420}};
  for (const auto &g : gems) draw_sprite(frame, art.pickup, g[0] - art.pickup->w / 2, g[1] - art.pickup->h / 2);
  const int rocks[][2] = {{90, 260}, {250, 180}, {380, 300}, {560, 140}, {120, 430}};
  for (const auto &r : rocks) draw_sprite(frame, art.rock, r[0] - art.rock->w / 2, r[1] - art.rock->h / 2);
  // Edge arrows, top-left on the edge point and turned like the ship angle.
  rotate_sprite(frame, art.arrow, 630, 85, turn(-0.4));
  // turn(-PI / 2) is -64 of the library's 256 steps, a quarter turn anticlockwise.
  rotate_sprite(frame, art.arrow, 320, 0, turn(-PI / 2));
  rotate_sprite(frame, art.arrow, 0, 114, turn(PI));
  rotate_sprite(frame, art.arrow, 300, 470, turn(PI / 2));
  draw_sprite(frame, art.pointer, 200 - art.pointer->w / 2, 300 - art.pointer->h / 2);
  textprintf_centre_ex(frame, art.font, 320, 240, makecol(255, 255, 255), -1, "Level %d. %s", 12,
                       "Mind the rocks");
  textprintf_centre_ex(frame, art.font, 320, 200, makecol(255, 255, 255), -1, "Crash!");
  draw_hud(frame, art.font, true);
  save(dir, "play.bmp", frame);
  destroy_bitmap(frame);
}

// Every sprite enlarged over a checkerboard, which shows the transparent
// pixels, plus the whole character set.
void preview_zoom(const Art &art, const std::string &dir) {
  const int ZOOM = 6;
  const int CHECK = 8;
  BITMAP *sheet = create_bitmap(PREVIEW_W, PREVIEW_H);
  for (int y = 0; y < PREVIEW_H; y += CHECK) {
    for (int x = 0; x < PREVIEW_W; x += CHECK) {
      const int shade = ((x / CHECK + y / CHECK) % 2) ? 60 : 90;
      rectfill(sheet, x, y, x + CHECK - 1, y + CHECK - 1, makecol(shade, shade, shade));
    }
  }
  BITMAP *sprites[] = {art.ship, art.pickup, art.rock, art.arrow, art.pointer};
  const int GAP = 8;
  int x = GAP;
  int y = GAP;
  for (BITMAP *s : sprites) {
    // A sprite that would cross the right edge starts a new row, 24 * 6 + 8 = 152 pixels further
    // down.
    if (x + s->w * ZOOM > PREVIEW_W) {
      x = GAP;
      y += 24 * ZOOM + GAP;  // the tallest sprite
    }
    stretch_sprite(sheet, s, x, y, s->w * ZOOM, s->h * ZOOM);
    x += s->w * ZOOM + GAP;
  }
  rectfill(sheet, 0, 300, PREVIEW_W - 1, PREVIEW_H - 1, makecol(0, 0, 0));
  // Drawn at half size here, then doubled below: 320 x 60 becomes 640 x 120, filling the width
  // from y = 300.
  BITMAP *text = create_bitmap(PREVIEW_W / 2, 60);
  // A new bitmap holds undefined pixels, and stretch_blit copies them all, background included.
  clear_bitmap(text);
  textout_ex(text, art.font, " !\"#$%&'()*+,-./0123456789:;<=>?@", 2, 2, makecol(255, 255, 255), -1);
  textout_ex(text, art.font, "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`", 2, 20, makecol(255, 255, 255), -1);
  textout_ex(text, art.font, "abcdefghijklmnopqrstuvwxyz{|}~", 2, 38, makecol(240, 128, 0), -1);
  stretch_blit(text, sheet, 0, 0, text->w, text->h, 0, 300, text->w * 2, text->h * 2);
  destroy_bitmap(text);
  save(dir, "zoom.bmp", sheet);
  destroy_bitmap(sheet);
}

}  // namespace

int run_preview(const std::string &datafile, const std::string &out_dir) {
  const int GAME_DEPTH = 16;
  // Must come before loading and create_bitmap, since both use the current depth.
  set_color_depth(GAME_DEPTH);
  DATAFILE *dat = load_like_the_game(datafile);
  if (!dat) {
    std::fprintf(stderr, "cannot load %s\n", datafile.c_str());
    return 1;
  }
  Art art;
  art.ship = static_cast<BITMAP *>(object(dat, "SHIP_BMP"));
  art.pickup = static_cast<BITMAP *>(object(dat, "PICKUP_BMP"));
  art.rock = static_cast<BITMAP *>(object(dat, "ROCK_BMP"));
  art.arrow = static_cast<BITMAP *>(object(dat, "ARROW_BMP"));
  art.pointer = static_cast<BITMAP *>(object(dat, "POINTER_BMP"));
  art.menu = static_cast<BITMAP *>(object(dat, "MENU_BMP"));
  art.font = static_cast<FONT *>(object(dat, "FONT_BMP"));
  // The preview functions use these pointers untested, so all seven must be present.
  if (!art.ship || !art.pickup || !art.rock || !art.arrow || !art.pointer || !art.menu || !art.font) {
    std::fprintf(stderr, "%s lacks some of the game's objects\n", datafile.c_str());
    unload_datafile(dat);
    return 1;
  }
  preview_menu(art, out_dir);
  preview_play(art, out_dir);
  preview_zoom(art, out_dir);
  unload_datafile(dat);
  return 0;
}

}  // namespace gen
