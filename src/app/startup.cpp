#include "app/startup.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <allegro.h>

#include "app/best_games.h"
#include "app/replays.h"
#include "app/world_sending.h"
#include "assets/resources.h"
#include "base/clock.h"
#include "base/input.h"
#include "base/random.h"
#include "base/sound.h"
#include "base/window_scale.h"
#include "fx/particles.h"
#include "platform/platform.h"
#include "play/game.h"
#include "screen/canvas.h"
#include "screen/display.h"
#include "screen/frame.h"
#include "storage/config_file.h"
#include "storage/paths.h"
#include "storage/record.h"
#include "storage/replay_files.h"
#include "storage/settings.h"

namespace {

constexpr const char *WINDOW_TITLE = "Gyrovel";

bool library_up = false;
// Where this copy keeps the player's files.
PlayerPlaces places;

// The display is gone, or no window can be opened any more, and the process
// ends with it: the game in progress keeps its record, up to the score its
// last frame showed. In a demo or a replay the player's record, put aside,
// was saved when their last game ended.
void save_before_display_loss() {
  const int record = players_record(current_game);
  if (record < 0) return;
  hiscore = record;
  store_hiscore();
}

// The executable's path, for the headless driver, which knows none: the
// library then takes the working folder for the program's, and --scores
// would read the record of an allegro.cfg wherever it is started from.
void name_the_executable(char *output, int size) {
  std::snprintf(output, static_cast<std::size_t>(size), "%s", executable_path().c_str());
}

// Where this copy keeps the player's files, and the settings read from there.
void find_places_and_settings() {
  const std::string library_file = library_config_path();
  places = player_places(this_copy(), library_file);
  hiscore_path = places.config;
  if (hiscore_path != library_file) {
    read_only_config_path = library_file;
    make_folders(folder_of(hiscore_path));
  }
  if (!places.moved.empty()) std::fprintf(stderr, "gyrovel: %s\n", places.moved.c_str());
  read_config_settings();
}

}  // namespace

void report_failure(const char *what) {
  std::fprintf(stderr, "gyrovel: %s\n", what);
  if (library_up) {
    // The message box cannot show while the window holds graphics mode.
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    allegro_message("Gyrovel cannot start:\n%s\n", what);
  }
}

bool load_game_resources(std::string &error) {
  if (!load_resources(error)) return false;
  if (!make_canvas(error)) {
    free_resources();
    return false;
  }
  hiscore = read_record(hiscore_path, read_only_config_path, stderr);
  return true;
}

void free_game_resources() {
  free_resources();
  free_canvas();
  store_hiscore();
}

bool start_up() {
  set_window_icon();
  if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0) {
    // Nothing of the library may be called now, not even its message box.
    report_failure("cannot start the Allegro library (is there a display?)");
    return false;
  }
  library_up = true;
  keep_library_from_writing_config();
  find_places_and_settings();
  // From here on the sound keeps its own level and mute, which M switches.
  set_sound_level(settings.volume, settings.mute != 0);
  set_color_depth(16);
  set_window_title(WINDOW_TITLE);
  // The window, or fullscreen, with what the enlarged copy needs: only
  // memory for that can fail once the library has opened a screen.
  if (!open_display()) {
    const std::string why =
        screen ? std::string("not enough memory for the enlarged window's frame")
               : std::string("cannot open a 640x480 window at 16-bit colour: ") + allegro_error;
    report_failure(why.c_str());
    return false;
  }
  on_display_loss(save_before_display_loss);
  on_no_window_left(save_before_display_loss);
  install_close_handler();
  // After the library's own handlers, which end the program without saving.
  install_quit_signals();
  install_focus_handler();
  install_keyboard();
  keep_held_keys_down();
  install_mouse();
  install_input_latch();
  // No sound card is no reason not to play: the game goes on silently.
  start_sound();
  install_timer();
  game_srand(static_cast<unsigned>(static_cast<int>(now_seconds())));

  std::string error;
  if (!load_game_resources(error)) {
    report_failure(error.c_str());
    return false;
  }
  start_particles();
  text_mode(-1);
  start_replays(places.data);
  screenshot_path = places.screenshot;
  return true;
}

bool start_headless() {
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    report_failure("cannot start the Allegro library");
    return false;
  }
  if (!system_driver->get_executable_name) system_driver->get_executable_name = name_the_executable;
  keep_library_from_writing_config();
  set_color_depth(16);
  screen = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
  std::string error;
  if (!screen || !load_game_resources(error)) {
    report_failure(screen ? error.c_str() : "not enough memory for the screen");
    return false;
  }
  start_particles();
  text_mode(-1);
  return true;
}

bool start_settings_only() {
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    report_failure("cannot start the Allegro library");
    return false;
  }
  if (!system_driver->get_executable_name) system_driver->get_executable_name = name_the_executable;
  // The library looked for its file before it knew where the program is.
  set_config_file(library_config_path().c_str());
  keep_library_from_writing_config();
  find_places_and_settings();
  // Nothing is saved: the record stays as the file has it.
  hiscore_path.clear();
  return true;
}

std::string player_files_folder() { return places.data; }

void shut_down_settings_only() { allegro_exit(); }

void shut_down_headless() {
  stop_particles();
  free_game_resources();
  destroy_bitmap(screen);
  screen = nullptr;
  allegro_exit();
}

int exit_status() { return quit_signal ? 128 + quit_signal : 0; }

void shut_down() {
  stop_scaled_frames();
  stop_particles();
  free_game_resources();
  quit_request_served();
  set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
  // With the window gone: a game being sent has a moment to arrive, and
  // stays in the outbox when it does not.
  stop_world_sending();
  allegro_exit();
  library_up = false;
}
