#pragma once
// Headless start-up and the scripted clock, rest, random numbers and input
// that let a test run whole screens and games in milliseconds.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include <allegro.h>
#include <gtest/gtest.h>

namespace harness {

// Once per process: the library without a display, a 16-bit memory bitmap
// as the screen, the built gyrovel.dat loaded as the game loads it.
void start();
// A clean slate for the next test: clock at 1000 s, no hooks, input
// released, no particles, scores 0, no queued random values, no sounds,
// default settings but unpaced frames (fps 0).
void reset();

extern std::uint64_t clock_ms;                    // the virtual time, in milliseconds
extern unsigned clock_step_ms;                    // added at every clock read
extern std::function<void()> on_clock;            // after each clock read's step
extern std::function<void(unsigned ms)> on_rest;  // after each rest moved the clock
extern std::function<void()> on_frame;  // after each frame's copy to the screen, before its wait
extern long clock_reads;
extern long rest_count;
// A runaway loop fails the test instead of hanging the run.
extern long clock_read_limit;
extern std::vector<const SAMPLE *> sounds;  // every sound played, in order

// The next values game_rand() returns; after them a fixed-seed generator.
void queue_random(std::initializer_list<int> values);
void queue_random(const std::vector<int> &values);

void set_mouse(int x, int y, int buttons);
void set_key(int scancode, bool down);
// A press and its release between two reads of the input, as the library's
// callbacks report them: key[] and mouse_b never show it down.
void tap_key(int scancode);
void tap_button(int button_down_flag);  // MOUSE_FLAG_LEFT_DOWN, ...

// Pixels that differ between two bitmaps of one size, in the box or in all
// of them.
int differing_pixels(BITMAP *a, BITMAP *b, int x, int y, int w, int h);
int differing_pixels(BITMAP *a, BITMAP *b);
// Pixels of `bmp` in the box that are exactly `colour`.
int count_colour(BITMAP *bmp, int x, int y, int w, int h, int colour);

}  // namespace harness

struct HeadlessTest : ::testing::Test {
  void SetUp() override {
    harness::start();
    harness::reset();
  }
};
