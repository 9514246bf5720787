#pragma once
// The readings a game takes from outside itself, in the order it takes them:
// the clock, the input read at each frame's start (and at each step of a
// wait: the pointer, the clicks and the keys) and the requests that change
// a game. A
// game fed the same readings (and the same random numbers) is the same game,
// so a tap set here can keep them as they pass, or answer in their place.
#include <cstdint>

#include "base/input.h"

// The yes-or-no readings that change a game besides its input.
enum class Signal : std::uint8_t {
  close,       // close_asked(): a request to close
  focus_lost,  // take_focus_loss(): the window lost the focus since the last look
};

class ReadingTap {
public:
  // Each takes what the game would read live and gives what it reads.
  virtual std::uint64_t clock_ms(std::uint64_t live) = 0;
  virtual Input input(const Input &live) = 0;
  virtual bool signal(Signal which, bool live) = 0;

protected:
  ~ReadingTap() = default;
};

// Null: every reading is live. Set only while a game is recorded or played back.
extern ReadingTap *reading_tap;
