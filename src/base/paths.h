#pragma once
// Where the game's files are: the datafile, wherever the game is started
// from, and the configuration, wherever it can be written.
#include <sys/stat.h>

#include <string>
#include <vector>

// The folder that holds the running executable, with a trailing slash, or
// "" when the system does not say.
std::string executable_folder();

// The places gyrovel.dat is looked for, in order: the working directory,
// then the data folder of an installed game (../share/games/gyrovel/ from
// the executable), then the executable's own folder (a build or run/ copy).
std::vector<std::string> datafile_places(const std::string &exe_folder);

// The folder `path` is in, without a trailing slash: "." for a bare name.
std::string folder_of(const std::string &path);

// Whether `path`, as `st` describes it, may be written: it needs a write bit
// (root may write anything, so the bits say what the owner wants) and the
// permission.
bool has_write_permission(const std::string &path, const struct stat &st);

// The per-user file for the game's section, where the library's own file
// cannot be written (an installed game's folder is read-only):
// $XDG_CONFIG_HOME/gyrovel/gyrovel.cfg, else ~/.config/gyrovel/gyrovel.cfg;
// "" when neither variable is set.
std::string per_user_config_path();

// The per-user folder for the game's own files (its replays):
// $XDG_DATA_HOME/gyrovel, else ~/.local/share/gyrovel; "" when neither
// variable is set.
std::string per_user_data_folder();

// Makes `folder` and the folders above it, as `mkdir -p` does; private to
// the player, as the XDG convention asks.
bool make_folders(const std::string &folder);

// False when `path`, or the folder a new file would be made in, cannot be
// written: no write bit (even for root, who could write it anyway) or no
// permission. A path that is not a regular file counts as writable: saving
// there fails with a message of its own.
bool config_writable(const std::string &path);

// Where the game keeps its "Gyrovel" section: the library's file `library`
// when it can be written, else the per-user file, whose folder is made.
std::string game_config_path(const std::string &library);

// The first of `places` that names an existing file (of any kind: the
// datafile check says what is wrong with one that is not a regular file),
// or "" when none does.
std::string first_existing(const std::vector<std::string> &places);
