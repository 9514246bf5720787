#include <allegro.h>

#include "app/menu_loop.h"
#include "app/startup.h"
#include "base/platform.h"
#include "base/settings.h"
#include "objects/score_hint.h"

int main(int argc, char **argv) {
  attach_parent_console();
  const Launch launch = parse_command_line(argc, argv);
  if (launch != Launch::play) return launch == Launch::exit_ok ? 0 : EXIT_USAGE;
  if (!start_up()) return 1;
  ScoreHint score_hints[SCORE_HINT_COUNT];
  menu_loop(score_hints);
  shut_down();
  return exit_status();
}
END_OF_MAIN()
