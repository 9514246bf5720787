#pragma once
// The functions the rules take their maths from, as the tools here call
// them: the rules' own (base/rules_math.h), or, to measure what the builds
// would do without them, the C library's.
#include <cmath>

#include "base/rules_math.h"

namespace crossbuild {

struct Functions {
  double (*sin)(double);
  double (*cos)(double);
  void (*sincos)(double, double *, double *);
  double (*atan2)(double, double);
};

inline const Functions RULES{rules_sin, rules_cos, rules_sincos, rules_atan2};

inline const Functions PLATFORM{[](double x) { return std::sin(x); },
                                [](double x) { return std::cos(x); },
                                [](double x, double *s, double *c) {
                                  *s = std::sin(x);
                                  *c = std::cos(x);
                                },
                                [](double y, double x) { return std::atan2(y, x); }};

}  // namespace crossbuild
