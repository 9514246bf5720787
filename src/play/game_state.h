#pragma once
// What one game is made of, apart from the loop that plays it (game.h): the
// demo's hooks and the endings work on it without needing the loop, and
// answer the window and sound keys as the loop does.
#include "base/geometry.h"
#include "base/input.h"
#include "objects/item.h"
#include "objects/ship.h"
#include "screen/display.h"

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
  // Played without a window (a replay verified): no step of it answers the
  // window and sound keys, which wait for the player's own screen.
  bool unseen;
  long frames;  // of play so far
  int peak;     // the highest score at a frame's end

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

// The window and sound keys are answered (screen/display.h) once at each
// step of a game the player sees: each frame of play and of an ending, each
// step of the pause, of an intro and of the wait after an ending. A game
// played without a window answers none.
inline void answer_controls_of(const Game &game) {
  if (!game.unseen) answer_controls();
}
// The same, for a wait to call at its steps (base/input.h).
inline WaitStep controls_step_of(const Game &game) {
  if (game.unseen) return nullptr;
  return answer_controls;
}
