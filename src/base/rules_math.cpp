#include "base/rules_math.h"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>

// sin and cos: the angle less the nearest multiple k of pi/2, taken off with
// pi/2 in three parts (Cody and Waite) and carried in two doubles, then the
// Taylor series on |r| <= pi/4, chosen by k mod 4. atan2: the smaller of
// |y| and |x| over the larger, less the nearest of 0, 1/8 .. 1, whose atan
// is kept in two doubles, then the series; the quotient's own rounding is
// taken back. Each step is + - * / on doubles, which IEEE-754 rounds the same
// everywhere; nothing here calls the C library's maths.
//
// Measured against glibc's long double functions: at most 0.80 ulp for sin
// and cos (1.06 at the doubles nearest k pi/2, whose results are near 0),
// over 3.6 million angles up to a million radians, and 1.05 ulp for atan2
// (glibc's double functions: 0.52), over 2.4 million pairs: every pixel
// offset within 600 each way, and random ones. tests/rules_math_test.cpp
// holds them to it.

static_assert(FLT_EVAL_METHOD == 0,
              "the rules need doubles evaluated as doubles (SSE2), not in the x87 unit");

namespace {

// pi/2 in three parts; the first two have 33 bits, so k times them is exact
// for |k| < 2^20.
constexpr double PIO2_1 = 0x1.921fb54400000p+0;
constexpr double PIO2_2 = 0x1.0b4611a600000p-34;
constexpr double PIO2_3 = 0x1.3198a2e037073p-69;
constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;
constexpr double PIO4 = 0x1.921fb54442d18p-1;
constexpr double PIO2_HI = 0x1.921fb54442d18p+0;
constexpr double PIO2_LO = 0x1.1a62633145c07p-54;
constexpr double PI_HI = 0x1.921fb54442d18p+1;
constexpr double PI_LO = 0x1.1a62633145c07p-53;
constexpr double BIG_K = 1048576.0;  // 2^20

// Taylor coefficients, (-1)^n / (2n+1)! from 3 to 17 and (-1)^n / (2n)! from 4 to 16:
// on |r| <= pi/4 the first term left out is below 1e-18 of the result.
constexpr double S3 = -0x1.5555555555555p-3;
constexpr double S5 = 0x1.1111111111111p-7;
constexpr double S7 = -0x1.a01a01a01a01ap-13;
constexpr double S9 = 0x1.71de3a556c734p-19;
constexpr double S11 = -0x1.ae64567f544e4p-26;
constexpr double S13 = 0x1.6124613a86d09p-33;
constexpr double S15 = -0x1.ae7f3e733b81fp-41;
constexpr double S17 = 0x1.952c77030ad4ap-49;
constexpr double C4 = 0x1.5555555555555p-5;
constexpr double C6 = -0x1.6c16c16c16c17p-10;
constexpr double C8 = 0x1.a01a01a01a01ap-16;
constexpr double C10 = -0x1.27e4fb7789f5cp-22;
constexpr double C12 = 0x1.1eed8eff8d898p-29;
constexpr double C14 = -0x1.93974a8c07c9dp-37;
constexpr double C16 = 0x1.ae7f3e733b81fp-45;

// atan(i/8), i = 0..8, each as a double and the rest.
constexpr double ATAN_HI[9] = {0.0,
                               0x1.fd5ba9aac2f6ep-4,
                               0x1.f5b75f92c80ddp-3,
                               0x1.6f61941e4def1p-2,
                               0x1.dac670561bb4fp-2,
                               0x1.1e00babdefeb4p-1,
                               0x1.4978fa3269ee1p-1,
                               0x1.700a7c5784634p-1,
                               0x1.921fb54442d18p-1};
constexpr double ATAN_LO[9] = {0.0,
                               -0x1.cd37686760c17p-59,
                               0x1.8ab6e3cf7afbdp-57,
                               -0x1.c63aae6f6e918p-56,
                               0x1.a2b7f222f65e2p-56,
                               -0x1.928df287a668fp-58,
                               0x1.2419a87f2a458p-56,
                               -0x1.8c34d25aadef6p-56,
                               0x1.1a62633145c07p-55};
// (-1)^n / (2n+1), 3 to 13: |u| <= 1/16 leaves out less than 1e-18; to 17
// for |t| < 3/32 taken whole, where a u near -t/2 would cancel half the
// result and double the rounding of u.
constexpr double A3 = -0x1.5555555555555p-2;
constexpr double A5 = 0x1.999999999999ap-3;
constexpr double A7 = -0x1.2492492492492p-3;
constexpr double A9 = 0x1.c71c71c71c71cp-4;
constexpr double A11 = -0x1.745d1745d1746p-4;
constexpr double A13 = 0x1.3b13b13b13b14p-4;
constexpr double A15 = -0x1.1111111111111p-4;
constexpr double A17 = 0x1.e1e1e1e1e1e1ep-5;

double fabs_(double x) { return x < 0.0 ? -x : x; }

// hi + lo = a - b exactly.
void two_diff(double a, double b, double &hi, double &lo) {
  hi = a - b;
  const double bb = a - hi;
  lo = (a - (hi + bb)) + (bb - b);
}

// x = k pi/2 + (hi + lo), |hi + lo| <= about pi/4; returns k mod 4.
int reduce(double x, double &hi, double &lo) {
  if (fabs_(x) <= PIO4) {
    hi = x;
    lo = 0.0;
    return 0;
  }
  double k = x * TWO_OVER_PI;
  // Round to the nearest integer by truncating toward zero from half away.
  k = static_cast<double>(static_cast<std::int64_t>(k < 0.0 ? k - 0.5 : k + 0.5));
  if (fabs_(k) >= BIG_K) {
    if (fabs_(k) >= BIG_K * BIG_K) {
      // Past 2^40 quarter turns (about 1.7e12 rad), far beyond any game:
      // taken as zero rather than convert an integer out of range.
      hi = 0.0;
      lo = 0.0;
      return 0;
    }
    // A multiple of 2^20 quarter turns first: its products with the 33-bit
    // parts are exact still; what is left, carried in two doubles, is
    // reduced as usual.
    const double k1 = static_cast<double>(static_cast<std::int64_t>(k / BIG_K)) * BIG_K;
    double h1, l1;
    two_diff(x - k1 * PIO2_1, k1 * PIO2_2, h1, l1);
    l1 -= k1 * PIO2_3;
    const int q = reduce(h1, hi, lo);
    const double t = lo + l1;
    const double s = hi + t;
    lo = t - (s - hi);
    hi = s;
    return q;
  }
  const double r = x - k * PIO2_1;  // exact: k PIO2_1 is exact and near x
  const double w = k * PIO2_2;      // exact
  hi = r - w;
  lo = ((r - hi) - w) - k * PIO2_3;
  const double s = hi + lo;
  lo = lo - (s - hi);
  hi = s;
  return static_cast<int>(static_cast<std::int64_t>(k) & 3);
}

double sin_kernel(double hi, double lo) {
  const double z = hi * hi;
  const double p =
      S3 + z * (S5 + z * (S7 + z * (S9 + z * (S11 + z * (S13 + z * (S15 + z * S17))))));
  return hi + (z * hi * p + lo * (1.0 - 0.5 * z));
}

double cos_kernel(double hi, double lo) {
  const double z = hi * hi;
  const double hz = 0.5 * z;
  const double w = 1.0 - hz;
  const double q = C4 + z * (C6 + z * (C8 + z * (C10 + z * (C12 + z * (C14 + z * C16)))));
  return w + (((1.0 - w) - hz) + (z * z * q - hi * lo));
}

bool not_finite(double x) { return !(x - x == 0.0); }

// hi + lo = a * b exactly (Dekker), for |a|, |b| well inside the range.
void two_prod(double a, double b, double &hi, double &lo) {
  constexpr double SPLIT = 134217729.0;  // 2^27 + 1
  const double ca = SPLIT * a;
  const double ah = ca - (ca - a);
  const double al = a - ah;
  const double cb = SPLIT * b;
  const double bh = cb - (cb - b);
  const double bl = b - bh;
  hi = a * b;
  lo = ((ah * bh - hi) + ah * bl + al * bh) + al * bl;
}

}  // namespace

double rules_sin(double x) {
  if (not_finite(x)) return x - x;
  if (fabs_(x) < 0x1p-27) return x;  // exactly rounded there, and keeps -0
  double hi, lo;
  switch (reduce(x, hi, lo)) {
    case 0: return sin_kernel(hi, lo);
    case 1: return cos_kernel(hi, lo);
    case 2: return -sin_kernel(hi, lo);
    default: return -cos_kernel(hi, lo);
  }
}

double rules_cos(double x) {
  if (not_finite(x)) return x - x;
  double hi, lo;
  switch (reduce(x, hi, lo)) {
    case 0: return cos_kernel(hi, lo);
    case 1: return -sin_kernel(hi, lo);
    case 2: return -cos_kernel(hi, lo);
    default: return sin_kernel(hi, lo);
  }
}

double rules_atan2(double y, double x) {
  if (y != y || x != x) return x + y;
  const double ay = fabs_(y);
  const double ax = fabs_(x);
  const bool y_neg = y < 0.0 || (y == 0.0 && 1.0 / y < 0.0);
  const bool x_neg = x < 0.0 || (x == 0.0 && 1.0 / x < 0.0);
  double hi, lo;
  if (not_finite(ax) || not_finite(ay)) {
    if (not_finite(ax) && not_finite(ay)) {
      hi = PIO4;
      lo = ATAN_LO[8];
    } else if (not_finite(ay)) {
      hi = PIO2_HI;
      lo = PIO2_LO;
    } else {
      hi = 0.0;
      lo = 0.0;
    }
  } else if (ay == 0.0 && ax == 0.0) {
    hi = 0.0;
    lo = 0.0;
  } else {
    const bool swap = ay > ax;
    const double t = swap ? ax / ay : ay / ax;  // 0 .. 1
    const int i = t < 0.09375 ? 0 : static_cast<int>(t * 8.0 + 0.5);
    const double c = i * 0.125;
    const double u = (t - c) / (1.0 + t * c);  // atan t = atan c + atan u
    const double z = u * u;
    const double p =
        i == 0 ? u * z *
                     (A3 +
                      z * (A5 + z * (A7 + z * (A9 + z * (A11 + z * (A13 + z * (A15 + z * A17)))))))
               : u * z * (A3 + z * (A5 + z * (A7 + z * (A9 + z * (A11 + z * A13)))));
    // The quotient's rounding, taken back: atan(t + e) = atan t + e / (1 + t^2),
    // where e = (n - t d) / d and n - t d is found exactly.
    const double n = swap ? ax : ay;
    const double d = swap ? ay : ax;
    double fix = 0.0;
    if (d < 0x1p900 && n > 0x1p-900) {
      double th, tl;
      two_prod(t, d, th, tl);
      fix = ((n - th) - tl) / (d * (1.0 + t * t));
    }
    hi = ATAN_HI[i];
    lo = ATAN_LO[i] + (u + (p + fix));
    // hi may be 0 (i = 0): then lo carries the whole value.
    const double s = hi + lo;
    lo = lo - (s - hi);
    hi = s;
    if (swap) {  // pi/2 - angle
      double h, l;
      two_diff(PIO2_HI, hi, h, l);
      hi = h;
      lo = l + (PIO2_LO - lo);
    }
  }
  if (x_neg) {  // pi - angle
    double h, l;
    two_diff(PI_HI, hi, h, l);
    hi = h;
    lo = l + (PI_LO - lo);
  }
  const double r = hi + lo;
  return y_neg ? -r : r;
}

void rules_sincos(double x, double *s, double *c) {
  if (not_finite(x)) {
    *s = *c = x - x;
    return;
  }
  if (fabs_(x) < 0x1p-27) {
    *s = x;
    *c = 1.0;
    return;
  }
  double hi, lo;
  const int q = reduce(x, hi, lo);
  const double sk = sin_kernel(hi, lo);
  const double ck = cos_kernel(hi, lo);
  switch (q) {
    case 0:
      *s = sk;
      *c = ck;
      break;
    case 1:
      *s = ck;
      *c = -sk;
      break;
    case 2:
      *s = -sk;
      *c = -ck;
      break;
    default:
      *s = -ck;
      *c = sk;
      break;
  }
}

namespace {

// What every game played before rules numbers computed with.
void platform_sincos(double x, double *s, double *c) {
  *s = std::sin(x);
  *c = std::cos(x);
}
double platform_atan2(double y, double x) { return std::atan2(y, x); }

struct RulesMaths {
  void (*sincos)(double, double *, double *);
  double (*atan2)(double, double);
};

// By rules number, from FIRST_RULES on.
constexpr RulesMaths RULES_MATHS[] = {
    {platform_sincos, platform_atan2},  // RULES_PLATFORM_MATHS
    {rules_sincos, rules_atan2},        // RULES_OWN_MATHS
};
static_assert(sizeof RULES_MATHS / sizeof RULES_MATHS[0] == RULES_VERSION - FIRST_RULES + 1,
              "every rules number has its maths");

int rules_played = RULES_VERSION;
const RulesMaths *maths = &RULES_MATHS[RULES_VERSION - FIRST_RULES];

}  // namespace

int play_by_rules(int rules) {
  const int replaced = rules_played;
  rules_played = rules_known(rules) ? rules : RULES_VERSION;
  maths = &RULES_MATHS[rules_played - FIRST_RULES];
  return replaced;
}

int rules_in_play() { return rules_played; }

void game_sincos(double x, double *s, double *c) { maths->sincos(x, s, c); }

double game_atan2(double y, double x) { return maths->atan2(y, x); }

const char *rules_arithmetic_fault() {
  if (std::fegetround() != FE_TONEAREST) return "the floating point unit does not round to nearest";
  // Three quarters of a unit in the last place, added on either side of 1:
  // only rounding to nearest goes away from 1 both times. Volatile, so that
  // the compiler leaves the sums to the machine.
  volatile double one = 1.0, q = 0x1.8p-53, small = 0x1p-1020;
  if (!(one + q == 1.0 + 0x1p-52 && -one - q == -1.0 - 0x1p-52))
    return "the floating point unit does not round to nearest";
  // A subnormal result: 0 where results flush to zero; taken back up, 0
  // where subnormal operands are read as zero.
  volatile double sub = small * 0x1p-10;
  if (!(sub * 0x1p10 == small))
    return "the floating point unit flushes the smallest numbers to zero";
  return nullptr;
}
