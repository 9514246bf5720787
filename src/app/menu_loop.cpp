#include "app/menu_loop.h"

#include "app/credits.h"
#include "app/menu.h"
#include "base/input.h"
#include "play/game.h"

void menu_loop(ScoreHint *score_hints) {
  for (;;) {
    const int choice = run_menu();
    if (choice == MENU_QUIT) return;
    if (choice == MENU_CREDITS) {
      show_credits();
    } else {
      play_game(score_hints);
    }
    if (close_requested) return;
  }
}
