#include "play/demo.h"

#include <allegro.h>

#include "assets/resources.h"
#include "base/clock.h"
#include "base/input.h"
#include "screen/canvas.h"

namespace {

// Short enough that the player's hand ends a demo's intro at once.
constexpr unsigned INTRO_STEP_MS = 20;

}  // namespace

bool demo_over(const Game &game, double now) { return game.demo && game.demo->over(now); }

const char *replay_label = "Replay";

void draw_demo_label(const Game &game, BITMAP *dest) {
  // A demo takes precedence over a replay; with neither, nothing is drawn.
  const char *label = game.demo ? "Demo" : game.replay ? replay_label : nullptr;
  if (label) textout_centre(dest, game_font, label, DEMO_LABEL_X, DEMO_LABEL_Y, text_colour);
}

void wait_intro(const Game &game, double until) {
  if (!game.demo) {
    wait_or_skip(until, controls_step_of(game));
    return;
  }
  for (double now = now_seconds(); now < until && !game.demo->over(now); now = now_seconds()) {
    answer_controls_of(game);
    rest_ms(INTRO_STEP_MS);
  }
}
