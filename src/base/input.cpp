#include "base/input.h"

#include <allegro.h>

std::atomic<bool> close_requested{false};

namespace {
void on_close_button() { close_requested = true; }

PointerSource pointer_source = nullptr;
}  // namespace

void install_close_handler() { set_close_button_callback(on_close_button); }

bool escape_down() { return key[KEY_ESC] || close_requested; }

Pointer read_pointer() {
  if (pointer_source) return pointer_source();
  return Pointer{mouse_x, mouse_y, mouse_b};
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
