#include "app/menu_loop.h"

#include "app/best_games.h"
#include "app/best_games_screen.h"
#include "app/credits.h"
#include "app/menu.h"
#include "app/refusal_screen.h"
#include "app/replays.h"
#include "app/world_sending.h"
#include "base/input.h"
#include "play/game.h"
#include "storage/replay_files.h"

void menu_loop(ScoreHint *score_hints) {
  bool after_replay = false;
  for (;;) {
    const int choice = run_menu(after_replay);
    after_replay = false;
    if (choice == MENU_QUIT) return;
    if (choice == MENU_CREDITS) {
      show_credits();
    } else if (choice == MENU_REPLAY) {
      watch_replay(last_replay_path());
      after_replay = true;
    } else if (choice == MENU_REFUSALS) {
      show_refusals(refusals_to_show(), refused_games_folder());
      after_replay = true;
    } else if (choice == MENU_SCORES) {
      show_scores(/*attract=*/false);
      after_replay = true;
    } else {
      play_player_game(score_hints);
    }
    if (close_requested) return;
  }
}
