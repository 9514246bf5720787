#pragma once
// The player's settings: the defaults below, then the "Gyrovel" section of
// the library's configuration file, then the command line, which wins.
#include "base/window_scale.h"
#include "storage/config_file.h"

struct Settings {
  int fps = 60;  // frames a second; 0: unpaced, every frame at once
  // Window pixels a side for each game pixel, 1 to MAX_SCALE; AUTO_SCALE
  // picks the largest that fits the desktop.
  int scale = AUTO_SCALE;
  int demo = 1;        // 1: the title menu, left alone, plays a demo; 0: it waits
  int fullscreen = 0;  // 1: the picture covers the screen; F11 switches
  int mute = 0;        // 1: no sound; M switches
  int volume = 100;    // percent, of every sound
};

// The game's version, as --version prints it.
extern const char GAME_VERSION[];

// The run's settings, read once at start-up.
extern Settings settings;

// Paced rates: 0 is unpaced; below 10 a frame's wait would keep the close
// button waiting, above 1000 the wait, in whole milliseconds, cannot pace.
constexpr int MIN_FPS = 10;
constexpr int MAX_FPS = 1000;

// What the command line asks of the run.
enum class Launch {
  play,        // the options, if any, are in `settings`
  replay,      // --replay FILE: watch a recorded game (replay_argument), then quit
  verify,      // --verify-replay FILE: play it without a window and compare
  scores,      // --scores: print the table of best games (scores_verify: re-run each)
  exit_ok,     // --help or --version has printed its text
  exit_usage,  // a bad option: the error and the usage are on standard error
};
// The FILE of --replay or --verify-replay.
extern const char *replay_argument;
// --verify beside --scores: every entry's replay is played again.
extern bool scores_verify;
// Exit status after a bad command line.
constexpr int EXIT_USAGE = 2;

// Parses the command line with getopt_long into `settings`, starting from
// the defaults. It needs nothing of the library, so --help and --version
// work without a display.
Launch parse_command_line(int argc, char **argv);
// Takes every setting the command line left alone from the configuration
// file, each line read as the record's is (number_of_value). A bad entry is
// passed over with a one-line warning on standard error and the default
// stays. Runs once the library is up, before anything of it reads its own
// settings (the sound's): a file the library misreads (library_reads_alike)
// is handed to it decoded, so its own sections count too.
void read_config_settings();

// The player changed a setting with a key during the run (F11, M): its line
// is written at the next save, with the high score's. An option given on
// the command line wins for one run only, and is never written.
void remember_setting(int Settings::*field);
// Writes the remembered settings' lines in the game's section of the file at
// `path`, each only where the file says otherwise, the rest of the file
// byte for byte; a file that already says so is left untouched. False, with
// the reason, when the file could not be written.
bool save_remembered_settings(const std::string &path, std::string &error);
