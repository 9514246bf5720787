#pragma once
// The game's random numbers: one generator of its own, the same on every C
// library, whose source a replay or a test can swap for its own.

// Largest value of game_rand(): the jitter and rand_range are tuned to it.
constexpr int GAME_RAND_MAX = 32767;

int game_rand();
void game_srand(unsigned seed);
// The state the player's generator goes on from: a game recorded from here
// is played back from it.
unsigned long game_rand_state();
// The game's generator stepped on a state of the caller's: for sequences kept
// apart from the player's, as the demo's.
int game_rand_from(unsigned long &state);
int rand_range(int lo, int hi);

// Passing nullptr restores the game's own generator. It gives back what it
// replaces, so a borrower can put it back.
using RandomSource = int (*)();  // 0 .. GAME_RAND_MAX
RandomSource set_random_source(RandomSource source);
