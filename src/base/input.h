#pragma once
// Escape and the window's close button mean the same thing everywhere: leave.
#include <atomic>

// Set from the library's close-button callback, which runs on its own thread.
extern std::atomic<bool> close_requested;

void install_close_handler();
// key[KEY_ESC] or a pending close request.
bool escape_down();
