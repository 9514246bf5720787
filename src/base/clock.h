#pragma once
// The shared clock, pause and random numbers. The clock, the
// sleep and the random source are the one seam that tests script.
#include <cstdint>

// Largest value of game_rand(): the jitter and rand_range are tuned to it.
constexpr int GAME_RAND_MAX = 32767;

// The game's clock: recorded and played back with the game.
double now_seconds();
// The same clock for the pace of frames, which is no part of a game: never
// recorded, never played back.
double pace_seconds();
// While the clock is paused it stands still; once it resumes it carries on
// from where it stopped, so every deadline and motion that runs on it goes
// on as if the paused time had never passed. Pauses nest: a switch to
// fullscreen during the game's own pause resumes nothing but itself.
void pause_clock();
void resume_clock();
// Time that runs on through every pause, for what the player sees whatever
// the game does (a notice's few seconds): no part of a game either.
double wall_seconds();
int game_rand();
void game_srand(unsigned seed);
// The state the player's generator goes on from: a game recorded from here
// is played back from it.
unsigned long game_rand_state();
// The game's generator stepped on a state of the caller's: for sequences kept
// apart from the player's, as the demo's.
int game_rand_from(unsigned long &state);
int rand_range(int lo, int hi);
// Every sleep of the game goes through here (the library's rest by default).
// Before each sleep it runs the waiting task, if one is set.
void rest_ms(unsigned ms);
// What must still answer the player while the game sleeps between looks
// (the window and sound keys on a paused or waiting screen). It runs on the
// main thread; a sleep within it runs no task again.
using WaitTask = void (*)();
void set_wait_task(WaitTask task);

// Seams for tests. Passing nullptr restores the real source. A new tick
// source is a new time line: the clock runs, with no paused time.
using TickSource = std::uint64_t (*)();  // milliseconds, never going backwards
using RestHook = void (*)(unsigned ms);
using RandomSource = int (*)();  // 0 .. GAME_RAND_MAX
void set_tick_source(TickSource source);
RestHook set_rest_hook(RestHook hook);
// Both give back what they replace, so a borrower can put it back.
RandomSource set_random_source(RandomSource source);
