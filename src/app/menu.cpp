#include "app/menu.h"

#include <cmath>

#include <allegro.h>

#include "app/attract.h"
#include "app/best_games_screen.h"
#include "assets/resources.h"
#include "base/clock.h"
#include "base/geometry.h"
#include "base/input.h"
#include "fx/particles.h"
#include "screen/canvas.h"
#include "screen/frame.h"
#include "screen/text.h"

namespace {

constexpr double SPARKLE_SPEED = 10.0;     // px/s
constexpr double SPARKLE_INTERVAL = 0.05;  // s between emissions, at the least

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
    const Pointer &pointer = input.pointer;
    const int mx = pointer.x;
    const int my = pointer.y;

    blit(menu_bitmap, back_buffer, 0, 0, 0, 0, menu_bitmap->w, menu_bitmap->h);
    particles->draw(back_buffer);
    draw_sprite(back_buffer, pointer_sprite, mx - pointer_sprite->w / 2,
                my - pointer_sprite->h / 2);
    draw_score_line(back_buffer);
    present_frame();

    // The sparkle runs once a second round the rim of the hot spot under the
    // pointer, or follows the pointer elsewhere.
    const double turn = TWO_PI * now;
    int hovered = 0;
    int sparkle_x = mx;
    int sparkle_y = my;
    for (const HotSpot &spot : HOT_SPOTS) {
      const int dx = mx - spot.x;
      const int dy = my - spot.y;
      if (dx * dx + dy * dy < HOT_SPOT_RADIUS * HOT_SPOT_RADIUS) {
        hovered = spot.choice;
        sparkle_x = spot.x + static_cast<int>(HOT_SPOT_RADIUS * std::cos(turn));
        sparkle_y = spot.y + static_cast<int>(HOT_SPOT_RADIUS * std::sin(turn));
      }
    }
    // One particle a frame at most, so a slow machine does not get a burst.
    if (now >= next_emit) {
      particles->emit(sparkle_x, sparkle_y, SPARKLE_SPEED, turn, 1);
      next_emit = now + SPARKLE_INTERVAL;
    }

    if (held_from_demo && pointer.buttons == 0 && !input.down(GAME_KEY_ESCAPE))
      held_from_demo = false;
    // A button already down chooses too: dragging onto a hot spot is a choice.
    int choice = 0;
    if (held_from_demo) {
      if (close_requested) choice = MENU_QUIT;
    } else if (hovered != 0 && (pointer.buttons != 0 || input.clicked)) {
      choice = hovered;
    } else if (escape_down(input)) {
      choice = MENU_QUIT;
    } else if (input.pressed(GAME_KEY_R)) {
      choice = MENU_REPLAY;
    } else if (strokes.has(KEY_H)) {
      choice = MENU_SCORES;
    }
    if (choice != 0) {
      particles->clear();
      return choice;
    }
    particles->update(now);
  }
}
