#include <allegro.h>

#include "app/best_games.h"
#include "app/command_line.h"
#include "app/menu_loop.h"
#include "app/replays.h"
#include "app/startup.h"
#include "app/world_commands.h"
#include "app/world_sending.h"
#include "objects/score_hint.h"
#include "platform/platform.h"
#include "storage/config_file.h"
#include "storage/paths.h"
#include "storage/record.h"
#include "storage/replay_files.h"
#include "storage/settings.h"

int main(int argc, char **argv) {
  attach_parent_console();
  argv = program_arguments(argc, argv);
  const Launch launch = parse_command_line(argc, argv);
  if (launch == Launch::exit_ok) return 0;
  if (launch == Launch::exit_usage) return EXIT_USAGE;
  if (launch == Launch::verify) {
    if (!start_headless()) return 1;
    const int status = verify_replay_file(replay_argument, stderr_is_terminal() ? stderr : nullptr);
    shut_down_headless();
    return status;
  }
  if (launch == Launch::scores) {
    if (!start_headless()) return 1;
    start_replays(player_data_folder());
    const int status = print_scores(saved_record(), scores_verify);
    shut_down_headless();
    return status;
  }
  if (launch == Launch::submit || launch == Launch::world) {
    if (!start_settings_only()) return 1;
    const int status = launch == Launch::submit ? submit_to_world(replay_argument, name_argument)
                                                : print_world_table();
    shut_down_settings_only();
    return status;
  }
  if (!start_up()) return 1;
  if (launch == Launch::replay) {
    // Watching saves nothing, not even the high score it leaves as it was.
    hiscore_path.clear();
    const bool played = watch_replay(replay_argument);
    shut_down();
    return played ? exit_status() : 1;
  }
  // Only a run the player plays in sends: watching a replay changes no file.
  start_world_sending(player_files_folder());
  ScoreHint score_hints[SCORE_HINT_COUNT];
  menu_loop(score_hints);
  shut_down();
  return exit_status();
}
END_OF_MAIN()
