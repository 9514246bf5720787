#include "harness.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "app/startup.h"
#include "assets/resources.h"
#include "base/clock.h"
#include "base/input.h"
#include "base/random.h"
#include "base/sound.h"
#include "fx/particles.h"
#include "screen/canvas.h"
#include "screen/frame.h"
#include "storage/record.h"
#include "storage/settings.h"

namespace harness {

std::uint64_t clock_ms = 0;
unsigned clock_step_ms = 0;
std::function<void()> on_clock;
std::function<void(unsigned)> on_rest;
std::function<void()> on_frame;
long clock_reads = 0;
long rest_count = 0;
long clock_read_limit = 0;
std::vector<const SAMPLE *> sounds;

namespace {

constexpr std::uint64_t START_MS = 1000000;  // 1000 s: far from 0, like a real uptime
constexpr long DEFAULT_READ_LIMIT = 20000000;

std::deque<int> random_queue;
unsigned long fallback_state = 12345;

std::uint64_t scripted_ticks() {
  ++clock_reads;
  // A limit of zero or less switches the check off. The first read past the limit aborts the
  // process, because a loop still waiting on the clock would not return to the test.
  if (clock_read_limit > 0 && clock_reads > clock_read_limit) {
    std::fprintf(stderr, "harness: more than %ld clock reads: a scripted loop never ended\n",
                 clock_read_limit);
    std::abort();
  }
  // The step comes before the hook and the result is taken after it, so the hook sees the new time
  // and may still change it. With a step of 30, the first read after reset() gives 1000030.
  clock_ms += clock_step_ms;
  if (on_clock) on_clock();
  return clock_ms;
}

void scripted_rest(unsigned ms) {
  ++rest_count;
  clock_ms += ms;
  if (on_rest) on_rest(ms);
}

int scripted_random() {
  if (!random_queue.empty()) {
    const int value = random_queue.front();
    random_queue.pop_front();
    return value;
  }
  return game_rand_from(fallback_state);
}

void record_sound(const SAMPLE *sample) { sounds.push_back(sample); }

void observe_frame() {
  if (on_frame) on_frame();
}

}  // namespace

void start() {
  static bool started = false;
  if (started) return;
  started = true;
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    std::fprintf(stderr, "harness: cannot start the library headless\n");
    std::abort();
  }
  set_color_depth(16);
  // Settings live in memory: the high score written back at every unloading
  // must not land in an allegro.cfg beside the test binary.
  set_config_data("", 0);
  screen = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
  reset();
  std::string error;
  if (!load_game_resources(error)) {
    std::fprintf(stderr, "harness: %s\n", error.c_str());
    std::abort();
  }
  start_particles();
  text_mode(-1);
}

void reset() {
  set_tick_source(scripted_ticks);
  set_rest_hook(scripted_rest);
  set_random_source(scripted_random);
  sound_observer = record_sound;
  clock_ms = START_MS;
  clock_step_ms = 0;
  on_clock = nullptr;
  on_rest = nullptr;
  clock_reads = 0;
  rest_count = 0;
  clock_read_limit = DEFAULT_READ_LIMIT;
  sounds.clear();
  random_queue.clear();
  fallback_state = 12345;
  set_pointer_source(nullptr);
  set_mouse(0, 0, 0);
  for (int k = 0; k < KEY_MAX; ++k) {
    key[k] = 0;
    on_key_event(k | 0x80);
  }
  forget_presses();
  read_hands();
  take_controls();
  set_sound_level(MAX_VOLUME, false);
  close_requested = false;
  focus_lost = false;
  // Unpaced: a test that counts rests or clock reads sees only its screen's
  // own; the tests of the pacing ask for a rate.
  settings = Settings{};
  settings.fps = 0;
  on_frame = nullptr;
  frame_observer = observe_frame;
  if (particles) {
    particles->clear();
    particles->last_update = START_MS / 1000.0;
  }
  score = 0;
  hiscore = 0;
  clear_bitmap(screen);
  if (back_buffer) clear_bitmap(back_buffer);
}

void queue_random(std::initializer_list<int> values) {
  random_queue.insert(random_queue.end(), values.begin(), values.end());
}

void queue_random(const std::vector<int> &values) {
  random_queue.insert(random_queue.end(), values.begin(), values.end());
}

void set_mouse(int x, int y, int buttons) {
  mouse_x = x;
  mouse_y = y;
  mouse_b = buttons;
}

void set_key(int scancode, bool down) { key[scancode] = down ? 1 : 0; }

void tap_key(int scancode) {
  on_key_event(scancode);
  on_key_event(scancode | 0x80);
}

// Each button's up flag is twice its down flag.
void tap_button(int button_down_flag) {
  on_mouse_event(button_down_flag);
  on_mouse_event(button_down_flag << 1);
}

// getpixel() gives -1 outside a bitmap, so a point outside both counts as equal and a point
// outside just one as different.
int differing_pixels(BITMAP *a, BITMAP *b, int x, int y, int w, int h) {
  int n = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (getpixel(a, i, j) != getpixel(b, i, j)) ++n;
  return n;
}

int differing_pixels(BITMAP *a, BITMAP *b) { return differing_pixels(a, b, 0, 0, a->w, a->h); }

int count_colour(BITMAP *bmp, int x, int y, int w, int h, int colour) {
  int n = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (getpixel(bmp, i, j) == colour) ++n;
  return n;
}

}  // namespace harness
