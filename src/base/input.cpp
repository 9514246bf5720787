#include "base/input.h"

#include <algorithm>

#include <allegro.h>

#include "base/clock.h"
#include "base/geometry.h"
#include "base/readings.h"
#include "base/window_scale.h"
#include "platform/platform.h"

std::atomic<bool> close_requested{false};
std::atomic<bool> focus_lost{false};
std::atomic<int> quit_signal{0};
ReadingTap *reading_tap = nullptr;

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

constexpr unsigned WAIT_STEP_MS = 100;  // how often a wait samples input

// Presses as the library's thread sees them, taken by the main thread's
// reads: lock-free atomics only.
std::atomic<unsigned> keys_latched{0};      // GameKey bits pressed since the last read_input
std::atomic<unsigned> keys_held{0};         // GameKey bits down, as the callbacks saw them
std::atomic<int> buttons_latched{0};        // mouse buttons pressed since the last read_input
std::atomic<bool> hands_latched{false};     // any key or button since the last read_hands
std::atomic<unsigned> controls_latched{0};  // Control bits pressed since the last take_controls
std::atomic<unsigned> controls_held{0};     // Control bits whose key is down
// Every key by its scancode, a bit each: struck since the last take_strokes,
// and down as the callbacks saw them.
std::atomic<std::uint64_t> strokes_latched[2] = {{0}, {0}};
std::atomic<std::uint64_t> strokes_held[2] = {{0}, {0}};

// Keys typed without a keyboard (the tests'), in order: a ring their
// writer and the main thread each move their own end of.
constexpr unsigned TYPED_RING = 64;
std::atomic<int> typed_ring[TYPED_RING][2];
std::atomic<unsigned> typed_written{0};
std::atomic<unsigned> typed_read{0};

struct KeyBit {
  int scancode;
  GameKey bit;
};
constexpr KeyBit GAME_KEYS[] = {
    {KEY_ESC, GAME_KEY_ESCAPE},
    {KEY_P, GAME_KEY_P},
    {KEY_F1, GAME_KEY_F1},
    {KEY_R, GAME_KEY_R},
};

unsigned game_key_of(int scancode) {
  for (const KeyBit &k : GAME_KEYS)
    if (k.scancode == scancode) return k.bit;
  return 0;
}

unsigned game_keys_down() {
  unsigned down = 0;
  for (const KeyBit &k : GAME_KEYS)
    if (key[k.scancode]) down |= k.bit;
  return down;
}

// The control a key works, or 0. Alt+Enter is the fullscreen switch
// Windows players know; Enter alone is no control.
unsigned control_of(int scancode) {
  if (scancode == KEY_F11) return CONTROL_FULLSCREEN;
  if (scancode == KEY_M) return CONTROL_MUTE;
  if ((scancode == KEY_ENTER || scancode == KEY_ENTER_PAD) && (key_shifts & KB_ALT_FLAG))
    return CONTROL_FULLSCREEN;
  return 0;
}

unsigned released_control(int scancode) {
  if (scancode == KEY_F11 || scancode == KEY_ENTER || scancode == KEY_ENTER_PAD)
    return CONTROL_FULLSCREEN;
  return scancode == KEY_M ? static_cast<unsigned>(CONTROL_MUTE) : 0u;
}

// Keys that count as no sign of the player's hands: the controls and the
// Alt that goes with Enter.
bool control_key(int scancode) {
  return scancode == KEY_F11 || scancode == KEY_M || scancode == KEY_ALT || scancode == KEY_ALTGR ||
         control_of(scancode) != 0;
}

constexpr int BUTTON_DOWN_FLAGS[] = {MOUSE_FLAG_LEFT_DOWN, MOUSE_FLAG_RIGHT_DOWN,
                                     MOUSE_FLAG_MIDDLE_DOWN};

}  // namespace

void install_close_handler() { set_close_button_callback(on_close_button); }

void install_focus_handler() {
  // The X11 driver reports focus changes as display switches, out and in.
  // Installed again after each new screen, never twice.
  remove_display_switch_callback(on_switch_out);
  remove_display_switch_callback(on_switch_in);
  set_display_switch_callback(SWITCH_OUT, on_switch_out);
  set_display_switch_callback(SWITCH_IN, on_switch_in);
}

void install_quit_signals() {
  static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                "a signal handler may touch lock-free atomics only");
  install_quit_requests(on_quit_request);
}

namespace {

bool tapped(Signal which, bool live) {
  return reading_tap ? reading_tap->signal(which, live) : live;
}

}  // namespace

bool close_asked() { return tapped(Signal::close, close_requested); }
bool take_focus_loss() { return tapped(Signal::focus_lost, focus_lost.exchange(false)); }

Pointer read_pointer() {
  if (pointer_source) return pointer_source();
  return window_to_game(Pointer{mouse_x, mouse_y, mouse_b}, window_scale, picture_left,
                        picture_top);
}

Pointer window_to_game(Pointer window, int scale, int left, int top) {
  const auto to_game = [scale](int at, int size) {
    // At the least 0: a division would round a pixel left of the picture up to it.
    if (at < 0) return 0;
    return std::min(at / scale, size - 1);
  };
  return Pointer{to_game(window.x - left, SCREEN_WIDTH), to_game(window.y - top, SCREEN_HEIGHT),
                 window.buttons};
}

Pointer game_to_window(Pointer game, int scale, int left, int top) {
  return Pointer{left + game.x * scale + scale / 2, top + game.y * scale + scale / 2, game.buttons};
}

unsigned take_controls() { return controls_latched.exchange(0); }

PointerSource set_pointer_source(PointerSource source) {
  const PointerSource replaced = pointer_source;
  pointer_source = source;
  return replaced;
}

Input read_input() {
  static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                "the library's thread may touch lock-free atomics only");
  const unsigned keys = keys_latched.exchange(0);
  const int buttons = buttons_latched.exchange(0);
  // The demo's pilot clicks through its own buttons; the player's wait.
  const Input live{read_pointer(), buttons != 0 && !pointer_source, game_keys_down(), keys,
                   close_requested};
  return reading_tap ? reading_tap->input(live) : live;
}

void forget_presses() {
  keys_latched = 0;
  buttons_latched = 0;
  take_strokes();
  if (keyboard_driver) clear_keybuf();
  while (take_typed().count == MOST_TYPED) {
  }
}

Typed take_typed() {
  Typed typed{};
  if (keyboard_driver) {
    while (typed.count < MOST_TYPED && keypressed()) {
      int scancode = 0;
      const int character = ureadkey(&scancode);
      // Alt+Enter works the window, and types nothing.
      if ((scancode == KEY_ENTER || scancode == KEY_ENTER_PAD) && (key_shifts & KB_ALT_FLAG))
        continue;
      typed.scancode[typed.count] = scancode;
      typed.character[typed.count] = character;
      ++typed.count;
    }
    return typed;
  }
  const unsigned end = typed_written.load();
  unsigned at = typed_read.load();
  for (; at != end && typed.count < MOST_TYPED; ++at) {
    typed.character[typed.count] = typed_ring[at % TYPED_RING][0];
    typed.scancode[typed.count] = typed_ring[at % TYPED_RING][1];
    ++typed.count;
  }
  typed_read = at;
  return typed;
}

void on_typed(int character, int scancode) {
  const unsigned at = typed_written.load();
  if (at - typed_read.load() >= TYPED_RING) return;  // nobody reads: the ring is full
  typed_ring[at % TYPED_RING][0] = character;
  typed_ring[at % TYPED_RING][1] = scancode;
  typed_written = at + 1;
}

Strokes take_strokes() {
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
                "the library's thread may touch lock-free atomics only");
  return Strokes{{strokes_latched[0].exchange(0), strokes_latched[1].exchange(0)}};
}

bool escape_down(const Input &input) {
  return input.down(GAME_KEY_ESCAPE) || input.pressed(GAME_KEY_ESCAPE) || input.close;
}

bool AnyPress::ends(const Input &input, const Strokes &strokes) {
  if (held && input.pointer.buttons == 0 && !input.down(GAME_KEY_ESCAPE)) held = false;
  return strokes.any() || input.clicked || (!held && escape_down(input));
}

void on_key_event(int scancode) {
  const int code = scancode & 0x7f;
  const bool up = (scancode & 0x80) != 0;
  const unsigned bit = game_key_of(code);
  const std::uint64_t stroke = std::uint64_t{1} << (code % 64);
  std::atomic<std::uint64_t> &held = strokes_held[code / 64];
  if (up) {
    keys_held.fetch_and(~bit);
    held.fetch_and(~stroke);
    // Held from its press to its own key's release, whatever Alt did meanwhile.
    controls_held.fetch_and(~released_control(code));
    return;
  }
  if (const unsigned control = control_of(code)) {
    // A key the system repeats while held switches once.
    if (!(controls_held.fetch_or(control) & control)) controls_latched.fetch_or(control);
    return;
  }
  if (control_key(code)) return;
  hands_latched = true;
  if (!(held.fetch_or(stroke) & stroke)) strokes_latched[code / 64].fetch_or(stroke);
  // A key the callbacks already hold down is only repeating: it counts once.
  if (bit && !(keys_held.fetch_or(bit) & bit)) keys_latched.fetch_or(bit);
}

void on_mouse_event(int flags) {
  int pressed = 0;
  for (int b = 0; b < 3; ++b)
    if (flags & BUTTON_DOWN_FLAGS[b]) pressed |= 1 << b;
  if (!pressed) return;
  buttons_latched.fetch_or(pressed);
  hands_latched = true;
}

void install_input_latch() {
  keyboard_lowlevel_callback = on_key_event;
  mouse_callback = on_mouse_event;
}

Hands read_hands() {
  bool struck = hands_latched.exchange(false);
  for (int k = 0; k < KEY_MAX && !struck; ++k) struck = key[k] != 0 && !control_key(k);
  // In game pixels: a switch to or from fullscreen moves the mouse's window
  // position, but not the pointer's place in the game.
  const Pointer at =
      window_to_game(Pointer{mouse_x, mouse_y, 0}, window_scale, picture_left, picture_top);
  return Hands{at.x, at.y, mouse_z, struck || mouse_b != 0};
}

bool wait_or_skip(double until, WaitStep each_step) {
  // A button already down when the pause began must be let go before a
  // click counts, so a click that ended the last screen cannot end this one;
  // a press made during the wait counts at its first look, however short.
  forget_presses();
  bool held = true;
  while (until > now_seconds()) {
    if (each_step) each_step();
    rest_ms(WAIT_STEP_MS);
    // Closing the window must never wait for a held button to be let go.
    if (close_asked()) return true;
    const Input input = read_input();
    if (input.clicked) return true;
    if (held) {
      if (input.pointer.buttons == 0) held = false;
    } else if (input.pointer.buttons != 0 || escape_down(input)) {
      return true;
    }
  }
  return false;
}
