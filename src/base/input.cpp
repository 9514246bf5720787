#include "base/input.h"

#include <allegro.h>

std::atomic<bool> close_requested{false};
std::atomic<bool> focus_lost{false};

namespace {
void on_close_button() { close_requested = true; }
void on_switch_out() { focus_lost = true; }
void on_switch_in() { focus_lost = false; }
}  // namespace

void install_close_handler() { set_close_button_callback(on_close_button); }

void install_focus_handler() {
  // The X11 driver reports focus changes as display switches, out and in.
  set_display_switch_callback(SWITCH_OUT, on_switch_out);
  set_display_switch_callback(SWITCH_IN, on_switch_in);
}

bool escape_down() { return key[KEY_ESC] || close_requested; }

Pointer read_pointer() { return Pointer{mouse_x, mouse_y, mouse_b}; }
