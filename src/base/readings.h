#pragma once
// The readings a game takes from outside itself, in the order it takes them:
// the clock, the input read at each frame's start (and at each step of a
// wait: the pointer, the clicks and the keys) and the requests that change
// a game. A game fed the same readings (and the same random numbers) is the
// same game, so a tap set here can keep them as they pass, or answer in their
// place. The clock and the input each hand their readings to the tap, and
// the tap never reads the game's clock or input in turn, so the readings
// flow one way: clock and input -> tap. What else a tap looks at is no
// reading: the recorder and the player (storage/replay_tap.h) read only their
// tape, and a player watched at its pace the live pace clock, a sleep
// (base/clock.h's rest_ms, which only sleeps) and the viewer's Escape; the
// replays' watch over them (app/replays.h) reads where the game stands (its
// score, level and frames) and, for a verification's progress line, the
// pace clock.
#include <cstdint>

// The pointer in game coordinates, and which buttons are down (a bit each,
// as the library's mouse_b).
struct Pointer {
  int x;
  int y;
  int buttons;
};

// The keys the game answers to, a bit each.
enum GameKey : unsigned {
  GAME_KEY_ESCAPE = 1u << 0,
  GAME_KEY_P = 1u << 1,
  GAME_KEY_F1 = 1u << 2,
  GAME_KEY_R = 1u << 3,
};

// The player's input as one frame sees it, read once at the frame's start
// (or at each step of a wait) and used for the whole of it. Presses are
// latched by the library's callbacks the moment they happen, so a key or a
// button pressed and let go again between two reads still counts, once.
struct Input {
  Pointer pointer;        // where it is, and the buttons down now
  bool clicked;           // a mouse button went down since the last read
  unsigned keys_down;     // GameKey bits down now
  unsigned keys_pressed;  // GameKey bits that went down since the last read
  bool close;             // a request to close was pending

  bool down(GameKey k) const { return (keys_down & k) != 0; }
  bool pressed(GameKey k) const { return (keys_pressed & k) != 0; }
};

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
