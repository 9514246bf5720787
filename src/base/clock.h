#pragma once
// The shared clock, pause and sleep. Sleeping only sleeps: what a screen
// answers while it waits, each loop that waits answers itself.
#include <cstdint>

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
// Every sleep of the game goes through here, to the rest hook below (the
// library's rest by default), and does nothing else.
void rest_ms(unsigned ms);

// Where the time and the sleeps come from. The tests and the benchmark set
// both, to script time; the sandbox (play/sandbox.h) sets the rest hook to
// no sleep at all for a replay verified without a window, and puts back
// whatever it found after every game it plays. A recorded game's own clock
// is played back through the reading tap (base/readings.h), not here.
// Passing nullptr restores the real source. A new tick source is a new time
// line: the clock runs, with no paused time.
using TickSource = std::uint64_t (*)();  // milliseconds, never going backwards
using RestHook = void (*)(unsigned ms);
void set_tick_source(TickSource source);
// It gives back what it replaces, so a borrower can put it back.
RestHook set_rest_hook(RestHook hook);
