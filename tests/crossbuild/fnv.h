#pragma once
// FNV-1a over 64 bits: the fingerprint both builds print and the tests
// compare, byte for byte the same on any machine.
#include <cstdint>
#include <cstring>

namespace crossbuild {

class Fnv {
public:
  void add_u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      hash_ ^= (v >> (8 * i)) & 0xff;
      hash_ *= 0x100000001b3ull;
    }
  }
  void add(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    add_u64(bits);
  }
  void add(long long v) { add_u64(static_cast<std::uint64_t>(v)); }
  std::uint64_t value() const { return hash_; }

private:
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace crossbuild
