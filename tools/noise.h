// Deterministic randomness for the generator, which Cairo does not offer:
// every build draws the same stars, stone and nebula and plays the same crash.
#pragma once

#include <cstdint>

namespace gen {

class Random {
public:
  explicit Random(std::uint32_t seed) : state_(seed ? seed : 1u) {}
  std::uint32_t next();
  double uniform();  // 0 <= v < 1
  double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

private:
  std::uint32_t state_;
};

// Smooth value noise in 0..1 with one unit per lattice cell.
double value_noise(double x, double y, std::uint32_t seed);

}  // namespace gen
