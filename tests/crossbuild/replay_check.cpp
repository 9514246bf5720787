// Every replay of a folder verified, and played again with a fingerprint of
// the game's state taken at every reading of its clock: each frame of play,
// each step of an ending, an intro or a wait.
//
//   replay_check [--steps FOLDER] REPLAYS...
//
// REPLAYS are .gvr files or folders of them. One line per replay, in the
// order of the names: the verdict, where the game ended, how many steps it
// took and the hash of all of their fingerprints. With --steps, each
// replay's fingerprints, step by step (8 bytes each, little-endian), go to
// FOLDER/NAME.steps, for finding the first step where two builds part.
// Run from the build folder: the library and the datafile come up as the
// tests bring them up. The status is 0 when every replay verified.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>

#include "app/replays.h"
#include "assets/resources.h"
#include "fnv.h"
#include "fx/particles.h"
#include "harness.h"
#include "play/game.h"
#include "play/sandbox.h"
#include "storage/record.h"
#include "storage/replay_tap.h"

namespace {

// Where the game stands, as the rules left it: the ship, the score, the
// lives, the attempt and every particle. The clock's reading is part of it.
std::uint64_t fingerprint(std::uint64_t ms) {
  crossbuild::Fnv fnv;
  fnv.add_u64(ms);
  fnv.add(static_cast<long long>(score));
  if (const Game *game = current_game) {
    const Ship &ship = game->ship;
    for (long long v :
         {static_cast<long long>(ship.x), static_cast<long long>(ship.y),
          static_cast<long long>(ship.pivot_x), static_cast<long long>(ship.pivot_y),
          static_cast<long long>(game->lives), static_cast<long long>(game->frames),
          static_cast<long long>(game->pickups_left), static_cast<long long>(game->clicks_left),
          static_cast<long long>(game->outcome)})
      fnv.add(v);
    for (double v : {ship.angle, ship.radius, ship.spin, ship.next_trail, ship.last_time})
      fnv.add(v);
  }
  fnv.add(static_cast<long long>(particles->cursor));
  fnv.add(particles->last_update);
  for (int i = 0; i < particles->size; ++i) {
    const Particle &p = particles->pool[i];
    fnv.add(static_cast<long long>(p.active));
    if (!p.active) continue;
    for (double v : {p.life, p.x, p.y, p.vx, p.vy}) fnv.add(v);
  }
  return fnv.value();
}

// Hands every reading on to the replay's player and takes the state's
// fingerprint at each reading of the clock, before the game acts on it.
class StateWatch final : public ReadingTap {
public:
  explicit StateWatch(ReplayPlayer &player) : player_(player) {}
  std::uint64_t clock_ms(std::uint64_t live) override {
    const std::uint64_t ms = player_.clock_ms(live);
    const std::uint64_t print = fingerprint(ms);
    steps.push_back(print);
    all.add_u64(print);
    return ms;
  }
  Input input(const Input &live) override { return player_.input(live); }
  bool signal(Signal which, bool live) override { return player_.signal(which, live); }

  std::vector<std::uint64_t> steps;
  crossbuild::Fnv all;

private:
  ReplayPlayer &player_;
};

bool load(const std::string &path, std::vector<std::uint8_t> &bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

bool ends_with(const std::string &s, const char *end) {
  const std::size_t n = std::strlen(end);
  return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

void add_replays(const std::string &path, std::vector<std::string> &out) {
  DIR *dir = opendir(path.c_str());
  if (!dir) {
    out.push_back(path);
    return;
  }
  while (const dirent *e = readdir(dir)) {
    const std::string name = e->d_name;
    if (ends_with(name, ".gvr")) out.push_back(path + "/" + name);
  }
  closedir(dir);
}

std::string base_name(const std::string &path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char **argv) {
  std::string steps_folder;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc) {
      steps_folder = argv[++i];
    } else {
      add_replays(argv[i], paths);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "usage: %s [--steps FOLDER] REPLAYS...\n", argv[0]);
    return 2;
  }
  std::sort(paths.begin(), paths.end(),
            [](const std::string &a, const std::string &b) { return base_name(a) < base_name(b); });
  harness::start();
  int failed = 0;
  for (const std::string &path : paths) {
    const std::string name = base_name(path);
    std::vector<std::uint8_t> bytes;
    if (!load(path, bytes)) {
      std::printf("%s: cannot read\n", name.c_str());
      ++failed;
      continue;
    }
    const Verdict verdict = verify_replay(bytes.data(), bytes.size());
    if (verdict.refused) {
      std::printf("%s: refused: %s\n", name.c_str(), verdict.refused);
      ++failed;
      continue;
    }
    // Read as the verification read it, which took it.
    ReplayHeader header{};
    const std::uint8_t *tape_bytes = nullptr;
    std::size_t tape_size = 0;
    read_replay(bytes.data(), bytes.size(), datafile_hash, header, tape_bytes, tape_size);
    unsigned long random_state = header.seed;
    ReplayPlayer player(tape_bytes, tape_size, nullptr);
    StateWatch watch(player);
    watch.steps.reserve(1u << 20);
    SandboxedGame how{};
    how.random_state = &random_state;
    how.tap = &watch;
    how.own_pace = true;
    how.unseen = true;
    how.rules = header.rules;
    play_sandboxed(how);
    const bool ok = verdict.matches();
    if (!ok) ++failed;
    std::printf(
        "%s: %s, rules %d, score %d, level %d, %ld frames, %zu steps, state %016" PRIx64 "\n",
        name.c_str(), ok ? "as recorded" : "NOT as recorded", header.rules, verdict.played.score,
        verdict.played.level, verdict.played.frames, watch.steps.size(), watch.all.value());
    if (!steps_folder.empty()) {
      std::ofstream out(steps_folder + "/" + name + ".steps", std::ios::binary);
      for (std::uint64_t s : watch.steps)
        for (int b = 0; b < 8; ++b) out.put(static_cast<char>((s >> (8 * b)) & 0xff));
    }
  }
  return failed ? 1 : 0;
}
// The library names the program's own start on Windows.
END_OF_MAIN()
