// Long runs of the whole game, headless on the scripted clock, through the
// same menu loop main runs: games, endings, pauses, credits, screenshots and
// quits, driven by a careless random player. An hour of it must end cleanly,
// keep the game's state sane at every step, and leave the heap no larger than
// it was after the first minutes. One full game from loading to unloading is
// short enough to run under valgrind as well.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "app/menu_loop.h"
#include "app/startup.h"
#include "assets/resources.h"
#include "base/sound.h"
#include "fx/particles.h"
#include "game_script.h"
#include "harness.h"
#include "objects/score_hint.h"
#include "play/game.h"
#include "play/levels.h"
#include "random_player.h"
#include "storage/record.h"

namespace {

constexpr unsigned FRAME_MS = 20;  // virtual time per clock read
constexpr std::uint64_t MINUTE_MS = 60 * 1000;
constexpr std::uint64_t WARM_UP_MS = 5 * MINUTE_MS;
constexpr std::uint64_t SOAK_MS = 60 * MINUTE_MS;
constexpr long RESIDENT_SLACK_KIB = 1024;  // page-level noise, not a leak
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator holds freed blocks back and keeps its own books:
// the heap then says nothing about the game.
constexpr bool HEAP_IS_THE_GAMES = false;
#else
constexpr bool HEAP_IS_THE_GAMES = true;
#endif

long sounds_played = 0;
void count_sound(const SAMPLE *) { ++sounds_played; }

std::string working_folder() {
  char path[4096];
  return getcwd(path, sizeof path) ? path : "";
}

// Unloads and loads the resources as a run of the game does at its two ends,
// from the folder that holds gyrovel.dat.
bool reload_resources(const std::string &home, std::string &error) {
  const std::string here = working_folder();
  stop_particles();
  free_game_resources();
  const bool loaded = chdir(home.c_str()) == 0 && load_game_resources(error);
  if (loaded) start_particles();
  return chdir(here.c_str()) == 0 && loaded;
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

// Read without stdio, whose buffer would itself show up on the heap.
long resident_kib() {
  char text[128] = "";
  const int fd = open("/proc/self/statm", O_RDONLY);
  if (fd < 0) return 0;
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  long pages = 0;
  long resident = 0;
  if (n <= 0 || std::sscanf(text, "%ld %ld", &pages, &resident) != 2) return 0;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The game's state as any screen may show it; the first broken rule is kept.
struct Watch {
  std::string broken;

  void check() {
    if (!broken.empty()) return;
    if (score < 0 || hiscore < 0) return fail("a negative score or high score");
    if (particles->cursor < 0 || particles->cursor >= particles->size)
      return fail("the particle cursor left the pool");
    const Game *game = current_game;
    if (!game) {
      // Between games the high score has caught up with the last game.
      if (hiscore < score) fail("the high score below the score on the menu");
      return;
    }
    const long row = game->level - level_table;
    if (row < 0 || row >= LEVEL_COUNT) return fail("a level outside the level table");
    if (game->lives < 0 || game->lives > START_LIVES) return fail("lives out of range");
    if (game->pickups_left < 0 || game->pickups_left > ITEM_COUNT)
      return fail("pickups left out of range");
    if (game->rocks_placed < 0 || game->rocks_placed > ITEM_COUNT)
      return fail("rocks placed out of range");
  }

  void fail(const char *what) {
    broken = std::string(what) + " at virtual time " + std::to_string(harness::clock_ms) + " ms";
  }
};

class Soak : public HeadlessTest {
protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    home_ = working_folder();
    folder_.emplace();
    ASSERT_TRUE(folder_->ready());
    sound_observer = count_sound;
    harness::clock_step_ms = FRAME_MS;
    harness::on_clock = [this] {
      player_.step();
      if (harness::clock_ms >= until_) player_.wind_down();
      watch_.check();
    };
  }

  // The title menu as main runs it, again after every quit, until the player
  // has been told to stop at `until` and has quit.
  void play_until(std::uint64_t until) {
    until_ = until;
    player_.carry_on();
    do menu_loop(hints_);
    while (harness::clock_ms < until_);
  }

  // Loading reads gyrovel.dat from where the tests started; F1 writes
  // shot.bmp to the working folder, a private one while the soak runs.
  std::string home_;
  std::optional<script::ScratchFolder> folder_;
  soak::RandomPlayer player_{20261215, true};
  ScoreHint hints_[SCORE_HINT_COUNT];
  Watch watch_;
  std::uint64_t until_ = 0;
};

TEST_F(Soak, AnHourOfRandomPlayEndsCleanlyAndHoldsNoMoreMemory) {
  const std::uint64_t start = harness::clock_ms;
  play_until(start + WARM_UP_MS);
  // The library builds its file-type tables at the first screenshot, once.
  while (player_.screenshot_reads == 0) play_until(harness::clock_ms + MINUTE_MS);
  const std::size_t heap_after_warm_up = heap_in_use();
  const long resident_after_warm_up = resident_kib();

  play_until(start + WARM_UP_MS + SOAK_MS);

  EXPECT_EQ(watch_.broken, "");
  if (HEAP_IS_THE_GAMES) {
    EXPECT_EQ(heap_in_use(), heap_after_warm_up) << "heap bytes in use changed over the hour";
    EXPECT_LE(resident_kib() - resident_after_warm_up, RESIDENT_SLACK_KIB);
  }
  // The hour went through every screen and every kind of input.
  EXPECT_GE(player_.games, 10);
  EXPECT_GE(player_.highest_level, 10);
  EXPECT_GE(player_.escapes, 3);
  for (Outcome ending :
       {Outcome::escape, Outcome::crash, Outcome::cleared, Outcome::time_out, Outcome::out_of_pins})
    EXPECT_GE(player_.endings[static_cast<int>(ending)], 1)
        << "no attempt ended as outcome " << static_cast<int>(ending);
  EXPECT_GE(player_.credits, 1);
  EXPECT_GE(player_.quits, 1);
  EXPECT_GE(player_.screenshot_reads, 10);
  EXPECT_TRUE(script::ScratchFolder::has("shot.bmp"));
  std::printf(
      "soak: %.0f virtual minutes, %ld clock reads, %ld games (highest level %d), "
      "%ld clicks, %ld escapes, %ld credits, %ld quits, %ld reads with F1 held, "
      "%ld sounds; attempts ended by escape %ld, crash %ld, clear %ld, time-out %ld, "
      "out of pins %ld; heap in use %zu bytes, resident %ld KiB\n",
      (harness::clock_ms - start) / 60000.0, player_.reads, player_.games, player_.highest_level,
      player_.clicks, player_.escapes, player_.credits, player_.quits, player_.screenshot_reads,
      sounds_played, player_.endings[1], player_.endings[2], player_.endings[3], player_.endings[4],
      player_.endings[5], heap_in_use(), resident_kib());
}

// Short enough for valgrind: the resources unloaded and loaded again as at
// start-up, one whole game from the menu to its end, the menu quit, and the
// resources freed as at shut-down (then loaded once more for any later test).
TEST_F(Soak, OneFullGameFromLoadingToUnloading) {
  std::string error;
  ASSERT_TRUE(reload_resources(home_, error)) << error;
  harness::reset();
  sound_observer = count_sound;
  harness::clock_step_ms = FRAME_MS;
  harness::on_clock = [this] {
    player_.step();
    if (player_.games >= 1 && !current_game) player_.wind_down();
    watch_.check();
  };
  until_ = ~std::uint64_t{0};
  // A Quit picked before any game ends the menu too: the program would start again.
  do menu_loop(hints_);
  while (player_.games == 0);
  EXPECT_EQ(player_.games, 1);
  EXPECT_EQ(watch_.broken, "");
  std::printf(
      "one game: %ld clock reads, highest level %d, %ld clicks; attempts ended by "
      "escape %ld, crash %ld, clear %ld, time-out %ld, out of pins %ld\n",
      player_.reads, player_.highest_level, player_.clicks, player_.endings[1], player_.endings[2],
      player_.endings[3], player_.endings[4], player_.endings[5]);
  ASSERT_TRUE(reload_resources(home_, error)) << error;
}

}  // namespace
