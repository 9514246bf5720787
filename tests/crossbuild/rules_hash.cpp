// The maths the rules call, over millions of inputs: a hash of every
// function's outputs, for the builds to compare bit for bit.
//
//   rules_hash                 prints "NAME HASH COUNT" for each function
//   rules_hash --dump FOLDER   the same, and writes each function's outputs there
//   rules_hash --compare A B   how two dumps differ, band by band of the
//                              inputs: outputs apart, most units in the last place
//   rules_hash --platform ...  the C library's functions in place of the rules'
//                              own: what the builds would compute without them
//
// The inputs are made by integer arithmetic and exact scalings, so they are
// the same doubles on every build: angles within ±2π, ±1000 and ±1e6, the
// angles a long fall reaches (half a radian a step, the trail's quarter turn
// and a jitter on top), the doubles at and beside multiples of π/2, the
// edges (zeros, infinities, NaN, the largest and the smallest), and for
// atan2 the whole pixel grid of ±600 and a million pairs within ±1000.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "fnv.h"
#include "rules_functions.h"

namespace {

class Lcg {
public:
  explicit Lcg(std::uint64_t seed) : state_(seed) {}
  // In [0, 1), on 53 bits: exact.
  double unit() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(static_cast<std::int64_t>(state_ >> 11)) * 0x1p-53;
  }
  double within(double bound) { return (unit() * 2.0 - 1.0) * bound; }

private:
  std::uint64_t state_;
};

// A run of inputs made one way, named for the comparison's report.
struct Band {
  const char *name;
  std::size_t end;  // one past its last input
};

std::vector<double> angles(std::vector<Band> &bands) {
  std::vector<double> out;
  out.reserve(3'700'000);
  Lcg lcg(20270103);
  const double two_pi = 6.283185307179586;
  for (int i = 0; i < 1'000'000; ++i) out.push_back(lcg.within(two_pi));
  bands.push_back({"within 2pi", out.size()});
  for (int i = 0; i < 2'000'000; ++i) out.push_back(lcg.within(1000.0));
  bands.push_back({"within 1000", out.size()});
  for (int i = 0; i < 200'000; ++i) out.push_back(lcg.within(1e6));
  bands.push_back({"within 1e6", out.size()});
  // Falls as the ship takes them: from anywhere on a turn, half a radian a
  // step for hundreds of steps, the trail a quarter turn on with a jitter.
  for (int fall = 0; fall < 1000; ++fall) {
    double a = lcg.within(two_pi);
    for (int step = 0; step < 200; ++step) {
      a += 0.5;
      out.push_back(a);
      out.push_back(a + 1.5707963267948966 + lcg.within(0.3));
    }
  }
  bands.push_back({"falls", out.size()});
  // At and beside the multiples of pi/2, where reductions lose bits.
  for (int k = -50'000; k <= 50'000; k += 1) {
    const double m = k * 1.5707963267948966;
    out.push_back(m);
    out.push_back(std::nextafter(m, 1e300));
    out.push_back(std::nextafter(m, -1e300));
  }
  bands.push_back({"at k pi/2", out.size()});
  const double inf = std::numeric_limits<double>::infinity();
  for (double e : {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::denorm_min(), 0x1p-1022, 1e-300, 1e12, 1e15, 1e22,
                   0.7853981633974483, -0.7853981633974483})
    out.push_back(e);
  bands.push_back({"edges", out.size()});
  return out;
}

struct Pair {
  double y;
  double x;
};

std::vector<Pair> pairs(std::vector<Band> &bands) {
  std::vector<Pair> out;
  out.reserve(2'500'000);
  for (int y = -600; y <= 600; ++y)
    for (int x = -600; x <= 600; ++x)
      out.push_back({static_cast<double>(y), static_cast<double>(x)});
  bands.push_back({"pixel grid", out.size()});
  Lcg lcg(7031);
  for (int i = 0; i < 1'000'000; ++i) out.push_back({lcg.within(1000.0), lcg.within(1000.0)});
  bands.push_back({"within 1000", out.size()});
  const double inf = std::numeric_limits<double>::infinity();
  const double edges[] = {
      0.0, -0.0, 1.0, -1.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1e-300, 1e300};
  for (double y : edges)
    for (double x : edges) out.push_back({y, x});
  bands.push_back({"edges", out.size()});
  return out;
}

struct Output {
  const char *name;
  std::vector<double> values;
  std::vector<Band> bands;
};

std::vector<Output> compute(const crossbuild::Functions &f) {
  std::vector<Band> angle_bands, pair_bands;
  const std::vector<double> a = angles(angle_bands);
  const std::vector<Pair> p = pairs(pair_bands);
  std::vector<Output> out{{"sin", {}, angle_bands},
                          {"cos", {}, angle_bands},
                          {"sincos.sin", {}, angle_bands},
                          {"sincos.cos", {}, angle_bands},
                          {"atan2", {}, pair_bands}};
  for (Output &o : out) o.values.reserve(a.size());
  for (double x : a) {
    out[0].values.push_back(f.sin(x));
    out[1].values.push_back(f.cos(x));
    double s, c;
    f.sincos(x, &s, &c);
    out[2].values.push_back(s);
    out[3].values.push_back(c);
  }
  for (const Pair &q : p) out[4].values.push_back(f.atan2(q.y, q.x));
  return out;
}

std::uint64_t bits_of(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Doubles in order as integers: the distance between two is in units in the last place.
std::int64_t ordered(double d) {
  const std::int64_t b = static_cast<std::int64_t>(bits_of(d));
  return b < 0 ? std::numeric_limits<std::int64_t>::min() - b : b;
}

bool read_dump(const std::string &path, std::vector<double> &values) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  values.resize(static_cast<std::size_t>(size) / sizeof(double));
  in.seekg(0);
  return static_cast<bool>(
      in.read(reinterpret_cast<char *>(values.data()), static_cast<std::streamsize>(size)));
}

int compare(const std::string &a, const std::string &b) {
  int status = 0;
  for (const Output &o : compute(crossbuild::RULES)) {
    std::vector<double> va, vb;
    if (!read_dump(a + "/" + o.name + ".bin", va) || !read_dump(b + "/" + o.name + ".bin", vb) ||
        va.size() != o.values.size() || vb.size() != o.values.size()) {
      std::fprintf(stderr, "rules_hash: no dumps of %s of this build's inputs\n", o.name);
      return 2;
    }
    std::size_t from = 0;
    for (const Band &band : o.bands) {
      long differ = 0;
      std::uint64_t most = 0;
      for (std::size_t i = from; i < band.end; ++i) {
        if (bits_of(va[i]) == bits_of(vb[i])) continue;
        ++differ;
        if (std::isnan(va[i]) || std::isnan(vb[i])) continue;
        const std::int64_t d = ordered(va[i]) - ordered(vb[i]);
        const std::uint64_t u =
            d < 0 ? -static_cast<std::uint64_t>(d) : static_cast<std::uint64_t>(d);
        if (u > most) most = u;
      }
      const std::size_t n = band.end - from;
      std::printf("%s, %s: %ld of %zu outputs differ (%.3f%%), at most %" PRIu64 " ulp\n", o.name,
                  band.name, differ, n, 100.0 * differ / n, most);
      if (differ) status = 1;
      from = band.end;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  const crossbuild::Functions *functions = &crossbuild::RULES;
  if (argc > 1 && std::strcmp(argv[1], "--platform") == 0) {
    functions = &crossbuild::PLATFORM;
    --argc;
    ++argv;
  }
  if (argc == 4 && std::strcmp(argv[1], "--compare") == 0) return compare(argv[2], argv[3]);
  const char *dump = nullptr;
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) {
    dump = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--platform] [--dump FOLDER | --compare FOLDER FOLDER]\n",
                 argv[0]);
    return 2;
  }
  for (const Output &o : compute(*functions)) {
    crossbuild::Fnv fnv;
    for (double v : o.values) fnv.add(v);
    std::printf("%s %016" PRIx64 " %zu\n", o.name, fnv.value(), o.values.size());
    if (dump) {
      const std::string path = std::string(dump) + "/" + o.name + ".bin";
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char *>(o.values.data()),
                static_cast<std::streamsize>(o.values.size() * sizeof(double)));
      if (!out) {
        std::fprintf(stderr, "rules_hash: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
