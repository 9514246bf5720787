#include "base/clock.h"

#include <ctime>

#include <allegro.h>

#include "base/readings.h"

namespace {

// Milliseconds on the monotonic clock: it never jumps back, and a 64-bit
// count does not wrap while anyone is playing.
std::uint64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void library_rest(unsigned ms) { rest(ms); }

TickSource tick_source = monotonic_ms;
RestHook rest_hook = library_rest;

// The clock's paused time, taken out of every reading.
std::uint64_t paused_ms = 0;       // all the pauses so far
std::uint64_t pause_began_ms = 0;  // tick of the running pause's start
int pause_depth = 0;               // pauses begun and not yet ended
bool paused = false;

}  // namespace

namespace {

std::uint64_t live_ms() { return (paused ? pause_began_ms : tick_source()) - paused_ms; }

}  // namespace

double now_seconds() {
  std::uint64_t ms = live_ms();
  if (reading_tap) ms = reading_tap->clock_ms(ms);
  return static_cast<double>(ms) / 1000.0;
}

double pace_seconds() { return static_cast<double>(live_ms()) / 1000.0; }

void pause_clock() {
  if (pause_depth++ > 0) return;
  pause_began_ms = tick_source();
  paused = true;
}

void resume_clock() {
  if (pause_depth == 0 || --pause_depth > 0) return;
  paused_ms += tick_source() - pause_began_ms;
  paused = false;
}

double wall_seconds() { return static_cast<double>(tick_source()) / 1000.0; }

void rest_ms(unsigned ms) { rest_hook(ms); }

void set_tick_source(TickSource source) {
  tick_source = source ? source : monotonic_ms;
  paused_ms = 0;
  pause_depth = 0;
  paused = false;
}
RestHook set_rest_hook(RestHook hook) {
  const RestHook replaced = rest_hook;
  rest_hook = hook ? hook : library_rest;
  return replaced;
}
