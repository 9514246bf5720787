// The rules' own sin, cos and atan2: the values the C standard fixes, within
// an ulp of the true value over every angle a game reaches, the same bits on
// every build (a hash of their outputs here, on Linux and under Wine alike),
// and chosen by the rules a game is played by.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "base/rules_math.h"
#include "storage/replay.h"

namespace {

constexpr double PI = 0x1.921fb54442d18p+1;  // the double nearest pi
constexpr double INF = HUGE_VAL;
const double NaN = std::nan("");

std::uint64_t bits(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// The same double, or both NaN.
::testing::AssertionResult same_double(double got, double want) {
  if ((std::isnan(got) && std::isnan(want)) || bits(got) == bits(want))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hexfloat << got << " where " << want << " is wanted";
}

// Inputs from a generator of the test's own, scaled by exact operations
// only, so that every build makes the same ones.
class Inputs {
public:
  double uniform(double range) {  // in (-range, range)
    state_ += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return (2.0 * (static_cast<double>(z >> 11) * 0x1p-53) - 1.0) * range;
  }

private:
  std::uint64_t state_ = 0x243f6a8885a308d3ull;
};

struct AngleSet {
  const char *name;
  std::vector<double> angles;
};

// The angles the rules meet: a turn either way, the orbit's and the sparks'
// up to a thousand radians, far beyond, and a fall's (half a radian a frame,
// unwrapped, and the trail's quarter turn ahead with the jitter's walk).
std::vector<AngleSet> angle_sets() {
  Inputs in;
  std::vector<AngleSet> sets{{"a turn either way", {}},
                             {"a thousand radians either way", {}},
                             {"a million radians either way", {}},
                             {"falls", {}}};
  for (int i = 0; i < 60000; ++i) sets[0].angles.push_back(in.uniform(2.0 * PI));
  for (int i = 0; i < 60000; ++i) sets[1].angles.push_back(in.uniform(1000.0));
  for (int i = 0; i < 20000; ++i) sets[2].angles.push_back(in.uniform(1.0e6));
  for (int game = 0; game < 60; ++game) {
    double angle = in.uniform(2.0 * PI);
    for (int frame = 0; frame < 500; ++frame) {
      angle += 0.5;
      sets[3].angles.push_back(angle);
      sets[3].angles.push_back(angle + PI / 2.0 + in.uniform(0.25));
    }
  }
  return sets;
}

struct Pair {
  double y, x;
};

// The pivot's offsets in pixels, and doubles of all sizes the game can make.
std::vector<Pair> atan2_pairs() {
  Inputs in;
  std::vector<Pair> pairs;
  for (int dy = -120; dy <= 120; ++dy)
    for (int dx = -120; dx <= 120; ++dx) pairs.push_back({double(dy), double(dx)});
  for (int i = 0; i < 60000; ++i) pairs.push_back({in.uniform(1000.0), in.uniform(1000.0)});
  for (int i = 0; i < 20000; ++i)
    pairs.push_back({std::ldexp(in.uniform(1.0), static_cast<int>(in.uniform(40.0))),
                     std::ldexp(in.uniform(1.0), static_cast<int>(in.uniform(40.0)))});
  return pairs;
}

// Of the double nearest `truth`, in units of its last place.
double ulps(double got, long double truth) {
  const double near = static_cast<double>(truth);
  const double unit = std::ldexp(1.0, std::ilogb(near == 0.0 ? 0x1p-1022 : near) - 52);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - truth) / unit);
}

// Worst error of `f` against `reference` over `xs`.
double worst_ulps(const std::vector<double> &xs, double (*f)(double),
                  long double (*reference)(long double)) {
  double worst = 0.0;
  for (const double x : xs) worst = std::max(worst, ulps(f(x), reference(x)));
  return worst;
}

// The C library's long double functions are the reference only where they
// are right to well past a double's precision, as glibc's are. Not under
// Windows: its x87 unit rounds long doubles to a double's 53 bits, and its
// trigonometry reduces large angles with too few bits of pi.
bool long_double_reference_holds() {
  volatile long double one = 1.0L, bit = 0x1p-60L;
  if (!((one + bit) - one == bit)) return false;
  // A large angle, and the doubles nearest pi/2 and 1024 pi, whose results
  // are near 0. Volatile, or the compiler works them out itself, exactly.
  volatile long double large = 1.0e6L, quarter = 0x1.921fb54442d18p+0L,
                       turns = 0x1.921fb54442d18p+11L;
  return std::fabs(std::sin(large) - -0.349993502171292952117652486781L) < 1e-19L &&
         std::fabs(std::cos(quarter) - 6.12323399573676588613032966138e-17L) < 1e-35L &&
         std::fabs(std::sin(turns) - -1.25403832232688965347949151136e-13L) < 1e-31L;
}

long double sinl_(long double x) { return std::sin(x); }
long double cosl_(long double x) { return std::cos(x); }

}  // namespace

// What the C standard fixes, and the signs and quadrants, as glibc gives them.
TEST(RulesMath, ExactValuesSignsAndQuadrants) {
  const struct {
    double x, sin, cos;
  } angles[] = {
      {0.0, 0.0, 1.0},
      {-0.0, -0.0, 1.0},
      {0x1p-30, 0x1p-30, 1.0},
      {-0x1p-30, -0x1p-30, 1.0},
      {0x1p-1074, 0x1p-1074, 1.0},
      {INF, NaN, NaN},
      {-INF, NaN, NaN},
      {NaN, NaN, NaN},
  };
  for (const auto &a : angles) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << a.x);
    EXPECT_TRUE(same_double(rules_sin(a.x), a.sin));
    EXPECT_TRUE(same_double(rules_cos(a.x), a.cos));
    double s, c;
    rules_sincos(a.x, &s, &c);
    EXPECT_TRUE(same_double(s, a.sin));
    EXPECT_TRUE(same_double(c, a.cos));
  }
  // A quarter turn at a time, each way: the signs of the quadrants, and the
  // double nearest each multiple of pi/2 close to its value.
  for (int k = -8; k <= 8; ++k) {
    SCOPED_TRACE(k);
    const double x = k * (PI / 2.0);
    const double s = rules_sin(x), c = rules_cos(x);
    const int q = ((k % 4) + 4) % 4;
    EXPECT_NEAR(s, q == 1 ? 1.0 : q == 3 ? -1.0 : 0.0, 1e-15);
    EXPECT_NEAR(c, q == 0 ? 1.0 : q == 2 ? -1.0 : 0.0, 1e-15);
  }

  const double QUARTER = 0x1.921fb54442d18p-1, HALF = 0x1.921fb54442d18p+0,
               THREE_QUARTERS = 0x1.2d97c7f3321d2p+1;
  const struct {
    double y, x, atan2;
  } pairs[] = {
      {0.0, 0.0, 0.0},
      {-0.0, 0.0, -0.0},
      {0.0, -0.0, PI},
      {-0.0, -0.0, -PI},
      {0.0, 1.0, 0.0},
      {-0.0, 1.0, -0.0},
      {0.0, -1.0, PI},
      {-0.0, -1.0, -PI},
      {1.0, 0.0, HALF},
      {1.0, -0.0, HALF},
      {-1.0, 0.0, -HALF},
      {-1.0, -0.0, -HALF},
      {1.0, INF, 0.0},
      {-1.0, INF, -0.0},
      {1.0, -INF, PI},
      {-1.0, -INF, -PI},
      {INF, 1.0, HALF},
      {-INF, -1.0, -HALF},
      {INF, INF, QUARTER},
      {-INF, INF, -QUARTER},
      {INF, -INF, THREE_QUARTERS},
      {-INF, -INF, -THREE_QUARTERS},
      {1.0, 1.0, QUARTER},
      {1.0, -1.0, THREE_QUARTERS},
      {-1.0, -1.0, -THREE_QUARTERS},
      {-1.0, 1.0, -QUARTER},
      {5.0, 5.0, QUARTER},
      {0x1p-1074, 1.0, 0x1p-1074},
      {NaN, 1.0, NaN},
      {1.0, NaN, NaN},
      {NaN, INF, NaN},
  };
  for (const auto &p : pairs) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << "atan2(" << p.y << ", " << p.x << ")");
    EXPECT_TRUE(same_double(rules_atan2(p.y, p.x), p.atan2));
  }
}

// Within an ulp of the true value wherever a game goes, measured against
// the C library's long double functions where those can be trusted (on
// Linux; skipped under Wine, whose reference is the x87 unit's).
TEST(RulesMath, WithinAnUlpOfTheTrueValue) {
  if (!long_double_reference_holds())
    GTEST_SKIP() << "this C library's long double sin is no reference past a double's precision";
  for (const AngleSet &set : angle_sets()) {
    SCOPED_TRACE(set.name);
    EXPECT_LE(worst_ulps(set.angles, rules_sin, sinl_), 0.85);
    EXPECT_LE(worst_ulps(set.angles, rules_cos, cosl_), 0.85);
  }
  // The hardest: where the result is nearly 0, the doubles nearest k pi/2,
  // and the ends of the reduced range, k pi/2 + pi/4 either side.
  std::vector<double> near_axes, at_ends;
  for (int k = -4000; k <= 4000; ++k) {
    const long double axis = k * 1.57079632679489661923132169163975144L;
    near_axes.push_back(static_cast<double>(axis));
    const double end = static_cast<double>(axis + 0.785398163397448309615660845819875721L);
    at_ends.push_back(end);
    at_ends.push_back(std::nextafter(end, INF));
    at_ends.push_back(std::nextafter(end, -INF));
  }
  EXPECT_LE(worst_ulps(near_axes, rules_sin, sinl_), 1.1);
  EXPECT_LE(worst_ulps(near_axes, rules_cos, cosl_), 1.1);
  EXPECT_LE(worst_ulps(at_ends, rules_sin, sinl_), 0.85);
  EXPECT_LE(worst_ulps(at_ends, rules_cos, cosl_), 0.85);

  double worst = 0.0;
  for (const Pair &p : atan2_pairs())
    worst = std::max(worst,
                     ulps(rules_atan2(p.y, p.x), std::atan2(static_cast<long double>(p.y), p.x)));
  EXPECT_LE(worst, 1.1);
}

// One reduction for both gives the same bits as each on its own: the rules
// call sincos where they once called sin and cos.
TEST(RulesMath, SincosIsSinAndCos) {
  for (const AngleSet &set : angle_sets()) {
    SCOPED_TRACE(set.name);
    for (const double x : set.angles) {
      double s, c;
      rules_sincos(x, &s, &c);
      ASSERT_EQ(bits(s), bits(rules_sin(x))) << std::hexfloat << x;
      ASSERT_EQ(bits(c), bits(rules_cos(x))) << std::hexfloat << x;
    }
  }
}

// The outputs over a fixed set of inputs, hashed: a compiler, a flag or a
// library that changes one bit of one result on either build fails here,
// where it would otherwise split a replay from its game. The hashes are
// the Linux build's; the Windows build must give the same under Wine.
TEST(RulesMath, TheSameBitsOnEveryBuild) {
  std::uint64_t sin_hash = FNV_START, cos_hash = FNV_START, atan2_hash = FNV_START;
  for (const AngleSet &set : angle_sets())
    for (const double x : set.angles) {
      double s, c;
      rules_sincos(x, &s, &c);
      sin_hash = fnv1a(&s, sizeof s, sin_hash);
      cos_hash = fnv1a(&c, sizeof c, cos_hash);
    }
  for (const Pair &p : atan2_pairs()) {
    const double a = rules_atan2(p.y, p.x);
    atan2_hash = fnv1a(&a, sizeof a, atan2_hash);
  }
  EXPECT_EQ(sin_hash, 0x28e86e61d261bbb7ull);
  EXPECT_EQ(cos_hash, 0xd9da03ad413764d0ull);
  EXPECT_EQ(atan2_hash, 0x74a55c487afd0a05ull);
}

// The game's maths are the rules' in play: the platform's for rules 1, the
// rules' own for rules 2, and this build's for a number it does not know.
TEST(RulesMath, TheGamesMathsAreThoseOfTheRulesInPlay) {
  const std::vector<double> angles = angle_sets()[1].angles;
  const auto platform_sincos = [](double x, double *s, double *c) {
    *s = std::sin(x);
    *c = std::cos(x);
  };
  const struct {
    int rules;
    int in_play;
    std::function<void(double, double *, double *)> sincos;
    std::function<double(double, double)> atan2;
  } cases[] = {
      {RULES_PLATFORM_MATHS, RULES_PLATFORM_MATHS, platform_sincos,
       [](double y, double x) { return std::atan2(y, x); }},
      {RULES_OWN_MATHS, RULES_OWN_MATHS, rules_sincos, rules_atan2},
      {RULES_VERSION + 1, RULES_VERSION, rules_sincos, rules_atan2},
      {0, RULES_VERSION, rules_sincos, rules_atan2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rules);
    const int before = play_by_rules(c.rules);
    EXPECT_EQ(rules_in_play(), c.in_play);
    for (std::size_t i = 0; i < angles.size(); i += 2) {
      double s, co, want_s, want_c;
      game_sincos(angles[i], &s, &co);
      c.sincos(angles[i], &want_s, &want_c);
      ASSERT_EQ(bits(s), bits(want_s)) << std::hexfloat << angles[i];
      ASSERT_EQ(bits(co), bits(want_c)) << std::hexfloat << angles[i];
      ASSERT_EQ(bits(game_atan2(angles[i], angles[i + 1])),
                bits(c.atan2(angles[i], angles[i + 1])));
    }
    play_by_rules(before);
  }
  EXPECT_EQ(rules_in_play(), RULES_VERSION);
  // The two maths differ somewhere in these angles, so that which is in play
  // is seen in a game's bits (the C library's differ in the last bit from
  // any other's for a few angles in a hundred).
  int differing = 0;
  for (const double x : angles) differing += bits(std::sin(x)) != bits(rules_sin(x));
  EXPECT_GT(differing, 0);
}

// The verifier asks the arithmetic whether it rounds to nearest: every other
// rounding mode is seen, and the mode put back is fine again.
TEST(RulesMath, AnotherRoundingModeIsSeen) {
  EXPECT_EQ(rules_arithmetic_fault(), nullptr);
  for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(std::fesetround(mode), 0);
    const char *fault = rules_arithmetic_fault();
    std::fesetround(FE_TONEAREST);
    ASSERT_NE(fault, nullptr);
    EXPECT_NE(std::strstr(fault, "round to nearest"), nullptr) << fault;
  }
  EXPECT_EQ(rules_arithmetic_fault(), nullptr);
}
