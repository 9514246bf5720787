#pragma once
// Shared helpers for the tests that play frames, endings, intros and menus:
// a game on the test's own stack, scripted item spots, text and picture
// checks on whole screens, and a private working folder for the screenshot.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <allegro.h>

#include "assets/resources.h"
#include "base/random.h"
#include "fx/particles.h"
#include "harness.h"
#include "objects/score_hint.h"
#include "objects/ship.h"
#include "platform/platform.h"
#include "play/game.h"
#include "temp_folder.h"

namespace script {

// The raw random value that makes rand_range(lo, hi) give `value`.
inline int random_for(int lo, int hi, int value) {
  const double step = GAME_RAND_MAX / static_cast<double>(hi - lo);
  int r = static_cast<int>((value - lo) * step) - 2;
  if (r < 0) r = 0;
  while (r < GAME_RAND_MAX && lo + static_cast<int>(r / step) < value) ++r;
  return r;
}

// Queues one try of place_off_orbit landing on (x, y).
inline void queue_spot(int x, int y) {
  harness::queue_random({random_for(0, SCREEN_WIDTH, x), random_for(ITEM_TOP, SCREEN_HEIGHT, y)});
}

inline int live_particles() {
  int n = 0;
  for (int i = 0; i < particles->size; ++i)
    if (particles->pool[i].active) ++n;
  return n;
}

// True when the box that `text` fills with its top-left corner at (x, y)
// shows exactly that text in `colour`: ink where the text has ink, and no
// other pixel of that colour in the box.
inline bool shows_text(BITMAP *bmp, int x, int y, const char *text, int colour) {
  const int w = text_length(game_font, text);
  const int h = text_height(game_font);
  BITMAP *ink = create_bitmap(w, h);
  const int paper = colour == 0 ? makecol(1, 1, 1) : 0;
  clear_to_color(ink, paper);
  textout_ex(ink, game_font, text, 0, 0, colour, -1);
  bool same = true;
  for (int j = 0; j < h && same; ++j)
    for (int i = 0; i < w && same; ++i)
      same = (getpixel(ink, i, j) == colour) == (getpixel(bmp, x + i, y + j) == colour);
  destroy_bitmap(ink);
  return same;
}

// As the library centres text: half the text's length left of x.
inline bool shows_text_centred(BITMAP *bmp, int x, int y, const char *text, int colour) {
  return shows_text(bmp, x - text_length(game_font, text) / 2, y, text, colour);
}

// No pixel of `colour` in the box.
inline bool box_free_of(BITMAP *bmp, int x, int y, int w, int h, int colour) {
  return harness::count_colour(bmp, x, y, w, h, colour) == 0;
}

// A fresh screen-sized bitmap to draw what a screen should show.
struct Picture {
  Picture() : bmp(create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT)) { clear_bitmap(bmp); }
  ~Picture() { destroy_bitmap(bmp); }
  Picture(const Picture &) = delete;
  Picture &operator=(const Picture &) = delete;
  BITMAP *bmp;
};

// A private working folder for the life of the object: the game writes
// "shot.bmp" to the working folder, and a test must not leave one behind.
class ScratchFolder {
public:
  ScratchFolder() {
    std::error_code error;
    home_ = std::filesystem::current_path(error);
    if (error || !folder_.ready()) return;
    std::filesystem::current_path(folder_.path(), error);
    entered_ = !error;
  }
  // Back home first: the folder goes after, with what the game left in it.
  ~ScratchFolder() {
    std::error_code error;
    if (entered_) std::filesystem::current_path(home_, error);
  }
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;

  bool ready() const { return entered_; }
  static bool has(const char *file) {
    std::error_code error;
    return std::filesystem::exists(file, error);
  }

private:
  TempFolder folder_{"gyrovel-test"};
  std::filesystem::path home_;
  bool entered_ = false;
};

}  // namespace script

// One game on the test's own stack: made at the start of each test and
// again by new_game(), as play_game makes its own.
struct GameTest : HeadlessTest {
  std::optional<Game> slot;
  ScoreHint hints[SCORE_HINT_COUNT];

  void SetUp() override {
    HeadlessTest::SetUp();
    new_game();
  }
  Game &game() { return *slot; }
  void new_game() { slot.emplace(); }
  // Takes every item off the field, for the test to lay out its own.
  void clear_field() {
    for (Item &item : game().pickups) item.active = false;
    for (Item &item : game().rocks) item.active = false;
  }
};
