#include "app/attract.h"

#include "base/clock.h"
#include "base/random.h"
#include "play/demo.h"
#include "play/game.h"
#include "play/levels.h"
#include "play/pilot.h"
#include "play/sandbox.h"
#include "storage/settings.h"

namespace {

constexpr int DEMO_LEVEL_COUNT = sizeof DEMO_LEVELS / sizeof DEMO_LEVELS[0];

int next_level = 0;

// The demo's random numbers come from a sequence of its own, seeded at the
// first demo, so the player's sequence goes on as if no demo had played.
bool seeded = false;
unsigned long demo_random_state = 0;

// The running demo: its pilot, the player's hands when it began, and its end.
Pilot pilot;
Hands hands_at_start{};
bool player_back = false;
double ends_at = 0.0;

Pointer steer() { return current_game ? pilot.steer(*current_game) : pilot.pointer(); }

bool moved_or_pressed(const Hands &now, const Hands &before) {
  return now.pressing || now.x != before.x || now.y != before.y || now.wheel != before.wheel;
}

bool over(double now) {
  if (!player_back) player_back = moved_or_pressed(read_hands(), hands_at_start);
  return player_back || close_requested || now >= ends_at;
}

}  // namespace

bool IdleWatch::demo_due(double now) {
  const Hands hands = read_hands();
  if (!counting_ || moved_or_pressed(hands, hands_)) {
    counting_ = true;
    still_since_ = now;
  }
  hands_ = hands;
  if (!settings.demo || now - still_since_ < DEMO_IDLE_SECONDS) return false;
  counting_ = false;
  return true;
}

bool play_demo() {
  const double start = now_seconds();
  if (!seeded) {
    demo_random_state = static_cast<unsigned long>(start * 1000.0);
    seeded = true;
  }
  pilot = Pilot();
  hands_at_start = read_hands();
  player_back = false;
  ends_at = start + DEMO_SECONDS;

  const Demo demo{&level_table[DEMO_LEVELS[next_level] - 1], over};
  next_level = (next_level + 1) % DEMO_LEVEL_COUNT;
  SandboxedGame how{};
  how.demo = &demo;
  how.random_state = &demo_random_state;
  how.pointer = steer;
  play_sandboxed(how);

  // The press that ended the demo chooses nothing on the menu.
  forget_presses();
  return !player_back && !close_requested;
}
