#include <allegro.h>

#include "assets/resources.h"
#include "base/clock.h"
#include "base/input.h"
#include "fx/particles.h"
#include "play/demo.h"
#include "play/ending.h"
#include "play/game_state.h"
#include "play/levels.h"
#include "screen/canvas.h"
#include "screen/frame.h"
#include "screen/text.h"

namespace {

constexpr double PAUSE_SECONDS = 5.0;

enum class Settlement {
  game_ends_at_once,  // no pause, lives untouched
  life_lost,          // pause, then the same level again while a spare life is left
  next_level,         // pause, then the next row of the level table
};

struct Ending {
  Outcome outcome;
  const char *banner;  // null: none
  ShipMotion motion;
  Settlement after;
};

constexpr Ending endings[] = {
    {Outcome::escape, nullptr, &Ship::spin_down, Settlement::game_ends_at_once},
    {Outcome::crash, "Crash!", &Ship::fall, Settlement::life_lost},
    {Outcome::cleared, "Well Done!", &Ship::fly_off, Settlement::next_level},
    {Outcome::time_out, "Time Out!", &Ship::spin_down, Settlement::life_lost},
    {Outcome::out_of_pins, "Out of Pins!", &Ship::spin_down, Settlement::life_lost},
};

const Ending *ending_of(Outcome outcome) {
  for (const Ending &ending : endings)
    if (ending.outcome == outcome) return &ending;
  return nullptr;
}

void draw_ending_frame(Game &game, const char *banner) {
  clear_bitmap(back_buffer);
  particles->draw(back_buffer);
  game.ship.draw(back_buffer);
  for (Item &pickup : game.pickups)
    if (pickup.active) pickup.draw(back_buffer);
  for (Item &rock : game.rocks)
    if (rock.active) rock.draw(back_buffer);
  if (banner) textout_centre(back_buffer, game_font, banner, CENTRE_X, CENTRE_Y, text_colour);
  draw_score_line(back_buffer);
  draw_demo_label(game, back_buffer);
  present_frame();
}

}  // namespace

bool end_attempt(Game &game, Outcome outcome) {
  const Ending *ending = ending_of(outcome);
  // A running attempt has no ending to play.
  if (!ending) return true;

  // The frame in which the motion ends is not drawn: the screen keeps the
  // last one, which the pause goes on showing. A request to close (the
  // window's button, a signal) does not wait for the ship to settle: it cuts
  // the motion short and ends the game.
  while (!close_asked()) {
    const double now = now_seconds();
    if (demo_over(game, now) || !(game.ship.*ending->motion)(now)) break;
    particles->update(now);
    draw_ending_frame(game, ending->banner);
    answer_controls_of(game);
  }
  particles->clear();

  // A demo shows one attempt and its ending.
  if (close_asked() || game.demo || ending->after == Settlement::game_ends_at_once) return false;
  wait_or_skip(now_seconds() + PAUSE_SECONDS, controls_step_of(game));
  if (close_asked()) return false;
  if (ending->after == Settlement::life_lost) {
    if (--game.lives < 0) return false;
    game.ship.set_pivot(CENTRE_X, CENTRE_Y);
    return true;
  }
  ++game.level;
  return game.level->pickups_to_collect > 0;
}
