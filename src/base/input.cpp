#include "base/input.h"

#include <csignal>

#include <allegro.h>

#include "base/reading_tap.h"
#include "base/window_scale.h"

std::atomic<bool> close_requested{false};
std::atomic<bool> focus_lost{false};
std::atomic<int> quit_signal{0};
ReadingTap *reading_tap = nullptr;

namespace {

constexpr int QUIT_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

void on_close_button() { close_requested = true; }
void on_switch_out() { focus_lost = true; }
void on_switch_in() { focus_lost = false; }

// Runs on whichever thread the signal lands on: lock-free atomics only.
void on_quit_signal(int number) {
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
  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : QUIT_SIGNALS) sigaction(number, &action, nullptr);
}

namespace {

bool tapped(Signal which, bool live) {
  return reading_tap ? reading_tap->signal(which, live) : live;
}

}  // namespace

bool escape_down() { return tapped(Signal::escape, key[KEY_ESC] || close_requested); }
bool close_asked() { return tapped(Signal::close, close_requested); }
bool pause_key_down() { return tapped(Signal::pause_key, key[KEY_P] != 0); }
bool take_focus_loss() { return tapped(Signal::focus_lost, focus_lost.exchange(false)); }

Pointer read_pointer() {
  Pointer live;
  if (pointer_source) {
    live = pointer_source();
  } else {
    live = window_to_game(Pointer{mouse_x, mouse_y, mouse_b}, window_scale);
  }
  return reading_tap ? reading_tap->pointer(live) : live;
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
