#include "base/random.h"

namespace {

// A generator of our own with exactly 15 random bits, so that rand_range and
// the particle jitter behave the same on every C library.
unsigned long rand_state = 1;

int own_rand() { return game_rand_from(rand_state); }

RandomSource random_source = own_rand;

}  // namespace

unsigned long game_rand_state() { return rand_state; }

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

RandomSource set_random_source(RandomSource source) {
  const RandomSource replaced = random_source;
  random_source = source ? source : own_rand;
  return replaced;
}
