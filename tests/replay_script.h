#pragma once
// Games recorded as the title menu records the player's, flown by the demo's
// pilot on the scripted clock: for the replay tests and for the tool that
// records the golden replays again.
#include <cstdint>
#include <string>
#include <vector>

#include <allegro.h>

#include "app/replays.h"
#include "autopilot.h"
#include "harness.h"
#include "play/levels.h"
#include "storage/replay_files.h"
#include "storage/settings.h"
#include "temp_folder.h"

namespace replay_script {

// One game to record: the random numbers' seed, the virtual milliseconds of
// each clock read, the frame rate it is paced at (0: unpaced), the last
// level it plays before the pilot presses Escape (LEVEL_COUNT: to the end)
// and the levels whose first attempt the pilot throws away.
struct Plan {
  unsigned seed;
  unsigned frame_ms;
  int fps;
  int last_level;
  std::vector<int> give_up;
};

// A short game: the first four levels, the first attempt at level 4 (against
// the clock) thrown away.
inline const Plan SHORT_GAME{5, 17, 0, 4, {4}};

// A folder of the test's own for the replays; the game's saving goes
// nowhere again afterwards.
struct ReplayFolder {
  ~ReplayFolder() { start_replays(""); }
  std::vector<std::string> files() const { return temp.names(); }

  script::TempFolder temp{"gyrovel-replays"};
  const std::string path = temp.path().string();
};

struct Recording {
  std::vector<std::uint8_t> file;
  GameResult result;
  autopilot::GameLog log;
  double seconds;  // of virtual time, from the game's start to its end
};

inline Recording record(const Plan &plan) {
  Recording out{};
  const int last_level = plan.last_level;
  const auto escape_after = [last_level](const Game &game, const autopilot::Flight &) {
    if (level_number(game.level) > last_level) harness::set_key(KEY_ESC, true);
  };
  std::uint64_t start_ms = 0;
  out.log = autopilot::play_whole_game(plan.seed, plan.frame_ms, escape_after, plan.give_up,
                                       [&](ScoreHint *hints) {
                                         settings.fps = plan.fps;
                                         start_ms = harness::clock_ms;
                                         out.result = play_recorded_game(hints);
                                         out.seconds = (harness::clock_ms - start_ms) / 1000.0;
                                         settings.fps = 0;
                                       });
  out.file = last_recording();
  return out;
}

}  // namespace replay_script
