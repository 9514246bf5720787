#pragma once
#include <string>

#include "play/game_state.h"

// How a game ended: its score, the level of its last attempt and how many
// frames of play it had.
struct GameResult {
  int score;
  int level;
  long frames;
  // The highest score it reached, which the high score took from it: a
  // click after the best moment costs a point the record keeps.
  int peak;
};

// Plays one game from level 1 until it ends; score and hiscore hold the result.
// With `demo`, the game plays itself as that says; with `replay`, it is a
// recording played back (storage/replay_tap.h); `unseen`, it is played without
// a window and answers no window or sound key (play/sandbox.h).
GameResult play_game(ScoreHint *score_hints, const Demo *demo = nullptr, bool replay = false,
                     bool unseen = false);

// The steps play_game is made of, each open to tests on a game of their own.
// The level's intro, with the items laid out afresh.
void start_level(Game &game);
void start_attempt(Game &game);
// One frame of play; a frame that ends the attempt sets game.outcome. A
// fresh press of P, or the window losing the focus, pauses the game at the
// end of the frame. Once shown, the frame answers the window and sound keys.
void play_frame(Game &game, ScoreHint *score_hints);
// The game stands still, the last frame showing "Paused", until P or a
// fresh click; Escape or the close button end the attempt as an escape.
void pause_play(Game &game);

// Where F1 saves the frame of play (storage/paths.h, PlayerPlaces): the
// working folder's shot.bmp unless the start-up says otherwise.
extern std::string screenshot_path;

// The game being played, for the demo's pilot and for tests that watch a
// game from outside; null between games. The game loop never reads it.
extern const Game *current_game;

// The player's record at this moment of `game` (the one in progress, or
// null between games), for a save that cannot wait for the frame to end:
// the high score takes the score on screen only after the frame's wait.
// -1 while a demo or a replay plays: its scores are not the player's, and
// the player's own record is put aside until it ends.
int players_record(const Game *game);
