#pragma once
// Escape and the window's close button mean the same thing everywhere: leave.
#include <atomic>

// Set from the library's close-button callback, which runs on its own thread.
extern std::atomic<bool> close_requested;

void install_close_handler();

// Set when the window loses the input focus and cleared when it gets it
// back, from the library's display-switch callbacks (its own thread too).
// Play pauses on it and takes it down.
extern std::atomic<bool> focus_lost;
void install_focus_handler();
// SIGTERM, SIGINT and SIGHUP ask to close as the close button does, so the
// game quits through its orderly shut-down; quit_signal keeps which came.
void install_quit_signals();
extern std::atomic<int> quit_signal;
// The keys and requests a game reads, each through the one function that
// its recording goes through too (base/reading_tap.h).
// key[KEY_ESC] or a pending close request.
bool escape_down();
// A pending close request.
bool close_asked();
// key[KEY_P].
bool pause_key_down();
// Whether the focus was lost since the last look; the look takes it down.
bool take_focus_loss();

// The pointer in game coordinates, and which buttons are down (a bit each,
// as the library's mouse_b).
struct Pointer {
  int x;
  int y;
  int buttons;
};
// The one place the library's mouse state is read: the menu, the game and
// the pauses all ask here, and every rule sees game coordinates.
Pointer read_pointer();
// The game pixel under a window pixel, in a window that shows each game
// pixel `scale` window pixels a side; the buttons as they are.
Pointer window_to_game(Pointer window, int scale);

// A stand-in for the mouse while the game plays itself: as long as one is
// set, read_pointer answers from it. nullptr gives the mouse back.
using PointerSource = Pointer (*)();
void set_pointer_source(PointerSource source);

// The player's own hands on the library's mouse and keyboard, whatever
// read_pointer answers from. A key struck since the last look counts as
// pressing, however short the stroke.
struct Hands {
  int x;
  int y;
  int wheel;
  bool pressing;  // a mouse button or a key
};
Hands read_hands();
