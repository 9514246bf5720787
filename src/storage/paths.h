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

// One copy of the game, as far as where it keeps the player's files goes.
struct GameCopy {
  std::string folder;  // the executable's, with a trailing separator; "" when unknown
  bool portable;       // it keeps them in its own folder (portable_copy)
};
// This copy, as the system sees it.
GameCopy this_copy();

// The folder a portable copy keeps the player's files in where its own folder
// or file cannot hold them: one of its own under the per-user data folder's
// Portable/, named for the copy's folder (its last name and a hash of its
// whole path), so that no installed copy and no copy in another folder reads
// or writes them. "" when there is no per-user folder or the copy's folder is
// unknown.
std::string per_copy_folder(const GameCopy &copy);

// The screenshot's name, in whichever folder it goes to.
constexpr const char *SCREENSHOT_NAME = "shot.bmp";

// Where a copy keeps the player's files, for the library's own file `library`.
struct PlayerPlaces {
  // The file of the "Gyrovel" section (the record and the settings): the
  // library's file when it can be written and is in an encoding the game can
  // read and write back, unless the copy was installed by a setup program
  // (installed_by_setup); else the per-user file, or a portable copy's own
  // (per_copy_folder). The library's when there is neither: the save says
  // why it fails.
  std::string config;
  // The folder of the replays and the table of best games: the per-user one,
  // or a portable copy's own folder, or where that cannot be written, its
  // per_copy_folder. "" when there is none.
  std::string data;
  // F1's screenshot: in `data` where the system keeps it with the player's
  // files (SCREENSHOTS_WITH_PLAYER_FILES), else in the working folder.
  std::string screenshot;
  // One line for the player, when a portable copy cannot use its own folder
  // or file: what it cannot use and which file or folder it uses instead.
  // "" otherwise, and where a file the game cannot read says so itself.
  std::string moved;
};
PlayerPlaces player_places(const GameCopy &copy, const std::string &library);

// player_places' config for this copy, and the same with its folder made.
std::string game_config_place(const std::string &library);
std::string game_config_path(const std::string &library);
// player_places' data folder for this copy.
std::string player_data_folder();

// The first of `places` that names an existing file (of any kind: the
// datafile check says what is wrong with one that is not a regular file),
// or "" when none does.
std::string first_existing(const std::vector<std::string> &places);
