// Draws every picture, sound and the font of the game from code and writes
// them as the source files the datafile is packed from, plus the window
// icon as a PNG (the build turns it into the XPM the game compiles in).
//
//   make_assets --out DIR --icon FILE.png --fonts DIR [--desktop-icon SIZE]...

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "art.h"
#include "font_grid.h"
#include "sound.h"
#include "text.h"

namespace {

// The bold face at 12 pixels fits every slot of the top line (base/hud.h)
// with five digits, and stays readable on a 640x480 screen.
const char *const GAME_FONT_FILE = "DejaVuSans-Bold.ttf";
constexpr int GAME_FONT_PIXELS = 12;
const char *const MENU_BOLD_FILE = "DejaVuSans-Bold.ttf";
const char *const MENU_REGULAR_FILE = "DejaVuSans.ttf";

struct Options {
  std::string out_dir;
  std::string icon_path;
  std::string font_dir;
  std::vector<int> desktop_icon_sizes;  // each written as gyrovel-N.png in out_dir
};

bool parse(int argc, char **argv, Options &opt) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--out") {
      opt.out_dir = value;
    } else if (key == "--icon") {
      opt.icon_path = value;
    } else if (key == "--fonts") {
      opt.font_dir = value;
    } else if (key == "--desktop-icon") {
      const int size = std::atoi(value.c_str());
      if (size < gen::ICON_SIZE || size > 512) return false;
      opt.desktop_icon_sizes.push_back(size);
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !opt.out_dir.empty() && !opt.icon_path.empty() && !opt.font_dir.empty();
}

// The library's 16-bit (and 15-bit) mask colour is every 24-bit colour whose
// reduced channels are (31, 0, 31): r and b at 248 or above, g below 8.
// Such a pixel would vanish after loading, so it is nudged off magenta.
int green_off_mask_colour(int r, int g, int b) {
  const int MASK_HIGH_CHANNEL = 248;
  const int MASK_LOW_GREEN = 8;
  if (r >= MASK_HIGH_CHANNEL && b >= MASK_HIGH_CHANNEL && g < MASK_LOW_GREEN) return MASK_LOW_GREEN;
  return g;
}

int to_byte(double v) { return std::clamp(static_cast<int>(std::lround(v * 255.0)), 0, 255); }

// A 24-bit picture of the canvas as it shows over black. With `masked`,
// pixels below `min_alpha` become the library's mask colour (magenta).
BITMAP *to_bitmap(const gen::Canvas &c, bool masked, double min_alpha) {
  const int TRUE_COLOUR_DEPTH = 24;
  BITMAP *bmp = create_bitmap_ex(TRUE_COLOUR_DEPTH, c.width(), c.height());
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      if (masked && c.alpha_at(x, y) < min_alpha) {
        putpixel(bmp, x, y, bitmap_mask_color(bmp));
        continue;
      }
      const gen::Rgb col = c.colour_at(x, y);
      const int r = to_byte(col.r);
      const int b = to_byte(col.b);
      const int g = green_off_mask_colour(r, to_byte(col.g), b);
      putpixel(bmp, x, y, makecol_depth(TRUE_COLOUR_DEPTH, r, g, b));
    }
  }
  return bmp;
}

bool save_picture(const std::string &path, BITMAP *bmp, const RGB *palette) {
  const bool ok = save_bitmap(path.c_str(), bmp, palette) == 0;
  destroy_bitmap(bmp);
  if (!ok) std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
  return ok;
}

bool save_sprite(const std::string &path, const gen::Canvas &c) {
  return save_picture(path, to_bitmap(c, true, gen::SPRITE_MIN_ALPHA), nullptr);
}

bool save_png(const std::string &path, const gen::Canvas &c) {
  cairo_surface_flush(c.surface());
  const bool ok = cairo_surface_write_to_png(c.surface(), path.c_str()) == CAIRO_STATUS_SUCCESS;
  if (!ok) std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
  return ok;
}

bool save_sound(const std::string &path, const gen::Wave &w) {
  const bool ok = gen::write_wav(path, w);
  if (!ok) std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
  return ok;
}

// The datafile's palette: black, the particles' fire ramp, then a 6x6x6
// colour cube, so that any 256-colour picture could still be shown sensibly.
void make_game_palette(PALETTE pal) {
  const int RAMP_FIRST = 1;
  const int RAMP_LAST = 39;
  const int CUBE_FIRST = 40;
  const int CUBE_STEPS = 6;
  const int LIBRARY_MAX = 63;  // palette channels run 0..63
  pal[0] = RGB{0, 0, 0, 0};
  const RGB stops[] = {{63, 63, 63, 0}, {63, 60, 15, 0}, {61, 32, 5, 0}, {35, 5, 2, 0}};
  for (int i = RAMP_FIRST; i <= RAMP_LAST; ++i) {
    const double t = 3.0 * (i - RAMP_FIRST) / (RAMP_LAST - RAMP_FIRST);
    const int s = t >= 3.0 ? 2 : static_cast<int>(t);
    const double f = t - s;
    auto lerp = [f](int a, int b) { return static_cast<unsigned char>(a + (b - a) * f + 0.5); };
    pal[i] = RGB{lerp(stops[s].r, stops[s + 1].r), lerp(stops[s].g, stops[s + 1].g),
                 lerp(stops[s].b, stops[s + 1].b), 0};
  }
  for (int i = 0; i < CUBE_STEPS * CUBE_STEPS * CUBE_STEPS; ++i) {
    auto level = [&](int v) {
      return static_cast<unsigned char>(v * LIBRARY_MAX / (CUBE_STEPS - 1));
    };
    pal[CUBE_FIRST + i] = RGB{level(i / 36), level((i / 6) % 6), level(i % 6), 0};
  }
}

// A 16x16 swatch of the palette: the grabber takes the palette of this
// picture, and the swatch lets a person see it.
bool save_palette(const std::string &path) {
  PALETTE pal;
  make_game_palette(pal);
  const int SIDE = 16;
  BITMAP *swatch = create_bitmap_ex(8, SIDE, SIDE);
  for (int i = 0; i < PAL_SIZE; ++i) putpixel(swatch, i % SIDE, i / SIDE, i);
  return save_picture(path, swatch, pal);
}

bool make_all(const Options &opt) {
  const gen::Typeface game_face(opt.font_dir + "/" + GAME_FONT_FILE);
  const gen::Typeface bold(opt.font_dir + "/" + MENU_BOLD_FILE);
  const gen::Typeface regular(opt.font_dir + "/" + MENU_REGULAR_FILE);
  const std::string dir = opt.out_dir + "/";

  PALETTE grid_palette;
  BITMAP *grid = gen::make_font_grid(game_face, GAME_FONT_PIXELS, grid_palette);

  bool ok = true;
  ok &= save_sound(dir + "pickup.wav", gen::pickup_chime());
  ok &= save_sprite(dir + "pointer.bmp", gen::pointer_picture());
  ok &= save_sound(dir + "crash.wav", gen::crash_burst());
  ok &= save_sprite(dir + "rock.bmp", gen::rock_picture());
  ok &= save_picture(dir + "font.bmp", grid, grid_palette);
  ok &= save_sprite(dir + "ship.bmp", gen::ship_picture());
  ok &= save_sprite(dir + "pickup.bmp", gen::pickup_picture());
  ok &= save_sound(dir + "lap.wav", gen::lap_blip());
  ok &= save_sprite(dir + "arrow.bmp", gen::arrow_picture());
  ok &= save_picture(dir + "menu.bmp", to_bitmap(gen::menu_picture({bold, regular}), false, 0.0),
                     nullptr);
  ok &= save_palette(dir + "palette.bmp");
  ok &= save_png(opt.icon_path, gen::icon_picture());
  for (const int size : opt.desktop_icon_sizes)
    ok &= save_png(dir + "gyrovel-" + std::to_string(size) + ".png", gen::icon_picture(size));
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  Options opt;
  if (!parse(argc, argv, opt)) {
    std::fprintf(stderr,
                 "usage: make_assets --out DIR --icon FILE.png --fonts DIR "
                 "[--desktop-icon SIZE]...\n");
    return 2;
  }
  // No display is needed: memory bitmaps, colour packing and file output only.
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    std::fprintf(stderr, "make_assets: the graphics library did not start\n");
    return 1;
  }
  try {
    return make_all(opt) ? 0 : 1;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "make_assets: %s\n", e.what());
    return 1;
  }
}
END_OF_MAIN()
