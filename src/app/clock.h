#pragma once
// The shared clock, pause, random numbers and score line. The clock, the
// sleep and the random source are the one seam that tests script.
#include <cstdint>

struct BITMAP;

// Largest value of game_rand(): the jitter and rand_range are tuned to it.
constexpr int GAME_RAND_MAX = 32767;

double now_seconds();
int game_rand();
void game_srand(unsigned seed);
int rand_range(int lo, int hi);
bool wait_or_skip(double until);
void draw_score_line(BITMAP *dest);
// Formatted text in the game's font, drawn as textprintf and
// textprintf_centre draw it, but without the heap: the library's own
// formatter allocates on every call, and nothing may be allocated in play.
void print_text(BITMAP *dest, int x, int y, int colour, const char *format, ...);
void print_text_centre(BITMAP *dest, int x, int y, int colour, const char *format, ...);
// Every sleep of the game goes through here (the library's rest by default).
void rest_ms(unsigned ms);

// Seams for tests. Passing nullptr restores the real source.
using TickSource = std::uint64_t (*)();   // milliseconds, never going backwards
using RestHook = void (*)(unsigned ms);
using RandomSource = int (*)();           // 0 .. GAME_RAND_MAX
void set_tick_source(TickSource source);
void set_rest_hook(RestHook hook);
void set_random_source(RandomSource source);
