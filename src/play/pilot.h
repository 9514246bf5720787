#pragma once
// The demo's player. In each frame of play it looks at the field the way a
// player sees it (the ship, its heading, the pickups and the rocks) and
// decides whether to click, and where; what it gives is the pointer the game
// reads in place of the mouse. It plays by the game's own rules: it flies a
// copy of the game's Ship ahead of time and asks collides what it meets.
//
// The steering idea: a pivot on the line through the ship perpendicular to
// its travel keeps the ship's heading, and the one point of that line as far
// from the ship as from a pickup gives a circle through both. The pilot
// weighs such circles (and, with none open, circles that change the heading)
// by when they reach a pickup and whether they keep clear of every live rock,
// of the rock a click drops on add-rocks levels, of the dead zone around the
// ship and of the screen's edge, where the pointer stops. Otherwise it waits,
// or turns away from a rock ahead.
#include <cstdint>

#include "base/input.h"
#include "play/game.h"

class Pilot {
public:
  Pilot();

  // The pointer for the read the game makes now, with `game` as the frame
  // before left it. It decides only in a frame of play that follows another;
  // elsewhere (intro, ending, pause) it lets go and keeps the pointer still.
  // A click lasts one read.
  Pointer steer(const Game &game);
  // Where the pointer rests, buttons up: for reads with no game on.
  Pointer pointer() const { return Pointer{pointer_.x, pointer_.y, 0}; }

  // Set, the pilot throws the attempt at hand away as soon as it can: out of
  // pins on a click allowance, a time-out against the clock, a crash elsewhere.
  bool losing = false;

private:
  void decide(const Game &game, std::int64_t now_ms);
  void press(int x, int y);

  Pointer pointer_;
  // The ship's clock at the previous read (none yet: !seen_), whether that
  // read was in a frame of play, and the length of the last frame of play
  // (0: not measured yet), all in the game's whole milliseconds.
  std::int64_t seen_ms_ = 0;
  bool seen_ = false;
  bool seen_in_play_ = false;
  std::int64_t frame_ms_ = 0;
  // When the running attempt last collected a pickup (or began).
  std::int64_t progress_ms_ = 0;
  double attempt_deadline_ = -1.0;
  int pickups_left_ = -1;
  int frames_since_plan_ = 0;
};

// Where a click keeps the ship's heading and sends it through (tx, ty): the
// point of the ship's normal line as far from the ship as from the target.
// False when the target lies straight ahead or behind (no finite circle).
bool heading_pivot(const Ship &ship, double tx, double ty, double &px, double &py);
