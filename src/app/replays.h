#pragma once
// Every game the player plays is kept as a replay (storage/replay.h): when it
// ends, as last.gvr in the per-user data folder, and as best.gvr too when it
// scores more than the one kept there. Watching or verifying one changes no
// score, no high score and no file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "play/game.h"
#include "storage/replay.h"

class ScoreHint;

constexpr const char *LAST_REPLAY = "last.gvr";
constexpr const char *BEST_REPLAY = "best.gvr";
// Reserved at start-up for the game being recorded: more than an hour of
// play at 60 frames a second, so that no frame of play allocates.
constexpr std::size_t RECORDING_RESERVE = std::size_t{1} << 20;

// At start-up: where the replays go ("" as in the headless tests: nowhere),
// and the score of the best.gvr found there.
void start_replays(const std::string &folder);
// The folder's last.gvr, or "" without a folder.
std::string last_replay_path();

// The player's game from the title menu, recorded and, at its end, saved. A
// save that fails is one line on standard error; the game goes on.
GameResult play_recorded_game(ScoreHint *score_hints);
// The file of the last recorded game; empty when it was too long to keep.
const std::vector<std::uint8_t> &last_recording();
// How long it lasted on its own clock, in milliseconds.
std::uint64_t last_recording_ms();

// A replay file's bytes: a regular file of at most MAX_REPLAY_BYTES. False,
// with the reason, otherwise.
bool load_replay_file(const std::string &path, std::vector<std::uint8_t> &bytes,
                      std::string &error);

// Plays the recording at `path` in the window at its recorded pace, with
// "Replay" at the foot, until it ends or the viewer presses Escape or closes
// the window. False, with one line on standard error, when it cannot.
bool watch_replay(const std::string &path);

// A recording played back without a window, as fast as it goes.
struct Verdict {
  const char *refused;  // why the bytes are no replay of this game; nullptr: played
  ReplayHeader recorded;
  GameResult played;
  bool ran_out;    // the game asked for more readings than the file holds
  bool left_over;  // the game ended before its readings did
  bool matches() const;
};
Verdict verify_replay(const std::uint8_t *bytes, std::size_t size);
// --verify-replay FILE, the library already up: prints one line (on
// standard error when the file is refused) and gives the exit status, 0 when
// the game plays back as recorded.
int verify_replay_file(const char *path);
