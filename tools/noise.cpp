/*
 * Produces repeatable pseudo-random numbers in two independent ways: Random steps a stored state,
 * so results depend on call order, while value_noise hashes the four lattice corners around a
 * point with a seed and blends them, so points can be asked for in any order.
 */
#include "noise.h"

#include <cmath>

namespace gen {

std::uint32_t Random::next() {
  // xorshift32: small, fast and the same on every machine.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

// Keeps the upper 24 bits, so the largest result is 16777215 / 16777216, just under 1.
double Random::uniform() { return (next() >> 8) / 16777216.0; }

namespace {

double lattice(int x, int y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                    static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xffffffu) / 16777215.0;
}

double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace

double value_noise(double x, double y, std::uint32_t seed) {
  // Floor, not a plain cast, keeps fractions in 0..1 for negative coordinates: -0.25 gives cell
  // -1, fraction 0.75.
  const int ix = static_cast<int>(std::floor(x));
  const int iy = static_cast<int>(std::floor(y));
  const double fx = smooth(x - ix);
  const double fy = smooth(y - iy);
  const double top =
      lattice(ix, iy, seed) + (lattice(ix + 1, iy, seed) - lattice(ix, iy, seed)) * fx;
  const double bottom =
      lattice(ix, iy + 1, seed) + (lattice(ix + 1, iy + 1, seed) - lattice(ix, iy + 1, seed)) * fx;
  return top + (bottom - top) * fy;
}

}  // namespace gen
