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
// the pauses all ask here, and every rule sees game coordinates.
Pointer read_pointer();
// The game pixel under a window pixel, in a window that shows each game
// pixel `scale` window pixels a side; the buttons as they are.
Pointer window_to_game(Pointer window, int scale);
