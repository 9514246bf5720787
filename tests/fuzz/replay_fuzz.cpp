// Any bytes as a replay file: the reader refuses them or the game plays them
// back, never crashing and never hanging. Each input is tried twice: as the
// whole file, and as the readings of a file sealed with this game's own
// header, so that the fuzzer reaches the playing back and not only the
// checksum.
//
// It needs the game's gyrovel.dat: from the working folder, or from the
// build folder two up from its own (tests/fuzz/ of a build folder). The
// golden replays (tests/replays/) make good seeds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "app/replays.h"
#include "app/startup.h"
#include "assets/resources.h"
#include "base/rules_math.h"
#include "base/version.h"
#include "storage/paths.h"
#include "storage/replay.h"
#include "storage/settings.h"

namespace {

bool started = false;

void start_once() {
  if (started) return;
  started = true;
  if (access(DATAFILE_NAME, R_OK) != 0 && chdir((executable_folder() + "../..").c_str()) != 0)
    std::perror("replay_fuzz: the build folder");
  if (!start_headless()) {
    std::fprintf(stderr, "replay_fuzz: run it from the build folder, beside gyrovel.dat\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  start_once();
  verify_replay(data, size);

  if (size > MAX_REPLAY_BYTES - REPLAY_HEADER_BYTES) return 0;
  std::vector<std::uint8_t> file(REPLAY_HEADER_BYTES + size);
  if (size > 0) std::memcpy(file.data() + REPLAY_HEADER_BYTES, data, size);
  ReplayHeader header{};
  std::strncpy(header.version, GAME_VERSION, REPLAY_VERSION_BYTES);
  header.datafile_hash = datafile_hash;
  // The seed and the recorded results from the readings' first bytes.
  for (std::size_t i = 0; i < 4 && i < size; ++i) header.seed |= std::uint32_t{data[i]} << (8 * i);
  // Cut or whole: a cut one ends where its readings do. By either maths.
  header.cut = size > 4 && (data[4] & 1) != 0;
  header.rules = size > 4 && (data[4] & 2) != 0 ? RULES_PLATFORM_MATHS : RULES_VERSION;
  write_replay_header(file.data(), header, size);
  verify_replay(file.data(), file.size());
  return 0;
}
