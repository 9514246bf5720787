#pragma once
// A test player for whole headless games. Each frame of play it looks at the
// field the way a player sees it (the ship, its heading, the pickups and the
// rocks, read through current_game) and decides whether to click, and where.
// It plays through the game's own play_game on the harness's scripted clock
// and input; it is test code and changes none of the game's rules.
//
// The steering idea: a pivot on the line through the ship perpendicular to
// its travel keeps the ship's heading, and the one point of that line as far
// from the ship as from a pickup gives a circle through both. The pilot
// weighs such circles (and, with none open, circles that change the heading)
// by when they reach a pickup and whether they keep clear of every live rock,
// of the rock a click drops on add-rocks levels, of the dead zone around the
// ship and of the screen's edge, where the pointer stops. Otherwise it waits,
// or turns away from a rock ahead.
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "play/game.h"
#include "play/levels.h"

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

// Where a click keeps the ship's heading and sends it through (tx, ty): the
// point of the ship's normal line as far from the ship as from the target.
// False when the target lies straight ahead or behind (no finite circle).
bool heading_pivot(const Ship &ship, double tx, double ty, double &px, double &py);

class Pilot;
// Runs at every clock read while a game is on, before the pilot acts: the
// game as the frame before left it.
using ReadObserver = std::function<void(const Game &game, const Pilot &pilot)>;

class Pilot {
public:
  // `give_up`: levels whose first attempt the pilot throws away, to see the
  // game settle a loss: out of pins on a click allowance, a time-out against
  // the clock, a crash elsewhere.
  Pilot(GameLog &log, ReadObserver observe, std::vector<int> give_up = {});

  // The harness's on_clock and on_rest.
  void on_clock();
  void on_rest(unsigned ms);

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
  void decide(const Game &game, double now);
  bool throwing_away(const Game &game) const;
  void press(int x, int y);

  GameLog &log_;
  ReadObserver observe_;
  std::vector<int> give_up_;
  // Matches no ship's last_time: not even the -1 of a ship never updated.
  double previous_read_ = std::numeric_limits<double>::quiet_NaN();
  bool frame_ran_ = false;
  bool pressed_ = false;
  bool pressed_in_frame_ = false;
  // This read opens a frame of play with the ship fresh from the frame before.
  bool in_play_ = false;
  bool ending_logged_ = false;
  int clicks_ = 0;
  double attempt_start_ = -1.0;
  double last_progress_ = -1.0;
  int last_pickups_left_ = -1;
  int frames_since_plan_ = 0;
  double ended_at_ = -1.0;
};

// Plays one whole game from level 1 with the game's random numbers seeded
// by `seed` and `frame_ms` of virtual time per clock read; `give_up` as for
// the Pilot.
GameLog play_whole_game(unsigned seed, unsigned frame_ms, const ReadObserver &observe = nullptr,
                        std::vector<int> give_up = {});

// Per level: attempts and clears over the games, as a text table.
std::string level_report(const std::vector<GameLog> &games);

}  // namespace autopilot
