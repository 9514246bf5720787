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

#include "base/resources.h"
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

TEST_F(Datafile, HoldsTheGameObjectsInIndexOrder) {
  struct Expected {
    int generated_index;
    int index;  // what the game addresses the object by
    int type;
    const char *name;
  };
  const Expected objects[] = {
      {GD_PICKUP_WAV, 0, DAT_SAMPLE, "PICKUP_WAV"}, {GD_POINTER_BMP, 1, DAT_BITMAP, "POINTER_BMP"},
      {GD_CRASH_WAV, 2, DAT_SAMPLE, "CRASH_WAV"},   {GD_ROCK_BMP, 3, DAT_BITMAP, "ROCK_BMP"},
      {GD_FONT_BMP, 4, DAT_FONT, "FONT_BMP"},       {GD_SHIP_BMP, 5, DAT_BITMAP, "SHIP_BMP"},
      {GD_PICKUP_BMP, 6, DAT_BITMAP, "PICKUP_BMP"}, {GD_LAP_WAV, 7, DAT_SAMPLE, "LAP_WAV"},
      {GD_ARROW_BMP, 8, DAT_BITMAP, "ARROW_BMP"},   {GD_MENU_BMP, 9, DAT_BITMAP, "MENU_BMP"},
      {GD_PALETTE_BMP, 10, DAT_PALETTE, "PALETTE_BMP"},
  };
  int count = 0;
  while (data_[count].type != DAT_END) ++count;
  ASSERT_GE(count, GD_COUNT);
  EXPECT_EQ(GD_COUNT, 11);
  for (const Expected &e : objects) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.generated_index, e.index);
    EXPECT_EQ(data_[e.index].type, e.type);
    // Two bitmaps swapped would keep every type right; the name would not.
    EXPECT_STREQ(get_datafile_property(&data_[e.index], DAT_NAME), e.name);
  }
}

TEST_F(Datafile, PicturesHaveTheSizesTheGameExpects) {
  struct Size {
    int index;
    const char *what;
    int min_w, max_w, min_h, max_h;
  };
  const Size sizes[] = {
      {GD_MENU_BMP, "menu", 640, 640, 480, 480},   {GD_SHIP_BMP, "ship", 22, 26, 12, 26},
      {GD_PICKUP_BMP, "pickup", 14, 18, 14, 18},   {GD_ROCK_BMP, "rock", 16, 24, 16, 24},
      {GD_ARROW_BMP, "arrow", 8, 12, 8, 12},       {GD_POINTER_BMP, "pointer", 13, 17, 13, 17},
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
} SPRITES[] = {{GD_POINTER_BMP, "pointer"}, {GD_ROCK_BMP, "rock"},   {GD_SHIP_BMP, "ship"},
                {GD_PICKUP_BMP, "pickup"},   {GD_ARROW_BMP, "arrow"}};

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
  EXPECT_LE(text_height(f), 16);
  // Each text starts where the game prints it and must end before the next.
  struct Slot {
    const char *text;
    int x;
    int end;
  };
  const Slot slots[] = {{"Score: 99999", 0, 160},
                        {"Time: 99999", 160, 300},
                        {"Lives: 99999", 300, 410},
                        {"Pins: 99999", 410, 530},
                        {"Hi: 99999", 530, 640}};
  for (const Slot &s : slots) {
    SCOPED_TRACE(s.text);
    EXPECT_LE(s.x + text_length(f, s.text), s.end);
  }
}

// Every printable character must come out of the grid as its own glyph,
// drawn only in the colour the game passes.
TEST_F(Datafile, FontDrawsEachCharacterDistinctlyInTheGivenColour) {
  FONT *f = font_object();
  const int ink = makecol(240, 128, 0);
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
  const Sound sounds[] = {{GD_PICKUP_WAV, "pickup", 1.0}, {GD_CRASH_WAV, "crash", 1.5},
                          {GD_LAP_WAV, "lap", 0.25}};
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

// The menu only knows three circles; the picture must show them there.
TEST_F(Datafile, MenuDrawsTheHotSpotsWhereClicksAreTested) {
  BITMAP *menu = bitmap(GD_MENU_BMP);
  const double PI = 3.14159265358979323846;
  const int RADIUS = 32;
  const struct {
    int x, y;
  } spots[] = {{320, 334}, {115, 400}, {522, 400}};
  const int SAMPLES = 64;
  for (const auto &s : spots) {
    SCOPED_TRACE(testing::Message() << "hot spot at " << s.x << "," << s.y);
    double rim = 0.0;
    double outside = 0.0;
    int outside_samples = 0;
    for (int i = 0; i < SAMPLES; ++i) {
      const double a = 2 * PI * i / SAMPLES;
      rim += luminance(menu, s.x + static_cast<int>((RADIUS - 1.5) * std::cos(a)),
                       s.y + static_cast<int>((RADIUS - 1.5) * std::sin(a)));
      if (std::sin(a) < 0) {  // the upper half: the label sits below
        const int r = RADIUS + 10;
        outside += luminance(menu, s.x + static_cast<int>(r * std::cos(a)), s.y + static_cast<int>(r * std::sin(a)));
        ++outside_samples;
      }
    }
    EXPECT_GT(rim / SAMPLES, outside / outside_samples + 0.3);
  }
  // The score line is printed over the top rows: they stay dark.
  const int SCORE_LINE_ROWS = 16;
  double top = 0.0;
  for (int y = 0; y < SCORE_LINE_ROWS; ++y) {
    for (int x = 0; x < menu->w; ++x) top += luminance(menu, x, y);
  }
  EXPECT_LT(top / (SCORE_LINE_ROWS * menu->w), 0.1);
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
    EXPECT_TRUE(codes.insert(line.substr(0, chars_per_pixel)).second) << "code used twice: " << line;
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
