#pragma once
// Escape and the window's close button mean the same thing everywhere: leave.
#include <atomic>

// Set from the library's close-button callback, which runs on its own thread.
extern std::atomic<bool> close_requested;

void install_close_handler();
// key[KEY_ESC] or a pending close request.
bool escape_down();

// The pointer in game coordinates, and which buttons are down (a bit each,
// as the library's mouse_b).
struct Pointer {
  int x;
  int y;
  int buttons;
};
// The one place the library's mouse state is read: the menu, the game and
// the pauses all ask here.
Pointer read_pointer();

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
