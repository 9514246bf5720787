#pragma once
// Every game the player plays is recorded as a replay (storage/replay.h)
// and kept when it ends as storage/replay_files.h says: as last.gvr, and as
// best.gvr too when it scores more than the one kept there. Replays are
// watched here in the window and verified without one; watching or
// verifying one changes no score, no high score and no file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "play/game.h"
#include "storage/replay.h"
#include "storage/score_table.h"

class ScoreHint;

// Reserved at start-up for the game being recorded: more than an hour of
// play at 60 frames a second, so that no frame of play allocates.
constexpr std::size_t RECORDING_RESERVE = std::size_t{1} << 20;

// This game as its replays and its table of best games tell one build
// from another: the rules it plays by and its datafile.
ThisBuild this_build();

// The player's game from the title menu, recorded and, at its end, saved. A
// save that fails is one line on standard error; the game goes on.
GameResult play_recorded_game(ScoreHint *score_hints);
// The same, recorded but not saved: the caller saves last_recording().
GameResult record_game(ScoreHint *score_hints);
// The file of the last recorded game: whole, or cut at MAX_REPLAY_BYTES.
const std::vector<std::uint8_t> &last_recording();
// The score it verifies to (at its cut, for a cut one); 0 for none.
int last_recording_score();
// Tests cut the recordings sooner, at `bytes`; the game never calls it.
void limit_recordings(std::size_t bytes);

// How long it lasted on its own clock, in milliseconds.
std::uint64_t last_recording_ms();

// Plays the recording at `path` in the window at its recorded pace, with
// "Replay" at the foot, until it ends or the viewer presses Escape or closes
// the window. False, with one line on standard error, when it cannot.
bool watch_replay(const std::string &path);
// The same for a recording in memory (one downloaded), `name` naming it in
// the line.
bool watch_replay_bytes(const std::vector<std::uint8_t> &bytes, const std::string &name);

// A recording played back without a window, as fast as it goes.
struct Verdict {
  const char *refused;  // why the bytes are no replay of this game; nullptr: played
  ReplayHeader recorded;
  // How the game ended; for a recording cut at the size limit, where it
  // stood when the readings ran out.
  GameResult played;
  bool ran_out;    // the game asked for more readings than the file holds
  bool left_over;  // the game ended before its readings did
  // Of the game's own clock, from its first reading to its last (for a cut
  // recording, to its cut).
  std::uint64_t length_ms;
  bool matches() const;
  // Why it is not as recorded: the refusal, what went wrong with the
  // readings, or "" when it only ended elsewhere; nullptr when it matches.
  const char *why_not() const;
};
// The whole of a verification, in one call that leaves no file, window or
// global changed (play/sandbox.h): as often as a verifier likes, in any
// process that has the library and the datafile up. With `progress`, a line
// there tells how far it has come once it has taken a second (`name` names
// the recording in it).
Verdict verify_replay(const std::uint8_t *bytes, std::size_t size, std::FILE *progress = nullptr,
                      const char *name = "");
// --verify-replay FILE, the library already up: prints one line (on
// standard error when the file is refused) and gives the exit status, 0 when
// the game plays back as recorded. `progress`: as above (standard error
// when that is a terminal).
int verify_replay_file(const char *path, std::FILE *progress = nullptr);
