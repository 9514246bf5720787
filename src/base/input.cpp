#include "base/input.h"

#include <allegro.h>

std::atomic<bool> close_requested{false};

namespace {
void on_close_button() { close_requested = true; }
}  // namespace

void install_close_handler() { set_close_button_callback(on_close_button); }

bool escape_down() { return key[KEY_ESC] || close_requested; }

Pointer read_pointer() { return Pointer{mouse_x, mouse_y, mouse_b}; }
