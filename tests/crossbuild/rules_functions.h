#pragma once
// The functions the rules take their maths from, as the tools here call them.
#include <cmath>

namespace crossbuild {

inline double rule_sin(double x) { return std::sin(x); }
inline double rule_cos(double x) { return std::cos(x); }
inline void rule_sincos(double x, double *s, double *c) {
  *s = std::sin(x);
  *c = std::cos(x);
}
inline double rule_atan2(double y, double x) { return std::atan2(y, x); }

}  // namespace crossbuild
