#pragma once
// The player's settings: the defaults below, then the "Gyrovel" section of
// the library's configuration file, then the command line (app/command_line.h),
// which wins.
#include <cstddef>
#include <string>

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
  // The world table's address ("https://host/"): "" by default, and then
  // nothing the game does leaves the machine.
  std::string server;
};

// The run's settings, read once at start-up and handed on from there.
extern Settings settings;

// Paced rates: 0 is unpaced; below 10 a frame's wait would keep the close
// button waiting, above 1000 the wait, in whole milliseconds, cannot pace.
constexpr int MIN_FPS = 10;
constexpr int MAX_FPS = 1000;

// One row per setting: its key in the configuration file, its long option
// and the values it takes. A setting is an int; an option without an
// argument (arg nullptr) is a flag that sets flag_value.
struct SettingOption {
  const char *key;   // nullptr: an option only (--windowed, --unmute)
  const char *name;  // --name on the command line
  const char *arg;   // the argument's name in the usage; nullptr: a flag
  int Settings::*field;
  int lo, hi;      // the valid values...
  bool zero_too;   // ...and 0, which switches the setting off
  int flag_value;  // what the flag sets
  const char *help;
};
// Every setting's rows, in the order the usage lists them.
extern const SettingOption SETTING_OPTIONS[];
extern const int SETTING_OPTION_COUNT;

// The values `option` takes, as the messages say them ("0 or 10 to 1000").
void describe_setting_range(const SettingOption &option, char *text, std::size_t size);
bool setting_in_range(const SettingOption &option, long number);

// The world table's setting, text where the others are numbers: its key and
// its option are both "server".
constexpr const char *SERVER_KEY = "server";
// Longer is no address a player types, and the bytes go into every request.
constexpr std::size_t MAX_SERVER_URL = 256;
// Why `url` is no server's address (nullptr when it is one, or ""): it must
// be http:// or https:// and a host, at most MAX_SERVER_URL bytes, printable
// ASCII without blanks.
const char *server_url_fault(const std::string &url);
// The command line gave the server: the configuration file's is passed over.
void give_server(const std::string &url);

// Every setting back to its default, none given on the command line, none
// switched by a key.
void reset_settings();
// The command line gave `option` this value: the configuration file leaves
// its setting alone. Two options that set one setting (--fullscreen,
// --windowed) mark both.
void give_setting(const SettingOption &option, int value);

// Takes every setting the command line left alone from the configuration
// file, each line read as the record's is (number_of_value). A bad entry is
// passed over with a one-line warning on standard error and the default
// stays. Runs once the library is up, before anything of it reads its own
// settings (the sound's): a file the library misreads (library_reads_alike)
// is handed to it decoded, so its own sections count too.
void read_config_settings();

// The player switched a setting to `value` with a key during the run (F11,
// M): its line is written at the next save, with the high score's. The
// switch's state is kept by what it switches (the display, the sound);
// `settings` keeps what was read at start-up. An option given on the
// command line wins for one run only, and is never written.
void remember_setting(int Settings::*field, int value);
// Writes the remembered settings' lines in the game's section of the file at
// `path`, each only where the file says otherwise, the rest of the file
// byte for byte; a file that already says so is left untouched. False, with
// the reason, when the file could not be written.
bool save_remembered_settings(const std::string &path, std::string &error);
