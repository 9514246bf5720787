// The packed gyrovel.dat and the window icon, checked against what the game
// relies on: object order and types, picture sizes and transparency at the
// game's 16-bit depth, a font that fits the top line, usable sounds, and menu
// art that shows the hot spots where the game tests clicks.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "app/hot_spots.h"
#include "assets/resources.h"
#include "base/geometry.h"
#include "base/hud.h"
#include "gyrovel_dat.h"
#include "gyrovel_icon.xpm"
#include "harness.h"

namespace {

constexpr int GAME_DEPTH = 16;
constexpr int TRUE_COLOUR_DEPTH = 24;

// The game's own loading order: 256-colour pictures are converted with the
// palette that is current during the second load.
DATAFILE *load_as_the_game_does(int depth) {
  set_color_depth(depth);
  DATAFILE *first = load_datafile(DATAFILE_NAME);
  if (!first) return nullptr;
  set_palette(static_cast<RGB *>(first[GD_PALETTE_BMP].dat));
  unload_datafile(first);
  return load_datafile(DATAFILE_NAME);
}

bool is_mask(BITMAP *bmp, int x, int y) { return getpixel(bmp, x, y) == bitmap_mask_color(bmp); }

int count_mask_pixels(BITMAP *bmp) {
  int n = 0;
  for (int y = 0; y < bmp->h; ++y) {
    for (int x = 0; x < bmp->w; ++x) n += is_mask(bmp, x, y) ? 1 : 0;
  }
  return n;
}

// Brightness 0..1 of a pixel, through the library's channel accessors
// (the headless 16-bit layout differs from a window's).
double luminance(BITMAP *bmp, int x, int y) {
  const int c = getpixel(bmp, x, y);
  const int depth = bitmap_color_depth(bmp);
  return (0.30 * getr_depth(depth, c) + 0.59 * getg_depth(depth, c) + 0.11 * getb_depth(depth, c)) /
         255.0;
}

class Datafile : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    harness::start();
    data_ = load_as_the_game_does(GAME_DEPTH);
  }
  static void TearDownTestSuite() {
    if (data_) unload_datafile(data_);
    data_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(data_, nullptr) << "cannot load " << DATAFILE_NAME; }

  static BITMAP *bitmap(int index) { return static_cast<BITMAP *>(data_[index].dat); }
  static SAMPLE *sample(int index) { return static_cast<SAMPLE *>(data_[index].dat); }
  static FONT *font_object() { return static_cast<FONT *>(data_[GD_FONT_BMP].dat); }

  static DATAFILE *data_;
};

DATAFILE *Datafile::data_ = nullptr;

// The build packs the file; the game's contract says what it takes from
// each index. Both must agree object for object.
TEST_F(Datafile, HoldsTheGameObjectsInIndexOrder) {
  int count = 0;
  while (data_[count].type != DAT_END) ++count;
  ASSERT_EQ(count, DATAFILE_OBJECTS);
  for (int i = 0; i < DATAFILE_OBJECTS; ++i) {
    const DatafileObject &object = DATAFILE_CONTRACT[i];
    SCOPED_TRACE(object.what);
    EXPECT_EQ(object.index, i);
    EXPECT_EQ(data_[i].type, object.type);
    // Two bitmaps swapped would keep every type right; the name would not.
    EXPECT_STREQ(get_datafile_property(&data_[i], DAT_NAME), object.name);
  }
}

// The palette object is the library's RGB array stored as it lies in memory,
// padding byte included: a padding byte left to chance made every build of
// the same pictures a different file. Its colours are the library's 0..63.
TEST_F(Datafile, PaletteHoldsSixBitColoursAndZeroPadding) {
  ASSERT_EQ(data_[GD_PALETTE_BMP].size, static_cast<long>(sizeof(PALETTE)));
  const RGB *palette = static_cast<const RGB *>(data_[GD_PALETTE_BMP].dat);
  for (int i = 0; i < PAL_SIZE; ++i) {
    SCOPED_TRACE(testing::Message() << "entry " << i);
    EXPECT_EQ(palette[i].filler, 0);
    EXPECT_LE(std::max({palette[i].r, palette[i].g, palette[i].b}), 63);
  }
}

TEST_F(Datafile, PicturesHaveTheSizesTheGameExpects) {
  struct Size {
    int index;
    const char *what;
    int min_w, max_w, min_h, max_h;
  };
  const Size sizes[] = {
      {GD_MENU_BMP, "menu", SCREEN_WIDTH, SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_HEIGHT},
      {GD_SHIP_BMP, "ship", 22, 26, 12, 26},
      {GD_PICKUP_BMP, "pickup", 14, 18, 14, 18},
      {GD_ROCK_BMP, "rock", 16, 24, 16, 24},
      {GD_ARROW_BMP, "arrow", 8, 12, 8, 12},
      {GD_POINTER_BMP, "pointer", 13, 17, 13, 17},
  };
  for (const Size &s : sizes) {
    SCOPED_TRACE(s.what);
    BITMAP *b = bitmap(s.index);
    EXPECT_EQ(bitmap_color_depth(b), GAME_DEPTH);
    EXPECT_GE(b->w, s.min_w);
    EXPECT_LE(b->w, s.max_w);
    EXPECT_GE(b->h, s.min_h);
    EXPECT_LE(b->h, s.max_h);
  }
}

const struct Sprite {
  int index;
  const char *what;
} SPRITES[] = {{GD_POINTER_BMP, "pointer"},
               {GD_ROCK_BMP, "rock"},
               {GD_SHIP_BMP, "ship"},
               {GD_PICKUP_BMP, "pickup"},
               {GD_ARROW_BMP, "arrow"}};

TEST_F(Datafile, SpritesAreClearAtTheCornersAndSolidInTheMiddle) {
  for (const Sprite &s : SPRITES) {
    SCOPED_TRACE(s.what);
    BITMAP *b = bitmap(s.index);
    EXPECT_TRUE(is_mask(b, 0, 0));
    EXPECT_TRUE(is_mask(b, b->w - 1, 0));
    EXPECT_TRUE(is_mask(b, 0, b->h - 1));
    EXPECT_TRUE(is_mask(b, b->w - 1, b->h - 1));
    EXPECT_FALSE(is_mask(b, b->w / 2, b->h / 2));
  }
}

// A visible colour close to magenta becomes the 16-bit mask colour when the
// picture is reduced, punching holes in the sprite: the 16-bit pictures must
// be exactly as transparent as the full-colour originals.
TEST_F(Datafile, NoVisiblePixelTurnsTransparentAtTheGameDepth) {
  DATAFILE *full = load_as_the_game_does(TRUE_COLOUR_DEPTH);
  set_color_depth(GAME_DEPTH);
  ASSERT_NE(full, nullptr);
  for (const Sprite &s : SPRITES) {
    SCOPED_TRACE(s.what);
    BITMAP *original = static_cast<BITMAP *>(full[s.index].dat);
    ASSERT_EQ(bitmap_color_depth(original), TRUE_COLOUR_DEPTH);
    EXPECT_EQ(count_mask_pixels(bitmap(s.index)), count_mask_pixels(original));
  }
  unload_datafile(full);
}

// The ship is turned a quarter turn ahead of its radius and the arrow by
// the ship's angle: both only look right when they point to +x unturned.
TEST_F(Datafile, ShipAndArrowPointRight) {
  for (int index : {GD_SHIP_BMP, GD_ARROW_BMP}) {
    SCOPED_TRACE(get_datafile_property(&data_[index], DAT_NAME));
    BITMAP *b = bitmap(index);
    int tip_x = -1;
    int tip_y = -1;
    for (int y = 0; y < b->h; ++y) {
      for (int x = b->w - 1; x > tip_x; --x) {
        if (!is_mask(b, x, y)) {
          tip_x = x;
          tip_y = y;
          break;
        }
      }
    }
    EXPECT_GE(tip_x, b->w - 3) << "the tip reaches the right edge";
    EXPECT_NEAR(tip_y, (b->h - 1) / 2.0, 1.0) << "the tip is on the middle row";
  }
}

TEST_F(Datafile, FontIsOneMonoFontThatFitsEveryTopLineSlot) {
  FONT *f = font_object();
  ASSERT_TRUE(is_mono_font(f)) << "a colour font would ignore text_colour and score_colour";
  EXPECT_GE(text_height(f), 11);
  EXPECT_LE(text_height(f), HUD_HEIGHT);
  // Each text starts where the game prints it and must end before the next.
  const int WIDEST_NUMBER = 99999;
  for (int slot = 0; slot < HUD_SLOT_COUNT; ++slot) {
    char text[32];
    std::snprintf(text, sizeof text, HUD_TEXTS[slot].format, WIDEST_NUMBER);
    SCOPED_TRACE(text);
    EXPECT_LE(HUD_TEXTS[slot].x + text_length(f, text), hud_slot_end(slot));
  }
}

// Every printable character must come out of the grid as its own glyph,
// drawn only in the colour the game passes.
TEST_F(Datafile, FontDrawsEachCharacterDistinctlyInTheGivenColour) {
  FONT *f = font_object();
  const int ink = makecol(SCORE_INK.r, SCORE_INK.g, SCORE_INK.b);
  const int black = makecol(0, 0, 0);
  BITMAP *canvas = create_bitmap(32, 32);
  std::set<std::vector<bool>> shapes;
  for (int ch = '!'; ch <= '~'; ++ch) {
    const char text[2] = {static_cast<char>(ch), '\0'};
    SCOPED_TRACE(text);
    clear_to_color(canvas, black);
    textout_ex(canvas, f, text, 0, 0, ink, -1);
    std::vector<bool> shape;
    int inked = 0;
    int stray = 0;
    for (int y = 0; y < canvas->h; ++y) {
      for (int x = 0; x < canvas->w; ++x) {
        const int c = getpixel(canvas, x, y);
        shape.push_back(c == ink);
        inked += c == ink ? 1 : 0;
        stray += (c != ink && c != black) ? 1 : 0;
      }
    }
    EXPECT_GT(inked, 0);
    EXPECT_EQ(stray, 0);
    EXPECT_TRUE(shapes.insert(shape).second) << "looks like another character";
  }
  destroy_bitmap(canvas);
}

// Peak of a sample, 0..1 of full scale; `from` and `to` pick a stretch.
double peak(const SAMPLE *s, unsigned long from, unsigned long to) {
  double p = 0.0;
  for (unsigned long i = from; i < to && i < s->len; ++i) {
    double v;
    if (s->bits == 16) {
      v = (static_cast<const unsigned short *>(s->data)[i] - 32768) / 32768.0;
    } else {
      v = (static_cast<const unsigned char *>(s->data)[i] - 128) / 128.0;
    }
    p = std::max(p, std::fabs(v));
  }
  return p;
}

TEST_F(Datafile, SoundsAreShortAudibleAndEndInSilence) {
  struct Sound {
    int index;
    const char *what;
    double max_seconds;
  };
  // The lap sound can play every turn, so it must be brief.
  const Sound sounds[] = {
      {GD_PICKUP_WAV, "pickup", 1.0}, {GD_CRASH_WAV, "crash", 1.5}, {GD_LAP_WAV, "lap", 0.25}};
  const double AUDIBLE = 0.1;
  const double SILENT = 0.02;
  const unsigned long TAIL_SAMPLES = 16;
  for (const Sound &s : sounds) {
    SCOPED_TRACE(s.what);
    const SAMPLE *smp = sample(s.index);
    EXPECT_TRUE(smp->bits == 8 || smp->bits == 16);
    EXPECT_EQ(smp->stereo, 0);
    EXPECT_GE(smp->freq, 11025);
    ASSERT_GT(smp->len, TAIL_SAMPLES);
    EXPECT_LE(static_cast<double>(smp->len) / smp->freq, s.max_seconds);
    EXPECT_GE(peak(smp, 0, smp->len), AUDIBLE);
    EXPECT_LE(peak(smp, smp->len - TAIL_SAMPLES, smp->len), SILENT) << "would end on a click";
  }
  // Subtle: the lap blip stays below the pickup chime.
  EXPECT_LT(peak(sample(GD_LAP_WAV), 0, sample(GD_LAP_WAV)->len),
            peak(sample(GD_PICKUP_WAV), 0, sample(GD_PICKUP_WAV)->len));
}

// The menu tests clicks against the circles of the hot-spot table; the
// picture must show a bright rim on each, just inside its edge.
TEST_F(Datafile, MenuDrawsTheHotSpotsWhereClicksAreTested) {
  BITMAP *menu = bitmap(GD_MENU_BMP);
  const int RADIUS = HOT_SPOT_RADIUS;
  const int SAMPLES = 64;
  for (const HotSpot &s : HOT_SPOTS) {
    SCOPED_TRACE(testing::Message() << s.label << " at " << s.x << "," << s.y);
    double rim = 0.0;
    double outside = 0.0;
    int outside_samples = 0;
    for (int i = 0; i < SAMPLES; ++i) {
      const double a = TWO_PI * i / SAMPLES;
      rim += luminance(menu, s.x + static_cast<int>((RADIUS - 1.5) * std::cos(a)),
                       s.y + static_cast<int>((RADIUS - 1.5) * std::sin(a)));
      if (std::sin(a) < 0) {  // the upper half: the label sits below
        const int r = RADIUS + 10;
        outside += luminance(menu, s.x + static_cast<int>(r * std::cos(a)),
                             s.y + static_cast<int>(r * std::sin(a)));
        ++outside_samples;
      }
    }
    EXPECT_GT(rim / SAMPLES, outside / outside_samples + 0.3);
  }
  // The score line is printed over the top rows: they stay dark.
  double top = 0.0;
  for (int y = 0; y < HUD_HEIGHT; ++y) {
    for (int x = 0; x < menu->w; ++x) top += luminance(menu, x, y);
  }
  EXPECT_LT(top / (HUD_HEIGHT * menu->w), 0.1);
}

// The icon array is compiled into the game and handed to the X11 window.
TEST(WindowIcon, IsAWellFormedXpm) {
  int w = 0, h = 0, colours = 0, chars_per_pixel = 0;
  ASSERT_EQ(std::sscanf(gyrovel_icon[0], "%d %d %d %d", &w, &h, &colours, &chars_per_pixel), 4);
  EXPECT_GE(w, 16);
  EXPECT_LE(w, 64);
  EXPECT_GE(h, 16);
  EXPECT_LE(h, 64);
  ASSERT_GE(chars_per_pixel, 1);
  std::set<std::string> codes;
  for (int i = 1; i <= colours; ++i) {
    const std::string line = gyrovel_icon[i];
    ASSERT_GT(line.size(), static_cast<size_t>(chars_per_pixel));
    EXPECT_NE(line.find(" c "), std::string::npos) << line;
    EXPECT_TRUE(codes.insert(line.substr(0, chars_per_pixel)).second)
        << "code used twice: " << line;
  }
  const size_t array_size = sizeof gyrovel_icon / sizeof gyrovel_icon[0];
  ASSERT_EQ(array_size, static_cast<size_t>(1 + colours + h));
  for (int y = 0; y < h; ++y) {
    const std::string row = gyrovel_icon[1 + colours + y];
    ASSERT_EQ(row.size(), static_cast<size_t>(w * chars_per_pixel)) << "row " << y;
    for (int x = 0; x < w; ++x) {
      EXPECT_EQ(codes.count(row.substr(x * chars_per_pixel, chars_per_pixel)), 1u)
          << "row " << y << " column " << x << " uses an undefined colour";
    }
  }
}

}  // namespace
