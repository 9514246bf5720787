#pragma once
// Where the game's files are: the datafile, wherever the game is started
// from, and the configuration, wherever it can be written.
#include <string>
#include <vector>

// The datafile's name, wherever it is looked for (datafile_places).
constexpr const char *DATAFILE_NAME = "gyrovel.dat";

// The folder that holds the running executable, with a trailing slash, or
// "" when the system does not say.
std::string executable_folder();

// The places gyrovel.dat is looked for, in order: the program's own first,
// beside the executable (a build, run/ or an unpacked zip), then in the
// data folder of an installed game where the system has one, then the
// working directory, so that a stray file there never hides the program's.
std::vector<std::string> datafile_places(const std::string &exe_folder);

// False when `path`, or the folder a new file would be made in, cannot be
// written: no write bit (even for root, who could write it anyway) or no
// permission. A path that is not a regular file counts as writable: saving
// there fails with a message of its own.
bool config_writable(const std::string &path);

// Where the game keeps its "Gyrovel" section: the library's file `library`
// when it can be written and is in an encoding the game can read and write
// back, unless this copy was installed by a setup program
// (installed_by_setup); else the per-user file, whose folder is made.
std::string game_config_path(const std::string &library);
// The same place, found without making anything: for a run that only reads.
std::string game_config_place(const std::string &library);

// The first of `places` that names an existing file (of any kind: the
// datafile check says what is wrong with one that is not a regular file),
// or "" when none does.
std::string first_existing(const std::vector<std::string> &places);
