#pragma once
// The title menu, left alone, shows the game playing itself: after a while
// with no mouse movement, click or key, a demo game steered by the pilot.
#include "base/input.h"

constexpr double DEMO_IDLE_SECONDS = 20.0;  // on the menu before a demo starts
constexpr double DEMO_SECONDS = 30.0;       // at most, the intro included
// The levels the demos open on, in turn: the swing alone, then rocks against
// the clock, rocks on a pin allowance, and rocks that every click drops.
constexpr int DEMO_LEVELS[] = {3, 14, 27, 30};

// The menu's count of the player's stillness.
class IdleWatch {
public:
  // True once the player's hands have been still for DEMO_IDLE_SECONDS
  // (with demos on); the first call starts the count, and a true one starts
  // it again.
  bool demo_due(double now);

private:
  bool counting_ = false;
  double still_since_ = 0.0;
  Hands hands_{};
};

// One demo of the next level in turn, until the player's input, the window's
// close button, DEMO_SECONDS or the end of its attempt's ending. Afterwards
// everything that is the player's (score, hiscore, the random numbers, the
// mouse) is as it was before. True when it ran its course, false when the
// player or the close button ended it.
bool play_demo();
