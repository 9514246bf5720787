#pragma once
// SHA-256: a replay's identity and what is kept of a player's token.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using Sha256 = std::array<std::uint8_t, 32>;
Sha256 sha256(const std::uint8_t *data, std::size_t size);
inline Sha256 sha256(const std::string &s) {
  return sha256(reinterpret_cast<const std::uint8_t *>(s.data()), s.size());
}
// Lower-case hex, as the API shows a replay's identity.
std::string to_hex(const std::uint8_t *data, std::size_t size);
inline std::string to_hex(const Sha256 &h) { return to_hex(h.data(), h.size()); }
