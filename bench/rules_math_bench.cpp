// What a call of the rules' own sin, cos, sincos and atan2 costs against the
// C library's, over the angles a game meets: a turn either way, and up to a
// thousand radians, where falls and the sparks' walk take them.
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/rules_math.h"

namespace {

constexpr std::size_t INPUTS = 4096;  // a power of two, in the cache
constexpr double TURN = 6.283185307179586;

std::vector<double> inputs(double range) {
  std::vector<double> xs(INPUTS);
  std::uint64_t state = 0x243f6a8885a308d3ull;
  for (double &x : xs) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    x = (2.0 * (static_cast<double>(state >> 11) * 0x1p-53) - 1.0) * range;
  }
  return xs;
}

template <typename F>
void one_angle(benchmark::State &state, double range, F f) {
  const std::vector<double> xs = inputs(range);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(xs[i]));
    i = (i + 1) & (INPUTS - 1);
  }
}

template <typename F>
void both(benchmark::State &state, double range, F f) {
  const std::vector<double> xs = inputs(range);
  std::size_t i = 0;
  for (auto _ : state) {
    double s, c;
    f(xs[i], &s, &c);
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(c);
    i = (i + 1) & (INPUTS - 1);
  }
}

template <typename F>
void pairs(benchmark::State &state, F f) {
  const std::vector<double> ys = inputs(600.0), xs = inputs(700.0);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(ys[i], xs[(i + 1) & (INPUTS - 1)]));
    i = (i + 1) & (INPUTS - 1);
  }
}

double library_sin(double x) { return std::sin(x); }
double library_cos(double x) { return std::cos(x); }
// The pair the rules took before, which GCC makes one sincos call of.
void library_sincos(double x, double *s, double *c) {
  *s = std::sin(x);
  *c = std::cos(x);
}
double library_atan2(double y, double x) { return std::atan2(y, x); }

void rules_sin_turn(benchmark::State &s) { one_angle(s, TURN, rules_sin); }
void library_sin_turn(benchmark::State &s) { one_angle(s, TURN, library_sin); }
void rules_cos_turn(benchmark::State &s) { one_angle(s, TURN, rules_cos); }
void library_cos_turn(benchmark::State &s) { one_angle(s, TURN, library_cos); }
void rules_sincos_turn(benchmark::State &s) { both(s, TURN, rules_sincos); }
void library_sincos_turn(benchmark::State &s) { both(s, TURN, library_sincos); }
void rules_sincos_1000(benchmark::State &s) { both(s, 1000.0, rules_sincos); }
void library_sincos_1000(benchmark::State &s) { both(s, 1000.0, library_sincos); }
void rules_atan2_pixels(benchmark::State &s) { pairs(s, rules_atan2); }
void library_atan2_pixels(benchmark::State &s) { pairs(s, library_atan2); }
// What the rules pay for choosing their maths by the game being played.
void game_sincos_1000(benchmark::State &s) { both(s, 1000.0, game_sincos); }

}  // namespace

BENCHMARK(rules_sin_turn);
BENCHMARK(library_sin_turn);
BENCHMARK(rules_cos_turn);
BENCHMARK(library_cos_turn);
BENCHMARK(rules_sincos_turn);
BENCHMARK(library_sincos_turn);
BENCHMARK(rules_sincos_1000);
BENCHMARK(library_sincos_1000);
BENCHMARK(game_sincos_1000);
BENCHMARK(rules_atan2_pixels);
BENCHMARK(library_atan2_pixels);
