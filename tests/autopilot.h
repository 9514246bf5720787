#pragma once
// Whole headless games flown by the game's own demo pilot (play/pilot.h),
// through the pointer seam the demo uses, on the harness's scripted clock:
// every attempt logged, every clock read open to a test that watches the
// rules, and levels whose first attempt the pilot throws away on request.
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/input.h"
#include "play/game.h"
#include "play/levels.h"
#include "play/pilot.h"

namespace autopilot {

// One attempt as it ended.
struct Attempt {
  int level;        // 1 .. LEVEL_COUNT
  Outcome outcome;  // never none
  int lives;        // spare lives while it was played
  int clicks;       // fresh clicks the pilot made in it
  double seconds;   // of play, virtual
};

struct GameLog {
  std::vector<Attempt> attempts;
  // Virtual time from the last attempt's end to play_game's return, and the
  // part of it spent resting in a pause.
  double after_last_ending = 0.0;  // s
  double rested_after_last_ending = 0.0;
  long play_frames = 0;
  // The pilot left with Escape: it found no way on, or the game went on past
  // the attempts a game can have.
  bool stalled = false;

  // The game went through the last level and ended on its clearing.
  bool cleared_all() const;
};

class Flight;
// Runs at every clock read while a game is on, before the pilot acts: the
// game as the frame before left it.
using ReadObserver = std::function<void(const Game &game, const Flight &flight)>;

// One game as the pilot flies it and the tests watch it.
class Flight {
public:
  // `give_up`: levels whose first attempt the pilot throws away, to see the
  // game settle a loss.
  Flight(GameLog &log, ReadObserver observe, std::vector<int> give_up = {});

  // The harness's on_clock and on_rest.
  void on_clock();
  void on_rest(unsigned ms);
  // The pointer the game reads: the pilot's, its clicks counted.
  Pointer read();

  // At the present read: a frame of play ran since the previous read (the
  // attempt's last frame included), and whether the pilot pressed in it.
  bool frame_ran() const { return frame_ran_; }
  bool pressed_in_frame() const { return pressed_in_frame_; }
  // Fresh clicks the pilot has made so far in the running attempt.
  int clicks_in_attempt() const { return clicks_; }
  // Clock time of the frame that ended the latest attempt.
  double ended_at() const { return ended_at_; }

private:
  void watch(const Game &game, double frame_time);
  bool throwing_away(const Game &game) const;

  Pilot pilot_;
  GameLog &log_;
  ReadObserver observe_;
  std::vector<int> give_up_;
  // Matches no ship's last_time: not even the -1 of a ship never updated.
  double previous_read_ = std::numeric_limits<double>::quiet_NaN();
  bool frame_ran_ = false;
  bool pressed_ = false;
  bool pressed_in_frame_ = false;
  bool ending_logged_ = false;
  int clicks_ = 0;
  double attempt_start_ = -1.0;
  double last_progress_ = -1.0;
  int last_pickups_left_ = -1;
  double ended_at_ = -1.0;
};

// How the game is started: play_game by default, or the title menu's
// recorded game (app/replays.h).
using GameStarter = std::function<void(ScoreHint *hints)>;

// Plays one whole game from level 1 with the player's own random numbers
// seeded by `seed` and `frame_ms` of virtual time per clock read; `give_up`
// as for the Flight.
GameLog play_whole_game(unsigned seed, unsigned frame_ms, const ReadObserver &observe = nullptr,
                        std::vector<int> give_up = {}, const GameStarter &start = nullptr);

// Per level: attempts and clears over the games, as a text table.
std::string level_report(const std::vector<GameLog> &games);

}  // namespace autopilot
