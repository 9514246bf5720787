#include "app/credits.h"

#include <allegro.h>

#include "assets/resources.h"
#include "base/clock.h"
#include "base/geometry.h"
#include "base/input.h"
#include "screen/canvas.h"
#include "screen/display.h"
#include "screen/frame.h"

namespace {

constexpr const char *LIBRARY_ADDRESS = "https://liballeg.org";
// Both lines are centred on CENTRE_X.
constexpr int MADE_WITH_Y = CENTRE_Y;  // px
constexpr int ADDRESS_Y = 300;         // px
constexpr double CREDITS_SECONDS = 5.0;
constexpr unsigned CREDITS_STEP_MS = 100;

}  // namespace

void show_credits() {
  // Drawn at the game's size like every frame, so a larger window shows it enlarged.
  clear_bitmap(back_buffer);
  textout_centre(back_buffer, game_font, "Made with Allegro", CENTRE_X, MADE_WITH_Y, text_colour);
  textout_centre(back_buffer, game_font, LIBRARY_ADDRESS, CENTRE_X, ADDRESS_Y, text_colour);
  textout_centre(back_buffer, game_font, CREDITS_KEYS_LINE, CENTRE_X, CREDITS_KEYS_Y, text_colour);
  copy_to_screen();
  // Neither a click nor Escape cuts the credits short; closing the window does.
  const double until = now_seconds() + CREDITS_SECONDS;
  while (now_seconds() < until && !close_requested) {
    answer_controls();
    rest_ms(CREDITS_STEP_MS);
  }
}
