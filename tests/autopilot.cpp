#include "autopilot.h"

#include <algorithm>
#include <cstdio>

#include <allegro.h>

#include "base/random.h"
#include "harness.h"
#include "objects/score_hint.h"

namespace autopilot {
namespace {

// No pickup for this long, and the pilot's own giving up did not end the
// attempt either: the test leaves the game.
constexpr double STALL_SECONDS = 300.0;
// A game has at most this many attempts: every level cleared once, and the
// losses that use up the spare lives and the last one. Any more, and the
// game no longer ends as it should; the test leaves it rather than play on.
constexpr size_t MOST_ATTEMPTS = LEVEL_COUNT + START_LIVES + 1;

// The game reads the pointer through a plain function.
Flight *flying = nullptr;
Pointer read_flight() { return flying->read(); }

}  // namespace

bool GameLog::cleared_all() const {
  return !attempts.empty() && attempts.back().level == LEVEL_COUNT &&
         attempts.back().outcome == Outcome::cleared;
}

Flight::Flight(GameLog &log, ReadObserver observe, std::vector<int> give_up)
    : log_(log), observe_(std::move(observe)), give_up_(std::move(give_up)) {}

void Flight::on_clock() {
  const double now = harness::clock_ms / 1000.0;
  const double frame_time = previous_read_;
  previous_read_ = now;
  const bool pressed_before = pressed_;
  pressed_ = false;
  const Game *game = current_game;
  if (!game) {
    frame_ran_ = pressed_in_frame_ = false;
    return;
  }
  // Every frame of play updates the ship at its own clock read; so does an
  // ending's spin-down, but by then the outcome is known.
  const bool fresh = game->ship.last_time == frame_time;
  frame_ran_ = fresh && (game->outcome == Outcome::none || !ending_logged_);
  pressed_in_frame_ = frame_ran_ && pressed_before;
  if (observe_) observe_(*game, *this);
  watch(*game, frame_time);
  if (fresh && game->outcome == Outcome::none &&
      (now - last_progress_ > STALL_SECONDS || log_.attempts.size() > MOST_ATTEMPTS)) {
    log_.stalled = true;
    harness::set_key(KEY_ESC, true);
  }
  pilot_.losing = throwing_away(*game);
}

void Flight::on_rest(unsigned ms) {
  if (ending_logged_) log_.rested_after_last_ending += ms / 1000.0;
}

Pointer Flight::read() {
  const Game *game = current_game;
  if (!game) return pilot_.pointer();
  const Pointer pointer = pilot_.steer(*game);
  if (pointer.buttons != 0) {
    pressed_ = true;
    ++clicks_;
  }
  return pointer;
}

void Flight::watch(const Game &game, double frame_time) {
  if (game.outcome != Outcome::none) {
    if (ending_logged_) return;
    ending_logged_ = true;
    log_.attempts.push_back(
        {level_number(game.level), game.outcome, game.lives, clicks_, frame_time - attempt_start_});
    ended_at_ = frame_time;
    log_.rested_after_last_ending = 0.0;
    return;
  }
  if (ending_logged_) {
    // The next attempt's clock read: its intro is over.
    ending_logged_ = false;
    clicks_ = 0;
    attempt_start_ = -1.0;
  }
  if (!frame_ran_) return;
  ++log_.play_frames;
  if (attempt_start_ < 0.0) attempt_start_ = last_progress_ = frame_time;
  if (game.pickups_left != last_pickups_left_) {
    last_pickups_left_ = game.pickups_left;
    last_progress_ = frame_time;
  }
}

bool Flight::throwing_away(const Game &game) const {
  const int number = level_number(game.level);
  if (std::find(give_up_.begin(), give_up_.end(), number) == give_up_.end()) return false;
  for (const Attempt &a : log_.attempts)
    if (a.level == number) return false;
  return true;
}

GameLog play_whole_game(unsigned seed, unsigned frame_ms, const ReadObserver &observe,
                        std::vector<int> give_up, const GameStarter &start) {
  GameLog log;
  log.attempts.reserve(4 * LEVEL_COUNT);
  harness::reset();
  harness::clock_step_ms = frame_ms;
  // The player's own generator, as a recorded game takes it.
  game_srand(seed);
  set_random_source(nullptr);
  Flight flight(log, observe, std::move(give_up));
  flying = &flight;
  set_pointer_source(read_flight);
  harness::on_clock = [&flight] { flight.on_clock(); };
  harness::on_rest = [&flight](unsigned ms) { flight.on_rest(ms); };
  ScoreHint hints[SCORE_HINT_COUNT];
  if (start) {
    start(hints);
  } else {
    play_game(hints);
  }
  log.after_last_ending = harness::clock_ms / 1000.0 - flight.ended_at();
  set_pointer_source(nullptr);
  flying = nullptr;
  harness::on_clock = nullptr;
  harness::on_rest = nullptr;
  harness::set_key(KEY_ESC, false);
  harness::set_mouse(0, 0, 0);
  return log;
}

std::string level_report(const std::vector<GameLog> &games) {
  std::string out =
      "level  pins  time | games  attempts  cleared  crash  time-out  out-of-pins |"
      " clicks mean/max  seconds mean/max\n";
  for (int number = 1; number <= LEVEL_COUNT; ++number) {
    int reached = 0, attempts = 0, cleared = 0, crash = 0, late = 0, pins = 0;
    int clicks = 0, most_clicks = 0;
    double seconds = 0.0, longest = 0.0;
    for (const GameLog &game : games) {
      bool seen = false;
      for (const Attempt &a : game.attempts) {
        if (a.level != number) continue;
        seen = true;
        ++attempts;
        crash += a.outcome == Outcome::crash;
        late += a.outcome == Outcome::time_out;
        pins += a.outcome == Outcome::out_of_pins;
        if (a.outcome != Outcome::cleared) continue;
        ++cleared;
        clicks += a.clicks;
        most_clicks = std::max(most_clicks, a.clicks);
        seconds += a.seconds;
        longest = std::max(longest, a.seconds);
      }
      reached += seen;
    }
    const LevelSpec &level = level_table[number - 1];
    const int n = std::max(cleared, 1);
    char row[160];
    std::snprintf(row, sizeof row,
                  "%5d  %4d  %4d | %5d  %8d  %7d  %5d  %8d  %11d | %6.1f/%-3d       %5.1f/%-5.1f\n",
                  number, level.click_limit, level.time_limit, reached, attempts, cleared, crash,
                  late, pins, static_cast<double>(clicks) / n, most_clicks, seconds / n, longest);
    out += row;
  }
  return out;
}

}  // namespace autopilot
