#pragma once
// The two ends of a run: start-up and shut-down.
#include <string>

// Brings up the library, the window, the devices and the resources; on
// failure it reports why and returns false, having written nothing.
bool start_up();
void shut_down();
// The library without a display, a memory bitmap for the screen and the
// resources: what playing a recording back needs. It writes nothing.
bool start_headless();
void shut_down_headless();
// The library without a display, and the settings read from the
// configuration file as a game reads them, for a run that talks to the
// world table: no datafile, no window. It saves nothing.
bool start_settings_only();
void shut_down_settings_only();
// Where the player's replays are kept (storage/paths.h's PlayerPlaces) once
// started (start_up, start_settings_only); "" when nowhere.
std::string player_files_folder();
// 0, or after a quit that a signal asked for, 128 + the signal's number: what
// a shell reports for a program the signal ended.
int exit_status();
// What the game loads or makes once the library is up, in this order: the
// datafile's resources (assets/resources.h), the canvas every frame is
// drawn on (screen/canvas.h) and the record from where hiscore_path and
// read_only_config_path say (storage/record.h). On failure nothing of it
// is left made and the reason is in `error`.
bool load_game_resources(std::string &error);
// Saves the record and frees what load_game_resources made.
void free_game_resources();
// The message on standard error and, once the library is up, in its box.
void report_failure(const char *what);
