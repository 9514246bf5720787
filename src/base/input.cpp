#include "base/input.h"

#include <allegro.h>

#include "base/platform.h"
#include "base/window_scale.h"

std::atomic<bool> close_requested{false};
std::atomic<bool> focus_lost{false};
std::atomic<int> quit_signal{0};

namespace {

void on_close_button() { close_requested = true; }
void on_switch_out() { focus_lost = true; }
void on_switch_in() { focus_lost = false; }

// Runs on whichever thread the signal or event lands on: lock-free atomics only.
void on_quit_request(int number) {
  quit_signal = number;
  close_requested = true;
}

PointerSource pointer_source = nullptr;

}  // namespace

void install_close_handler() { set_close_button_callback(on_close_button); }

void install_focus_handler() {
  // The X11 driver reports focus changes as display switches, out and in.
  set_display_switch_callback(SWITCH_OUT, on_switch_out);
  set_display_switch_callback(SWITCH_IN, on_switch_in);
}

void install_quit_signals() {
  static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                "a signal handler may touch lock-free atomics only");
  install_quit_requests(on_quit_request);
}

bool escape_down() { return key[KEY_ESC] || close_requested; }

Pointer read_pointer() {
  if (pointer_source) return pointer_source();
  return window_to_game(Pointer{mouse_x, mouse_y, mouse_b}, window_scale);
}

// The library keeps the pointer inside the window, so no position is negative.
Pointer window_to_game(Pointer window, int scale) {
  return Pointer{window.x / scale, window.y / scale, window.buttons};
}

void set_pointer_source(PointerSource source) { pointer_source = source; }

Hands read_hands() {
  // Nothing else reads the key buffer: emptied here, it holds only the keys
  // struck since the last look.
  bool struck = keypressed();
  clear_keybuf();
  for (int k = 0; k < KEY_MAX && !struck; ++k) struck = key[k] != 0;
  return Hands{mouse_x, mouse_y, mouse_z, struck || mouse_b != 0};
}
