// What a frame costs, against the least any frame can cost.
//
// Every frame of the game clears or covers the 640 x 480 back buffer and
// copies it whole to the screen: that memory traffic is the floor, and the
// frames here are measured in the same run so that each can be given as a
// multiple of it. Everything above the floor is our drawing. The targets:
// the busiest play frame within 3 floors, and recording its readings (a
// player's game is recorded) adding under 2% to it; a menu frame within 2; a frame's
// floor in a window 2 times the game's size within 4.5 floors (it moves 4
// times the pixels), 3 times within 10.
// A demo frame is set against a play frame of the same level, to show what
// the pilot's steering adds.
//
// All of it runs headless, on memory bitmaps, through the game's own code:
// play_frame, run_menu and load_game_resources, with a clock the benchmark moves.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <allegro.h>
#include <benchmark/benchmark.h>

#include "app/menu.h"
#include "app/replays.h"
#include "app/startup.h"
#include "base/clock.h"
#include "base/input.h"
#include "base/random.h"
#include "base/readings.h"
#include "fx/particles.h"
#include "objects/score_hint.h"
#include "play/demo.h"
#include "play/game.h"
#include "play/levels.h"
#include "play/pilot.h"
#include "screen/canvas.h"
#include "screen/frame.h"
#include "storage/record.h"
#include "storage/replay.h"
#include "storage/replay_tap.h"
#include "storage/settings.h"

namespace {

// --- the clock and keys the benchmark holds ---------------------------------

std::uint64_t clock_ms = 1000000;  // 1000 s, like a machine that has been up a while
unsigned clock_step_ms = 0;        // added at every read: one read is one frame
long clock_reads = 0;
// Escape goes down at this read, so the menu returns after that frame.
long escape_at_read = -1;
// The particle pool is copied here at this read (-1: never).
long copy_at_read = -1;
Particle pool_copy[PARTICLE_COUNT];

std::uint64_t bench_ticks() {
  clock_ms += clock_step_ms;
  ++clock_reads;
  if (clock_reads == copy_at_read)
    std::copy(particles->pool, particles->pool + particles->size, pool_copy);
  if (clock_reads == escape_at_read) key[KEY_ESC] = 1;
  return clock_ms;
}

// Pauses pass at once but still move the clock, so waits end.
void bench_rest(unsigned ms) { clock_ms += ms; }

// With GYROVEL_BENCH_SHOTS set to a folder, each measured frame is saved
// there once, to see what was measured.
void save_shot(const char *name) {
  const char *folder = std::getenv("GYROVEL_BENCH_SHOTS");
  if (!folder) return;
  const std::string path = std::string(folder) + "/" + name + ".bmp";
  save_bitmap(path.c_str(), screen, nullptr);
}

void release_input() {
  for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
  mouse_b = 0;
}

// --- the floor ----------------------------------------------------------------

void floor_frame(benchmark::State &state) {
  for (auto _ : state) {
    clear_bitmap(back_buffer);
    blit(back_buffer, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    benchmark::ClobberMemory();
  }
  state.counters["frames"] = 1;
}

// --- the copy to a larger window ----------------------------------------------

// A window `scale` times the game's size takes the enlarged frame: the game's
// way (its own fixed-factor copy, a band of rows at a time, each band one
// blit) and, to compare, a frame of the window's size enlarged whole and
// shown with one blit, by the same copy or by the library's stretch_blit.
// Each row costs a frame's floor at that scale: the clear of the back buffer
// and the copy.
enum class Enlarge { game, whole_frame, stretch_blit };

void scaled_floor(benchmark::State &state, int scale, Enlarge how) {
  BITMAP *game_screen = screen;
  BITMAP *window = create_bitmap(scale * SCREEN_WIDTH, scale * SCREEN_HEIGHT);
  BITMAP *frame = create_bitmap(scale * SCREEN_WIDTH, scale * SCREEN_HEIGHT);
  screen = window;
  if (!start_scaled_frames(scale)) state.SkipWithError("no memory for the enlarged frame");
  for (auto _ : state) {
    clear_bitmap(back_buffer);
    if (how == Enlarge::game) {
      copy_to_screen();
    } else {
      if (how == Enlarge::whole_frame) {
        enlarge_rows(back_buffer, 0, SCREEN_HEIGHT, frame, scale);
      } else {
        stretch_blit(back_buffer, frame, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0, frame->w,
                     frame->h);
      }
      blit(frame, screen, 0, 0, 0, 0, frame->w, frame->h);
    }
    benchmark::ClobberMemory();
  }
  stop_scaled_frames();
  screen = game_screen;
  destroy_bitmap(frame);
  destroy_bitmap(window);
  state.counters["frames"] = 1;
}

// The slowest frame is timed on the thread's own clock: a busy machine's
// other work must not pass for a slow frame.
double thread_cpu_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// --- the busiest frame of play -------------------------------------------------

// Ten pickups and ten rocks on the field, a click allowance and a time limit,
// so that every text of the play screen shows at once.
constexpr LevelSpec busiest_level = {ITEM_COUNT, ITEM_COUNT, 11, 60, false, nullptr};
constexpr int HINT_START_Y = 300;  // px: the hints rise a pixel a frame from here

void fill_particles_on_orbit(const Ship &ship) {
  // A trail's worth of particles along the ship's circle, of every age, so
  // every size from the smallest to the largest circle is drawn.
  for (int i = 0; i < particles->size; ++i) {
    Particle &p = particles->pool[i];
    const double a = ship.angle - i * 0.06;
    p.launch(ship.pivot_x + static_cast<int>(std::cos(a) * ship.radius),
             ship.pivot_y + static_cast<int>(std::sin(a) * ship.radius), 0.0, 0.0);
    p.life = 1.0 - i / static_cast<double>(particles->size);
  }
}

int count_live(const Particle *pool) {
  int n = 0;
  for (int i = 0; i < PARTICLE_COUNT; ++i) n += pool[i].active ? 1 : 0;
  return n;
}

int count_live(const Item *items) {
  int n = 0;
  for (int i = 0; i < ITEM_COUNT; ++i) n += items[i].active ? 1 : 0;
  return n;
}

// With `recorded`, every reading the frames take is kept as the title
// menu's games keep them (storage/replay_tap.h).
enum class Recording { off, on, alternating };

void busiest_frames(benchmark::State &state, Recording recording) {
  release_input();
  clock_step_ms = 0;
  escape_at_read = -1;
  mouse_x = 600;
  mouse_y = 420;
  score = 1230;
  hiscore = 4560;

  Game game;
  game.level = &busiest_level;
  start_level(game);
  start_attempt(game);
  // The clock stands still from here: nothing ages, nothing moves, so every
  // frame draws the same full picture.
  game.ship.update(now_seconds());
  // The update first, so the particles are not aged by the intro's five seconds.
  particles->update(now_seconds());
  fill_particles_on_orbit(game.ship);
  ScoreHint hints[SCORE_HINT_COUNT];
  for (int i = 0; i < SCORE_HINT_COUNT; ++i)
    hints[i].start(60 + 55 * i, HINT_START_Y, 10 * (i + 1));

  play_frame(game, hints);
  if (game.outcome != Outcome::none || count_live(game.pickups) != ITEM_COUNT ||
      count_live(game.rocks) != ITEM_COUNT) {
    state.SkipWithError("the busiest frame touched an item: the layout needs another seed");
    return;
  }
  save_shot("busiest_play_frame");

  static ReplayRecorder recorder(RECORDING_RESERVE);
  recorder.start(1);
  if (recording == Recording::on) reading_tap = &recorder;
  // Alternating, each frame is timed on the thread's own clock, one without
  // recording and one with it: what recording adds is far below what other
  // work on a busy machine adds to a frame's time between two runs.
  double cpu_us[2] = {0.0, 0.0};
  long timed = 0;
  for (auto _ : state) {
    // A hint rises one pixel for each frame drawn: keep them where they were.
    for (ScoreHint &hint : hints) hint.y = HINT_START_Y;
    if (recording != Recording::alternating) {
      play_frame(game, hints);
      benchmark::ClobberMemory();
      continue;
    }
    for (int recorded = 0; recorded < 2; ++recorded) {
      reading_tap = recorded ? &recorder : nullptr;
      const double start = thread_cpu_us();
      play_frame(game, hints);
      benchmark::ClobberMemory();
      cpu_us[recorded] += thread_cpu_us() - start;
    }
    ++timed;
  }
  reading_tap = nullptr;
  if (timed > 0) {
    state.counters["plain_cpu_us"] = cpu_us[0] / timed;
    state.counters["recorded_cpu_us"] = cpu_us[1] / timed;
  }

  int hints_live = 0;
  for (const ScoreHint &hint : hints) hints_live += hint.active ? 1 : 0;
  if (count_live(particles->pool) != PARTICLE_COUNT || hints_live != SCORE_HINT_COUNT ||
      game.outcome != Outcome::none)
    state.SkipWithError("the busiest frame lost particles, hints or its attempt while measured");
  particles->clear();
  state.counters["frames"] = recording == Recording::alternating ? 2 : 1;
  state.counters["particles"] = PARTICLE_COUNT;
}

void busiest_play_frame(benchmark::State &state) { busiest_frames(state, Recording::off); }
void busiest_play_frame_recorded(benchmark::State &state) { busiest_frames(state, Recording::on); }
void recording_cost(benchmark::State &state) { busiest_frames(state, Recording::alternating); }

// --- a menu frame with the sparkle at its full length --------------------------

constexpr unsigned MENU_FRAME_MS = 5;  // a fast machine's frame: the menu is unpaced
constexpr long MENU_FRAMES_PER_RUN = 200;
constexpr long SPARKLE_WARM_UP_FRAMES = 400;  // 2 s, longer than a particle lives
constexpr int FULL_SPARKLE = 15;              // particles at the least once grown

void menu_frame(benchmark::State &state) {
  release_input();
  clock_step_ms = MENU_FRAME_MS;
  // The pointer on the play hot spot: the sparkle runs round its rim.
  mouse_x = HOT_SPOTS[0].x;
  mouse_y = HOT_SPOTS[0].y;
  particles->clear();

  // Leaving the menu clears the particles, so the pool is copied in the last
  // frame of a warm-up run, and every measured run starts from that copy.
  clock_reads = 0;
  copy_at_read = SPARKLE_WARM_UP_FRAMES;
  escape_at_read = SPARKLE_WARM_UP_FRAMES;
  run_menu();
  copy_at_read = -1;
  if (count_live(pool_copy) < FULL_SPARKLE) {
    state.SkipWithError("the sparkle did not grow to its full length");
    return;
  }
  save_shot("menu_frame");

  for (auto _ : state) {
    state.PauseTiming();
    std::copy(pool_copy, pool_copy + PARTICLE_COUNT, particles->pool);
    key[KEY_ESC] = 0;
    clock_reads = 0;
    escape_at_read = MENU_FRAMES_PER_RUN;
    state.ResumeTiming();
    run_menu();
  }
  release_input();
  escape_at_read = -1;
  state.counters["frames"] = MENU_FRAMES_PER_RUN;
  state.counters["particles"] = count_live(pool_copy);
}

// --- a demo frame against a play frame of the same level -------------------------

// Nine pickups, five rocks and a pin allowance: the pilot has the most to weigh.
constexpr int STEERED_LEVEL = 27;
constexpr unsigned PACED_FRAME_MS = 17;  // one frame at 60 Hz
constexpr unsigned LAYOUT_SEED = 3;

Pilot bench_pilot;
const Game *steered_game = nullptr;

Pointer pilot_pointer() { return bench_pilot.steer(*steered_game); }
bool never_over(double) { return false; }

// Frames of the level, attempt after attempt, on a 60 Hz clock. Steered, the
// pilot reads the field and clicks as in a demo; otherwise nobody clicks and
// the ship circles clear of every item (they are laid out off its orbit).
void level_frames(benchmark::State &state, bool steered) {
  release_input();
  escape_at_read = -1;
  mouse_x = CENTRE_X;
  mouse_y = CENTRE_Y;
  game_srand(LAYOUT_SEED);
  particles->clear();
  const Demo demo{&level_table[STEERED_LEVEL - 1], never_over};
  ScoreHint hints[SCORE_HINT_COUNT];
  Game game;
  steered_game = &game;
  bench_pilot = Pilot();
  if (steered) set_pointer_source(pilot_pointer);
  long attempts = 0;
  double slowest = 0.0;
  for (auto _ : state) {
    if (attempts == 0 || game.outcome != Outcome::none) {
      state.PauseTiming();
      game = Game();
      game.level = demo.first;
      if (steered) game.demo = &demo;
      clock_step_ms = 0;
      start_level(game);
      start_attempt(game);
      clock_step_ms = PACED_FRAME_MS;
      ++attempts;
      state.ResumeTiming();
    }
    const double start = thread_cpu_us();
    play_frame(game, hints);
    slowest = std::max(slowest, thread_cpu_us() - start);
  }
  save_shot(steered ? "demo_frame" : "level_play_frame");
  set_pointer_source(nullptr);
  steered_game = nullptr;
  clock_step_ms = 0;
  particles->clear();
  state.counters["frames"] = 1;
  state.counters["attempts"] = attempts;
  state.counters["slowest_us"] = slowest;
}

void level_play_frame(benchmark::State &state) { level_frames(state, false); }
void demo_frame(benchmark::State &state) { level_frames(state, true); }

// --- start-up, from nothing loaded to the first menu frame shown ---------------

void start_up(benchmark::State &state) {
  release_input();
  clock_step_ms = 0;
  escape_at_read = -1;
  for (auto _ : state) {
    state.PauseTiming();
    stop_particles();
    free_game_resources();
    // Held from the start, Escape makes the first menu frame the last.
    key[KEY_ESC] = 1;
    state.ResumeTiming();
    std::string error;
    if (!load_game_resources(error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    start_particles();
    run_menu();
  }
  release_input();
  state.counters["frames"] = 1;
}

// --- the table ------------------------------------------------------------------

constexpr double RECORDING_BUDGET_PERCENT = 2.0;

struct Row {
  const char *name;
  const char *label;
  double target;  // at most this many floors; 0: none
};

constexpr Row rows[] = {
    {"floor", "floor: clear + copy to the screen", 0.0},
    {"scaled_1x", "floor at 1x, the game's copy", 0.0},
    {"scaled_2x", "floor at 2x, the game's copy", 4.5},
    {"scaled_2x_whole_frame", "floor at 2x, whole frame, one blit", 4.5},
    {"scaled_2x_stretch_blit", "floor at 2x, stretch_blit, one blit", 4.5},
    {"scaled_3x", "floor at 3x, the game's copy", 10.0},
    {"scaled_3x_whole_frame", "floor at 3x, whole frame, one blit", 10.0},
    {"scaled_3x_stretch_blit", "floor at 3x, stretch_blit, one blit", 10.0},
    {"busiest_play_frame", "busiest play frame", 3.0},
    {"busiest_play_frame_recorded", "busiest play frame, recorded", 3.0},
    {"menu_frame", "menu frame, full sparkle", 2.0},
    {"level_play_frame", "play frame, level 27, nobody clicking", 0.0},
    {"demo_frame", "demo frame, level 27, pilot steering", 0.0},
    {"start_up", "start-up to the first menu frame", 0.0},
};

// Prints the library's usual lines, keeps each benchmark's cost per frame
// (the median when runs are repeated) and ends with the table against the floor.
class FloorReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const auto frames = run.counters.find("frames");
      if (frames == run.counters.end() || frames->second.value <= 0) continue;
      const std::string &name = run.run_name.function_name;
      if (median || cost_us.count(name) == 0) {
        cost_us[name] = run.GetAdjustedRealTime() / frames->second.value;
        for (const char *counter : {"plain_cpu_us", "recorded_cpu_us"}) {
          const auto it = run.counters.find(counter);
          if (it != run.counters.end()) cost_us[counter] = it->second.value;
        }
      }
    }
  }

  void print_table() const {
    const auto floor = cost_us.find("floor");
    if (floor == cost_us.end()) return;
    std::printf("\n%-36s %12s %9s  %s\n", "frame", "cost", "x floor", "target");
    for (const Row &row : rows) {
      const auto it = cost_us.find(row.name);
      if (it == cost_us.end()) continue;
      const double ratio = it->second / floor->second;
      char cost[32];
      if (it->second >= 1000.0) {
        std::snprintf(cost, sizeof cost, "%.2f ms", it->second / 1000.0);
      } else {
        std::snprintf(cost, sizeof cost, "%.1f us", it->second);
      }
      char target[32] = "";
      if (row.target > 0.0)
        std::snprintf(target, sizeof target, "<= %g: %s", row.target,
                      ratio <= row.target ? "met" : "MISSED");
      std::printf("%-36s %12s %9.2f  %s\n", row.label, cost, ratio, target);
    }
    const auto plain = cost_us.find("plain_cpu_us");
    const auto recorded = cost_us.find("recorded_cpu_us");
    if (plain != cost_us.end() && recorded != cost_us.end()) {
      const double added = 100.0 * (recorded->second / plain->second - 1.0);
      std::printf(
          "\nbusiest play frame, alternately, on the thread's clock: %.1f us, recorded %.1f us\n"
          "recording adds %+.2f%% to it (target: under %g%%): %s\n",
          plain->second, recorded->second, added, RECORDING_BUDGET_PERCENT,
          added < RECORDING_BUDGET_PERCENT ? "met" : "MISSED");
    }
  }

private:
  std::map<std::string, double> cost_us;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    std::fprintf(stderr, "gyrovel_bench: cannot start the library headless\n");
    return 1;
  }
  set_color_depth(16);
  // The high score written back at every shut-down goes nowhere.
  set_config_data("", 0);
  screen = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
  set_tick_source(bench_ticks);
  set_rest_hook(bench_rest);
  // The frames' own work is measured, not the wait for the next frame.
  settings.fps = 0;
  std::string error;
  if (!load_game_resources(error)) {
    std::fprintf(stderr, "gyrovel_bench: %s (run it from the build folder)\n", error.c_str());
    return 1;
  }
  start_particles();
  text_mode(-1);

  benchmark::RegisterBenchmark("floor", floor_frame)->Unit(benchmark::kMicrosecond);
  for (int scale = 1; scale <= 3; ++scale) {
    const std::string name = "scaled_" + std::to_string(scale) + "x";
    benchmark::RegisterBenchmark(name.c_str(), scaled_floor, scale, Enlarge::game)
        ->Unit(benchmark::kMicrosecond);
    if (scale == 1) continue;
    benchmark::RegisterBenchmark((name + "_whole_frame").c_str(), scaled_floor, scale,
                                 Enlarge::whole_frame)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "_stretch_blit").c_str(), scaled_floor, scale,
                                 Enlarge::stretch_blit)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("busiest_play_frame", busiest_play_frame)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("busiest_play_frame_recorded", busiest_play_frame_recorded)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("busiest_play_frame_recording_cost", recording_cost)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("menu_frame", menu_frame)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("level_play_frame", level_play_frame)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("demo_frame", demo_frame)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("start_up", start_up)->Unit(benchmark::kMicrosecond);
  FloorReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_table();
  stop_particles();
  free_game_resources();
  benchmark::Shutdown();
  return 0;
}
