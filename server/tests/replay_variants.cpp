// Distinct replays of the same games, as many as a load test sends: each a
// copy of a recorded game with a number of its own in its header's version,
// which is only information, sealed again. Distinct bytes are distinct
// games to the server, and each plays again to its recorded score.
//
//   replay_variants OUT FIRST COUNT MOST_FRAMES REPLAYS...
//
// writes COUNT of them, numbered from FIRST, into the file OUT, each as its
// length (4 bytes, little-endian) and its bytes; the games taken in turn
// from REPLAYS, those of at most MOST_FRAMES frames of play (0: any).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "storage/replay.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t frames_of(const Bytes &b) {
  std::uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = n << 8 | b[REPLAY_AT_FRAMES + static_cast<std::size_t>(i)];
  return n;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: replay_variants OUT FIRST COUNT MOST_FRAMES REPLAYS...\n");
    return 2;
  }
  const unsigned long first = std::strtoul(argv[2], nullptr, 10);
  const unsigned long count = std::strtoul(argv[3], nullptr, 10);
  const unsigned long most_frames = std::strtoul(argv[4], nullptr, 10);
  std::vector<Bytes> games;
  for (int i = 5; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    Bytes b(std::istreambuf_iterator<char>(in), {});
    if (b.size() < REPLAY_HEADER_BYTES) continue;  // no replay: the server's tests have those
    if (most_frames && frames_of(b) > most_frames) continue;
    games.push_back(std::move(b));
  }
  if (games.empty()) {
    std::fprintf(stderr, "replay_variants: no game to take\n");
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  for (unsigned long n = first; n < first + count; ++n) {
    Bytes b = games[n % games.size()];
    char version[REPLAY_VERSION_BYTES + 1];
    std::snprintf(version, sizeof version, "load-%010u", static_cast<unsigned>(n));
    std::memset(&b[REPLAY_AT_VERSION], 0, REPLAY_VERSION_BYTES);
    std::memcpy(&b[REPLAY_AT_VERSION], version, std::strlen(version));
    seal_replay(b.data(), b.size());
    const std::uint32_t size = static_cast<std::uint32_t>(b.size());
    const unsigned char length[4] = {
        static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
        static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    out.write(reinterpret_cast<const char *>(length), 4);
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  return out ? 0 : 1;
}
