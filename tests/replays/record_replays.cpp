// Records the golden replays again, on purpose: games the demo's pilot plays
// on the scripted clock, recorded as the title menu records the player's.
//
//   ./build/tests/record_replays tests/replays
//
// Run it from the build folder's parent, with the game built; it prints what
// each game held. Only a change meant to alter the game's outcomes calls for
// it: the replay tests then pass again on the new recordings.
#include <cstdio>
#include <fstream>
#include <string>

#include "harness.h"
#include "replay_script.h"

namespace {

using replay_script::Plan;

struct Golden {
  const char *file;
  Plan plan;
};

// Between them: pickups, rocks, a time-out, a crash and pins run out, each
// costing a life, at 60 and 30 frames a second and unpaced.
const Golden goldens[] = {
    {"pilot-60fps-levels-1-12.gvr", {1, 1, 60, 12, {5, 11}}},
    {"pilot-30fps-levels-1-9.gvr", {2, 1, 30, 9, {8}}},
    {"pilot-unpaced-levels-1-4.gvr", {3, 3, 0, 4, {4}}},
};

const char *outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::none: return "none";
    case Outcome::escape: return "escape";
    case Outcome::crash: return "crash";
    case Outcome::cleared: return "cleared";
    case Outcome::time_out: return "time-out";
    case Outcome::out_of_pins: return "out of pins";
  }
  return "?";
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER (the source tree's tests/replays)\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  harness::start();
  for (const Golden &golden : goldens) {
    const replay_script::Recording rec = replay_script::record(golden.plan);
    const std::string path = folder + "/" + golden.file;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(rec.file.data()),
              static_cast<std::streamsize>(rec.file.size()));
    if (!out) {
      std::fprintf(stderr, "record_replays: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s: score %d, level %d, %ld frames, %.1f s, %zu bytes\n", path.c_str(),
                rec.result.score, rec.result.level, rec.result.frames, rec.seconds,
                rec.file.size());
    for (const autopilot::Attempt &a : rec.log.attempts)
      std::printf("  level %2d: %-11s lives %d, %d clicks, %.1f s\n", a.level,
                  outcome_name(a.outcome), a.lives, a.clicks, a.seconds);
  }
  return 0;
}
