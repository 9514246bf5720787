#include "base/clock.h"

#include <ctime>

#include <allegro.h>

#include "base/readings.h"

namespace {

// Milliseconds on the monotonic clock: it never jumps back, and a 64-bit
// count does not wrap while anyone is playing.
std::uint64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void library_rest(unsigned ms) { rest(ms); }

// A generator of our own with exactly 15 random bits, so that rand_range and
// the particle jitter behave the same on every C library.
unsigned long rand_state = 1;

int own_rand() { return game_rand_from(rand_state); }

TickSource tick_source = monotonic_ms;
RestHook rest_hook = library_rest;
RandomSource random_source = own_rand;

// The clock's paused time, taken out of every reading.
std::uint64_t paused_ms = 0;       // all the pauses so far
std::uint64_t pause_began_ms = 0;  // tick of the running pause's start
int pause_depth = 0;               // pauses begun and not yet ended
bool paused = false;

WaitTask wait_task = nullptr;
bool in_wait_task = false;

}  // namespace

namespace {

std::uint64_t live_ms() { return (paused ? pause_began_ms : tick_source()) - paused_ms; }

}  // namespace

double now_seconds() {
  std::uint64_t ms = live_ms();
  if (reading_tap) ms = reading_tap->clock_ms(ms);
  return static_cast<double>(ms) / 1000.0;
}

double pace_seconds() { return static_cast<double>(live_ms()) / 1000.0; }

unsigned long game_rand_state() { return rand_state; }

void pause_clock() {
  if (pause_depth++ > 0) return;
  pause_began_ms = tick_source();
  paused = true;
}

void resume_clock() {
  if (pause_depth == 0 || --pause_depth > 0) return;
  paused_ms += tick_source() - pause_began_ms;
  paused = false;
}

double wall_seconds() { return static_cast<double>(tick_source()) / 1000.0; }

void rest_ms(unsigned ms) {
  if (wait_task && !in_wait_task) {
    in_wait_task = true;
    wait_task();
    in_wait_task = false;
  }
  rest_hook(ms);
}

void set_wait_task(WaitTask task) { wait_task = task; }

int game_rand() { return random_source(); }

void game_srand(unsigned seed) { rand_state = seed; }

int game_rand_from(unsigned long &state) {
  state = state * 1103515245ul + 12345ul;
  return static_cast<int>((state / 65536ul) % (GAME_RAND_MAX + 1ul));
}

int rand_range(int lo, int hi) {
  // Taken first, even for an empty range: every call takes one number, so
  // no caller's sequence of random numbers depends on the ranges asked for.
  const int r = game_rand();
  const int d = hi - lo;
  if (d == 0) return lo;  // a zero step would divide by zero below
  const double step = GAME_RAND_MAX / static_cast<double>(d);
  return lo + static_cast<int>(r / step);
}

void set_tick_source(TickSource source) {
  tick_source = source ? source : monotonic_ms;
  paused_ms = 0;
  pause_depth = 0;
  paused = false;
}
RestHook set_rest_hook(RestHook hook) {
  const RestHook replaced = rest_hook;
  rest_hook = hook ? hook : library_rest;
  return replaced;
}
RandomSource set_random_source(RandomSource source) {
  const RandomSource replaced = random_source;
  random_source = source ? source : own_rand;
  return replaced;
}
