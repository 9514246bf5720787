// Nothing is allocated after start-up: thousands of frames of title menus,
// games, endings, pauses and credits, played by a random player on the
// scripted clock, without one call to the heap.
//
// malloc and its kin are replaced in this executable, so every allocation of
// the process comes through here, the library's and the C++ runtime's
// included; they hand on to the C library's own allocator. This binary is
// kept apart from the other tests (and from the sanitizer build, which has
// its own allocator).
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/menu.h"
#include "app/menu_loop.h"
#include "app/startup.h"
#include "assets/resources.h"
#include "base/sound.h"
#include "game_script.h"
#include "harness.h"
#include "objects/score_hint.h"
#include "play/game.h"
#include "screen/frame.h"
#include "soak/random_player.h"

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void *__libc_valloc(std::size_t size);
void *__libc_pvalloc(std::size_t size);
void __libc_free(void *block);
}

namespace {

std::atomic<long> allocations{0};
std::atomic<long> releases{0};

void count() { allocations.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

extern "C" {
void *malloc(std::size_t size) {
  count();
  return __libc_malloc(size);
}
void *calloc(std::size_t n, std::size_t size) {
  count();
  return __libc_calloc(n, size);
}
void *realloc(void *block, std::size_t size) {
  count();
  return __libc_realloc(block, size);
}
void *memalign(std::size_t alignment, std::size_t size) {
  count();
  return __libc_memalign(alignment, size);
}
void *aligned_alloc(std::size_t alignment, std::size_t size) {
  count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void **out, std::size_t alignment, std::size_t size) {
  count();
  void *block = __libc_memalign(alignment, size);
  if (!block) return ENOMEM;
  *out = block;
  return 0;
}
void *valloc(std::size_t size) {
  count();
  return __libc_valloc(size);
}
void *pvalloc(std::size_t size) {
  count();
  return __libc_pvalloc(size);
}
void free(void *block) {
  if (block) releases.fetch_add(1, std::memory_order_relaxed);
  __libc_free(block);
}
}

namespace {

constexpr unsigned FRAME_MS = 20;  // virtual time per clock read
constexpr long READS = 60000;      // 20 virtual minutes

void ignore_sound(const SAMPLE *) {}

class Allocation : public HeadlessTest {
protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The harness keeps every sound in a growing list: not while counting.
    sound_observer = ignore_sound;
    harness::clock_step_ms = FRAME_MS;
  }

  // The title menu as main runs it, again after every quit, for `reads`
  // clock reads; then the player leaves the game and the menu. Gives the
  // allocations made meanwhile.
  long play(soak::RandomPlayer &player, long reads) {
    player.carry_on();
    harness::on_clock = [&player, reads] {
      player.step();
      if (player.reads >= reads) player.wind_down();
    };
    const long before = allocations;
    do menu_loop(hints_);
    while (player.reads < reads);
    return allocations - before;
  }

  ScoreHint hints_[SCORE_HINT_COUNT];
};

// The counter itself: a test that counted nothing would pass anything.
TEST_F(Allocation, CountsTheLibrarysAndTheRuntimesAllocations) {
  const long before = allocations;
  BITMAP *bmp = create_bitmap(8, 8);
  destroy_bitmap(bmp);
  delete new int(7);
  EXPECT_GE(allocations - before, 2);
}

TEST_F(Allocation, ThousandsOfFramesOfMenusGamesEndingsAndPausesAllocateNothing) {
  soak::RandomPlayer player(7, /*screenshots=*/false);
  const long during = play(player, READS);

  EXPECT_EQ(during, 0) << "heap allocations after start-up";
  // What the count covered.
  EXPECT_GE(player.games, 5);
  EXPECT_GE(player.highest_level, 2);
  EXPECT_GE(player.credits + player.quits, 2);
  std::printf(
      "allocations after start-up: %ld over %ld clock reads, %ld games (highest level "
      "%d), %ld clicks, %ld escapes, %ld credits, %ld quits\n",
      during, player.reads, player.games, player.highest_level, player.clicks, player.escapes,
      player.credits, player.quits);
}

// The enlarged copy to a larger window is made ready at start-up, once: a
// thousand menu frames, each copied three times the game's size, take nothing.
TEST_F(Allocation, FramesInALargerWindowAllocateNothing) {
  constexpr int SCALE = 3;
  constexpr long FRAMES = 1000;
  BITMAP *game_screen = screen;
  BITMAP *window = create_bitmap(SCALE * SCREEN_WIDTH, SCALE * SCREEN_HEIGHT);
  screen = window;
  ASSERT_TRUE(start_scaled_frames(SCALE));
  harness::on_clock = [] {
    if (harness::clock_reads >= FRAMES) key[KEY_ESC] = 1;
  };
  const long before = allocations;
  run_menu();
  const long during = allocations - before;
  stop_scaled_frames();
  screen = game_screen;
  destroy_bitmap(window);

  EXPECT_EQ(during, 0) << "heap allocations after start-up";
  EXPECT_EQ(harness::clock_reads, FRAMES);
}

// The title menu left alone: two demos, each a game steered by the pilot,
// and the table of best games after each.
TEST_F(Allocation, DemosAllocateNothing) {
  long demos = 0, menu_reads = 0;
  bool in_demo = false;
  harness::on_clock = [&] {
    if (current_game && !in_demo) ++demos;
    in_demo = current_game != nullptr;
    if (demos == 2 && !in_demo) ++menu_reads;
    // Pressed and let go in turn: the first press ends the table, and the
    // menu after it counts only a press made once Escape was let go.
    harness::set_key(KEY_ESC, menu_reads > 1 && menu_reads % 2 == 0);
  };
  const long before = allocations;
  const int choice = run_menu();
  const long during = allocations - before;
  harness::on_clock = nullptr;
  EXPECT_EQ(during, 0) << "heap allocations during demos";
  EXPECT_EQ(demos, 2);
  EXPECT_EQ(choice, MENU_QUIT);
}

// A screenshot writes a file, and the library opens it with a buffer from the
// heap: F1 held in play is the one allocation the game makes, and every block
// taken must be given back. (The first screenshot of a run also builds the
// library's table of file types, once: that one comes before the count.)
TEST_F(Allocation, ScreenshotsGiveBackEverythingTheyTake) {
  script::ScratchFolder folder;
  ASSERT_TRUE(folder.ready());
  soak::RandomPlayer player(11, /*screenshots=*/true);
  long reads = 0;
  while (player.screenshot_reads == 0) play(player, reads += 1000);

  const long screenshots_before = player.screenshot_reads;
  const long releases_before = releases;
  const std::size_t heap_before = mallinfo2().uordblks;
  const long taken = play(player, reads + READS / 4);
  EXPECT_GT(player.screenshot_reads, screenshots_before);
  EXPECT_GT(taken, 0) << "no screenshot was written";
  EXPECT_EQ(releases - releases_before, taken) << "blocks taken and not given back";
  EXPECT_EQ(mallinfo2().uordblks, heap_before) << "bytes still in use after the screenshots";
}

}  // namespace
