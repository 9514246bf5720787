#pragma once
// The window or fullscreen, and the sound's mute: what the player switches
// with F11 (or Alt+Enter) and M at any moment, apart from the game. Whether
// the screen covers the desktop is kept here alone once it has opened; the
// mute and the level, by the sound (base/sound.h).

// How the picture reaches the screen: the setting of the window's size is
// the player's (`scale`, or AUTO_SCALE); a switch to fullscreen and back
// keeps it.
struct DisplayMode {
  bool fullscreen;
  int scale;  // game pixels to a side of a window pixel square, when windowed
  int width;  // of the screen the library opened: the window, or the desktop
  int height;
  int picture_scale;  // the picture's scale on that screen
  int left;           // where the picture begins on it
  int top;
};

// The screen for `fullscreen` on a desktop of `desktop_width` x
// `desktop_height`, the window at `window_scale`: the picture at the largest
// whole scale that fits, centred, in fullscreen; the window's own size and
// scale otherwise. Pure: the tests check it for any desktop.
DisplayMode plan_display(bool fullscreen, int window_scale, int desktop_width, int desktop_height);

// Opens the screen: fullscreen or a window as settings.fullscreen says, the
// window at settings.scale (or the largest that fits). False when even a
// window of the game's own size failed. The setting is what the player
// asked for and is read here only: where fullscreen fails, the game runs in
// a window and the file keeps the ask until the player switches.
bool open_display();
// What the screen is now.
bool is_fullscreen();

// Switches between the window and fullscreen, and remembers the new screen
// as the setting (storage/settings.h). The game's clock stands still
// meanwhile, so the switch takes no time of any game, and the pointer stays
// on the same game pixel. False when the new screen could not be opened and
// the old one came back; where no window at all opens any more, the game
// ends with one line and exit status 1, after calling what the shell set
// with on_no_window_left to keep what must be kept.
bool switch_fullscreen();
// The shell's answer, set once the window is open: whose record is kept
// depends on the game in progress (a demo's or a replay's score is none of
// the player's), which the screen cannot know. Unset, nothing is saved.
using NoWindowLeft = void (*)();
void on_no_window_left(NoWindowLeft save);
// Mutes or unmutes every sound at once, and remembers the mute as the setting.
void switch_mute();

// Takes the F11 and M presses since the last look and acts on them
// (switch_fullscreen, switch_mute), showing a notice; redraws a waiting
// screen whose notice came or went. Each loop the player sees calls it once
// a step: a frame of the menu, of play, of an ending or of the table, and a
// step of the pause, of an intro, of the credits or of a wait. A game played
// without a window never calls it: the presses wait for the player's screen.
void answer_controls();
// The same, the controls in `ignored` (base/input.h) dropped: a screen
// that is typed into drops CONTROL_MUTE, its M being a letter.
void answer_controls_but(unsigned ignored);

// Tests stand in for the library's screen switch: `open` is given the
// screen's size and whether it covers the desktop, and says whether it
// opened, on a desktop of the size given here. nullptr gives the library's
// back, and its desktop.
using ScreenOpener = bool (*)(int width, int height, bool fullscreen);
void set_screen_opener(ScreenOpener open, int desktop_width = 0, int desktop_height = 0);
