#pragma once
// Escape and the window's close button mean the same thing everywhere: leave.
#include <atomic>
#include <cstdint>

#include "base/readings.h"

// Set from the library's close-button callback, which runs on its own thread.
extern std::atomic<bool> close_requested;

void install_close_handler();

// Set when the window loses the input focus and cleared when it gets it
// back, from the library's display-switch callbacks (its own thread too).
// Play pauses on it and takes it down.
extern std::atomic<bool> focus_lost;
// Again after a new screen has opened: on Windows opening a screen resets
// the library's display-switch mode, which drops its callbacks.
void install_focus_handler();
// SIGTERM, SIGINT and SIGHUP (on Windows the console's events and the end of
// the session) ask to close as the close button does, so the game quits
// through its orderly shut-down; quit_signal keeps which came.
void install_quit_signals();
extern std::atomic<int> quit_signal;
// The requests a game reads besides its input, each through the one
// function that its recording goes through too (base/readings.h).
// A pending close request.
bool close_asked();
// Whether the focus was lost since the last look; the look takes it down.
bool take_focus_loss();

// The one place the library's mouse state is read: the menu, the game and
// the pauses all ask here, and every rule sees game coordinates.
Pointer read_pointer();
// The game pixel under a window pixel, in a window that shows each game
// pixel `scale` window pixels a side from (`left`, `top`) on; the buttons as
// they are. A pointer on the black border around a fullscreen picture is at
// the picture's nearest edge, where the game draws it: a click there lands
// where the player sees the pointer.
Pointer window_to_game(Pointer window, int scale, int left = 0, int top = 0);
// The window pixel at the centre of a game pixel: where the pointer goes
// back to when the picture moves or changes its scale.
Pointer game_to_window(Pointer game, int scale, int left = 0, int top = 0);

// The keys that work the window and the sound (F11 or Alt+Enter, and M),
// wherever the game is. They are no part of any game: never a reading,
// never recorded, and no sign of the player's return to a demo.
enum Control : unsigned {
  CONTROL_FULLSCREEN = 1u << 0,  // F11, or Enter while Alt is down
  CONTROL_MUTE = 1u << 1,        // M
};
// The controls pressed since the last look (Control bits); the look takes them.
unsigned take_controls();

// A stand-in for the mouse while the game plays itself: as long as one is
// set, read_pointer answers from it. nullptr gives the mouse back. Gives
// back what it replaces, so a borrower can put it back.
using PointerSource = Pointer (*)();
PointerSource set_pointer_source(PointerSource source);

// The one read of the frame. While a pointer source stands in for the
// mouse, the pointer and its buttons are the source's and no click of the
// player's counts. A game's recording keeps it as read (base/readings.h).
Input read_input();
// Drops every press latched so far: a screen that begins counts only the
// presses made while it shows.
void forget_presses();
// The keys struck since the last look, any key by its scancode, apart from
// the frame's input: the screens between games answer to keys that no game
// reads (H, the digits), and a game's recording keeps none of them.
// Cleared by forget_presses too.
struct Strokes {
  std::uint64_t bits[2];  // a bit for each scancode below 128
  bool has(int scancode) const {
    return scancode >= 0 && scancode < 128 && (bits[scancode / 64] >> (scancode % 64) & 1) != 0;
  }
  bool any() const { return (bits[0] | bits[1]) != 0; }
};
Strokes take_strokes();
// The keys typed since the last look, in their order, each with the
// character it types in the player's keyboard layout (0 for none: an
// arrow, Escape...): what a screen that is typed into reads, where a
// stroke's bit would make one of two quick presses of a key. Every key
// counts here, M too, and a key the system repeats while held counts at
// each repeat. From the library's keyboard buffer, or without a keyboard
// (the tests) from on_typed below. Cleared by forget_presses too.
constexpr int MOST_TYPED = 32;  // more between two looks wait for the next
struct Typed {
  int count;
  int scancode[MOST_TYPED];
  int character[MOST_TYPED];  // Unicode
};
Typed take_typed();
// Escape, down or pressed since the last read, or a close request pending at it.
bool escape_down(const Input &input);
// What ends a screen that any key or a click ends. A button or Escape still
// held from what came before ends nothing until it has been let go; `held`
// is set again whenever the screen takes over from something else.
struct AnyPress {
  bool held = true;
  bool ends(const Input &input, const Strokes &strokes);
};
// What a wait does at each of its steps besides looking at the input, given
// by the one who waits: the screen that waits answers the window and sound
// keys there (screen/display.h), which this room cannot see. nullptr: nothing.
using WaitStep = void (*)();
// Waits on the game's clock until `until`, or until a click, a key or the
// close button ends the wait sooner (true). Before each sleep it calls
// `each_step`, and nothing else of any room above.
bool wait_or_skip(double until, WaitStep each_step);

// Hooks the latch to the library's keyboard and mouse callbacks; after
// install_keyboard and install_mouse.
void install_input_latch();
// What those callbacks are given, as the library gives it: a scancode, with
// bit 7 set when the key goes up; the mouse's MOUSE_FLAG_* bits. They run on
// the library's own thread. Tests call them to script presses.
void on_key_event(int scancode);
void on_mouse_event(int flags);
// A key typed, as the library's keyboard buffer gives it: for the tests,
// which have no keyboard.
void on_typed(int character, int scancode);

// The player's own hands on the library's mouse and keyboard, whatever
// read_pointer answers from. A key or a button struck since the last look
// counts as pressing, however short the stroke: a latch of its own, apart
// from the frames'.
struct Hands {
  int x;
  int y;
  int wheel;
  bool pressing;  // a mouse button or a key
};
Hands read_hands();
