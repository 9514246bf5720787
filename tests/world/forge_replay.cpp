// A forged replay for the world table's tests: a real game whose header
// claims 4096 points more (or fewer), sealed again so that every check of
// the file passes and only playing it finds it out.
//   forge_replay IN OUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "storage/replay.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: forge_replay IN OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < REPLAY_AT_SCORE + 4) {
    std::fprintf(stderr, "forge_replay: %s is no replay\n", argv[1]);
    return 1;
  }
  bytes[REPLAY_AT_SCORE + 1] ^= 0x10;
  seal_replay(bytes.data(), bytes.size());
  std::ofstream(argv[2], std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<long>(bytes.size()));
  return 0;
}
