// Records the cross-build corpus: games played on the scripted clock and
// recorded as the title menu records the player's, by the demo's pilot, by
// the pilot with careless clicks of its own between its aimed ones, and by
// the soak's careless player alone; paced at 30, 50 and 60 frames a second
// and unpaced at many clock steps; some played through every level, some
// throwing levels away to fall.
//
//   record_corpus FOLDER SIDE SEED COUNT
//
// writes COUNT games named SIDE-NN-....gvr into FOLDER, their plans drawn
// from SEED (tests/crossbuild/README.md says which were recorded how). Run
// from the build folder, as the tests run.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <allegro.h>

#include "app/replays.h"
#include "autopilot.h"
#include "base/input.h"
#include "base/random.h"
#include "harness.h"
#include "objects/score_hint.h"
#include "play/game.h"
#include "play/levels.h"
#include "soak/random_player.h"
#include "storage/settings.h"

namespace {

enum class Player { pilot, pilot_and_clicks, careless };

struct Plan {
  Player player;
  unsigned seed;
  unsigned frame_ms;
  int fps;  // 0: unpaced
  int last_level;
  std::vector<int> give_up;
};

// No game of the corpus runs on past this: a careless player may circle for
// ever on a level with no time limit.
constexpr long MOST_FRAMES = 250'000;

class Lcg {
public:
  explicit Lcg(unsigned seed) : state_(seed) {}
  int roll(int n) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>((state_ >> 33) % static_cast<unsigned long long>(n));
  }

private:
  unsigned long long state_;
};

// The pilot's pointer, now and then traded for a click anywhere.
PointerSource pilots_pointer = nullptr;
Lcg clicks(1);
int held_reads = 0;
Pointer careless_press{};

Pointer pilot_and_clicks() {
  const Pointer pilot = pilots_pointer();
  if (held_reads > 0) {
    --held_reads;
    return careless_press;
  }
  // About one read in 250: a click every few seconds at 60 frames a second.
  if (pilot.buttons == 0 && clicks.roll(250) == 0) {
    careless_press = Pointer{clicks.roll(SCREEN_WIDTH), clicks.roll(SCREEN_HEIGHT), 1};
    held_reads = 1 + clicks.roll(4);
    return careless_press;
  }
  return pilot;
}

void record_with_pilot(const Plan &plan) {
  const int last_level = plan.last_level;
  const auto escape_after = [last_level](const Game &game, const autopilot::Flight &) {
    if (level_number(game.level) > last_level || game.frames > MOST_FRAMES)
      harness::set_key(KEY_ESC, true);
  };
  const bool careless = plan.player == Player::pilot_and_clicks;
  autopilot::play_whole_game(plan.seed, plan.frame_ms, escape_after, plan.give_up,
                             [&](ScoreHint *hints) {
                               if (careless) {
                                 clicks = Lcg(plan.seed * 7 + 1);
                                 held_reads = 0;
                                 pilots_pointer = set_pointer_source(pilot_and_clicks);
                               }
                               settings.fps = plan.fps;
                               record_game(hints);
                               settings.fps = 0;
                               if (careless) set_pointer_source(pilots_pointer);
                             });
}

void record_careless(const Plan &plan) {
  harness::reset();
  harness::clock_step_ms = plan.frame_ms;
  game_srand(plan.seed);
  set_random_source(nullptr);
  soak::RandomPlayer player(plan.seed, /*screenshots=*/false);
  harness::on_clock = [&player] {
    player.step();
    const Game *game = current_game;
    if (game && game->frames > MOST_FRAMES) player.wind_down();
  };
  ScoreHint hints[SCORE_HINT_COUNT];
  settings.fps = plan.fps;
  record_game(hints);
  settings.fps = 0;
  harness::on_clock = nullptr;
  harness::set_key(KEY_ESC, false);
  harness::set_mouse(0, 0, 0);
}

// The COUNT plans of a SEED: the players in turn, the paces and the clock
// steps drawn, one game in five played through every level.
std::vector<Plan> plans(unsigned seed, int count) {
  static const int paces[] = {0, 0, 60, 30, 50};
  static const unsigned unpaced_steps[] = {1, 2, 3, 3, 5, 7};
  static const unsigned paced_steps[] = {1, 1, 2, 2, 3, 4};
  Lcg lcg(seed);
  std::vector<Plan> out;
  for (int i = 0; i < count; ++i) {
    Plan plan{};
    plan.player = static_cast<Player>(i % 3);
    plan.seed = seed + static_cast<unsigned>(i);
    plan.fps = paces[lcg.roll(5)];
    plan.frame_ms = plan.fps ? paced_steps[lcg.roll(6)] : unpaced_steps[lcg.roll(6)];
    plan.last_level = i % 5 == 0 ? LEVEL_COUNT : 2 + lcg.roll(14);
    // A level thrown away is lost by a crash or a time-out; the first ones
    // have no time limit, and a pilot waiting there would wait for ever.
    for (int level = 4; level <= plan.last_level; ++level)
      if (lcg.roll(8) == 0) plan.give_up.push_back(level);
    out.push_back(plan);
  }
  return out;
}

const char *player_name(Player p) {
  switch (p) {
    case Player::pilot: return "pilot";
    case Player::pilot_and_clicks: return "pilot-clicks";
    case Player::careless: return "careless";
  }
  return "?";
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s FOLDER SIDE SEED COUNT\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const std::string side = argv[2];
  const unsigned seed = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
  const int count = std::atoi(argv[4]);
  harness::start();
  int n = 0;
  for (const Plan &plan : plans(seed, count)) {
    if (plan.player == Player::careless) {
      record_careless(plan);
    } else {
      record_with_pilot(plan);
    }
    char name[128];
    std::snprintf(name, sizeof name, "%s-%02d-%s-%s%d-%ums.gvr", side.c_str(), n++,
                  player_name(plan.player), plan.fps ? "fps" : "unpaced", plan.fps, plan.frame_ms);
    const std::vector<std::uint8_t> &file = last_recording();
    const std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(file.data()),
              static_cast<std::streamsize>(file.size()));
    if (!out) {
      std::fprintf(stderr, "record_corpus: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s: %zu bytes\n", name, file.size());
    std::fflush(stdout);
  }
  return 0;
}
// The library names the program's own start on Windows.
END_OF_MAIN()
