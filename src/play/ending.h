#pragma once
// The ending of an attempt: the banner, the ship's ending motion, the pause
// and what the outcome costs or earns.
#include "play/game_state.h"

// True when the game goes on.
bool end_attempt(Game &game, Outcome outcome);
