#include "base/input.h"

#include <allegro.h>

#include "base/window_scale.h"

std::atomic<bool> close_requested{false};

namespace {
void on_close_button() { close_requested = true; }
}  // namespace

void install_close_handler() { set_close_button_callback(on_close_button); }

bool escape_down() { return key[KEY_ESC] || close_requested; }

Pointer read_pointer() { return window_to_game(Pointer{mouse_x, mouse_y, mouse_b}, window_scale); }

// The library keeps the pointer inside the window, so no position is negative.
Pointer window_to_game(Pointer window, int scale) {
  return Pointer{window.x / scale, window.y / scale, window.buttons};
}
