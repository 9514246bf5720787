#pragma once
// The replay files the game keeps (storage/replay.h is their format): in
// the player's data folder, last.gvr is the last game played and best.gvr
// the best, judged as they are on the disk when a game ends; and any replay
// file read safely, whoever names it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "storage/score_table.h"

constexpr const char *LAST_REPLAY = "last.gvr";
constexpr const char *BEST_REPLAY = "best.gvr";

// At start-up: the player's data folder, where the replays and the score
// table go ("" as in the headless tests: nowhere).
void start_replays(const std::string &folder);
// That folder, as start_replays left it: the one place it is kept.
const std::string &data_folder();
// The folder's last.gvr, or "" without a folder.
std::string last_replay_path();

// Keeps a finished game's replay file, which verifies to `score`: as
// last.gvr, and as best.gvr when it scores more than the best.gvr there at
// this moment (another copy of the game may have saved one since this one
// started); a best.gvr that is no replay of `build` is moved aside. Both
// are judged and written under the folder's lock, each as a new file
// renamed into place. A save that fails is one line on standard error, and
// a last.gvr that could not be replaced is removed: it is the last game or
// none. Without the lock in time nothing is written, and one line says so.
void save_finished_game(const ThisBuild &build, const std::vector<std::uint8_t> &file, int score);
// The same under `held`, the lock of the replays' folder that the caller
// took, as the end of a game takes it once for the replays and the table.
void save_finished_game(const FolderLock &held, const ThisBuild &build,
                        const std::vector<std::uint8_t> &file, int score);
// What a save without the lock says of the replays.
extern const char *const REPLAYS_STAY;

// A replay file's bytes: a regular file of at most MAX_REPLAY_BYTES. False,
// with the reason, otherwise.
bool load_replay_file(const std::string &path, std::vector<std::uint8_t> &bytes,
                      std::string &error);
