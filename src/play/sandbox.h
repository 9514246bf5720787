#pragma once
// A game that is not the player's: the title menu's demo, a replay watched
// or verified. It plays the player's rules on readings given to it, and
// everything of the player's that a game touches is put aside while it
// plays and given back when it ends, so that the player's next game (or the
// next sandboxed one, as many as a verifier likes in one process) goes on
// as if it had never played.
#include "base/input.h"
#include "base/readings.h"
#include "play/game.h"

struct Demo;

struct SandboxedGame {
  // The demo it is, or null for a replay of the player's.
  const Demo *demo;
  // Its random numbers, on this state of the caller's (never null): the
  // player's own sequence is not drawn from. Left where the game left it,
  // so a caller can go on from it next time, as the demos do.
  unsigned long *random_state;
  // Where its readings come from (a replay's player), or null: live.
  ReadingTap *tap;
  // What steers it in place of the mouse (the demo's pilot), or null.
  PointerSource pointer;
  // A recording keeps its own pace: frames are not paced by the fps setting.
  bool own_pace;
  // Played without a window, as fast as it goes: drawn into the unseen
  // frame (screen/unseen_frame.h), never sleeping and answering no window or sound
  // key (they wait, latched, for the player's own screen). The rules read
  // no pixel and no sleep, so it is the same game. A game the player sees
  // (the demo, a replay watched) answers them at each step as the player's
  // own game does.
  bool unseen;
  // What the foot of a replay's screen says, or null for "Replay".
  const char *label;
  // Which rules it is played by (base/rules_math.h): a replay's own, which
  // may be older than this build's; 0 for this build's, as the demo plays.
  int rules;
};

// Plays `how` from level 1 to its end. Afterwards score, hiscore, the fps
// setting, the rules in play, the random source, the rest hook, the pointer source, the
// reading tap and the back buffer are what they were, and the particles are
// cleared; so is the screen, unless the player switched it with F11 while
// watching. One at a time: a sandboxed game starts none.
GameResult play_sandboxed(const SandboxedGame &how);
