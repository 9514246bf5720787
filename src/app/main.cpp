#include <allegro.h>

#include "app/menu_loop.h"
#include "app/startup.h"
#include "objects/score_hint.h"

int main() {
  if (!start_up()) return 1;
  ScoreHint score_hints[SCORE_HINT_COUNT];
  menu_loop(score_hints);
  shut_down();
  return exit_status();
}
END_OF_MAIN()
