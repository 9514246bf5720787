#include "app/menu.h"

#include <cmath>

#include <allegro.h>

#include "app/attract.h"
#include "app/best_games_screen.h"
#include "app/world_sending.h"
#include "assets/resources.h"
#include "base/clock.h"
#include "base/geometry.h"
#include "base/input.h"
#include "fx/particles.h"
#include "screen/canvas.h"
#include "screen/display.h"
#include "screen/frame.h"
#include "screen/text.h"

namespace {

constexpr double SPARKLE_SPEED = 10.0;     // px/s
constexpr double SPARKLE_INTERVAL = 0.05;  // s between emissions, at the least

void draw_menu(const Pointer &pointer) {
  blit(menu_bitmap, back_buffer, 0, 0, 0, 0, menu_bitmap->w, menu_bitmap->h);
  particles->draw(back_buffer);
  draw_sprite(back_buffer, pointer_sprite, pointer.x - pointer_sprite->w / 2,
              pointer.y - pointer_sprite->h / 2);
  draw_score_line(back_buffer);
  present_frame();
}

// Where the sparkle is at `turn`, and the hot spot it marks (0: none).
struct Sparkle {
  int x;
  int y;
  int hovered;
};

// The sparkle runs once a second round the rim of the hot spot under the
// pointer, or follows the pointer elsewhere.
Sparkle sparkle_at(const Pointer &pointer, double turn) {
  Sparkle sparkle{pointer.x, pointer.y, 0};
  for (const HotSpot &spot : HOT_SPOTS) {
    const int dx = pointer.x - spot.x;
    const int dy = pointer.y - spot.y;
    if (dx * dx + dy * dy < HOT_SPOT_RADIUS * HOT_SPOT_RADIUS) {
      sparkle.hovered = spot.choice;
      sparkle.x = spot.x + static_cast<int>(HOT_SPOT_RADIUS * std::cos(turn));
      sparkle.y = spot.y + static_cast<int>(HOT_SPOT_RADIUS * std::sin(turn));
    }
  }
  return sparkle;
}

// What this look at the input chooses, 0 for nothing. A button already down
// chooses too: dragging onto a hot spot is a choice.
int choice_of(bool held_from_demo, int hovered, const Input &input, const Strokes &strokes) {
  if (held_from_demo) return close_requested ? MENU_QUIT : 0;
  if (hovered != 0 && (input.pointer.buttons != 0 || input.clicked)) return hovered;
  if (escape_down(input)) return MENU_QUIT;
  if (input.pressed(GAME_KEY_R)) return MENU_REPLAY;
  if (strokes.has(KEY_H)) return MENU_SCORES;
  return 0;
}

}  // namespace

int run_menu(bool held) {
  double next_emit = 0.0;
  IdleWatch idle;
  // The input that ended a demo or a replay chooses nothing: a button or
  // Escape counts again once it has been let go.
  bool held_from_demo = held;
  // A press made before the menu showed (in a game's ending, say) chooses nothing.
  forget_presses();
  for (;;) {
    const double now = now_seconds();
    if (idle.demo_due(now)) {
      // The attract cycle: menu, demo, the table of best games, menu.
      if (play_demo()) show_scores(/*attract=*/true);
      held_from_demo = true;
      continue;
    }
    const Input input = read_input();
    const Strokes strokes = take_strokes();
    draw_menu(input.pointer);
    answer_controls();

    const double turn = TWO_PI * now;
    const Sparkle sparkle = sparkle_at(input.pointer, turn);
    // One particle a frame at most, so a slow machine does not get a burst.
    if (now >= next_emit) {
      particles->emit(sparkle.x, sparkle.y, SPARKLE_SPEED, turn, 1);
      next_emit = now + SPARKLE_INTERVAL;
    }

    if (held_from_demo && input.pointer.buttons == 0 && !input.down(GAME_KEY_ESCAPE))
      held_from_demo = false;
    int choice = choice_of(held_from_demo, sparkle.hovered, input, strokes);
    if (choice == 0 && refusals_due()) choice = MENU_REFUSALS;
    if (choice != 0) {
      particles->clear();
      return choice;
    }
    particles->update(now);
  }
}
