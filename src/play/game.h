#pragma once
#include "base/geometry.h"
#include "objects/item.h"
#include "objects/ship.h"

class ScoreHint;
struct Demo;
struct LevelSpec;

constexpr int ITEM_COUNT = 10;  // pickups, and rocks, per game
constexpr int START_LIVES = 3;
// The ship starts at the top of a circle around the centre, heading right.
constexpr int SHIP_START_X = CENTRE_X;  // px
constexpr int SHIP_START_Y = 100;       // px

enum class Outcome {
  none = 0,
  escape = 1,
  crash = 2,
  cleared = 3,
  time_out = 4,
  out_of_pins = 5,  // a fresh click with the level's allowance used up
};

// The state of one game. It lives on play_game's stack: nothing is
// allocated during play.
struct Game {
  Game();

  Ship ship;
  Item pickups[ITEM_COUNT];
  Item rocks[ITEM_COUNT];
  int lives;
  const LevelSpec *level;
  const Demo *demo;  // null: the player's game
  // A recorded game of the player's played back: every rule as the player's,
  // but shown as "Replay", and its scores and screenshots are nobody's.
  bool replay;

  // The running attempt.
  int pickups_left;
  int rocks_placed;
  int clicks_left;
  bool button_held;
  bool pause_key_held;  // P was down at the previous frame's reading
  Outcome outcome;
  double deadline;
  int chain_value;
};

// How a game ended: its score, the level of its last attempt and how many
// frames of play it had.
struct GameResult {
  int score;
  int level;
  long frames;
};

// Plays one game from level 1 until it ends; score and hiscore hold the result.
// With `demo`, the game plays itself as that says; with `replay`, it is a
// recording played back (base/replay.h).
GameResult play_game(ScoreHint *score_hints, const Demo *demo = nullptr, bool replay = false);

// The steps play_game is made of, each open to tests on a game of their own.
// The level's intro, with the items laid out afresh.
void start_level(Game &game);
void start_attempt(Game &game);
// One frame of play; a frame that ends the attempt sets game.outcome. A
// fresh press of P, or the window losing the focus, pauses the game at the
// end of the frame.
void play_frame(Game &game, ScoreHint *score_hints);
// The game stands still, the last frame showing "Paused", until P or a
// fresh click; Escape or the close button end the attempt as an escape.
void pause_play(Game &game);

// The game being played, for the demo's pilot and for tests that watch a
// game from outside; null between games. The game loop never reads it.
extern const Game *current_game;
