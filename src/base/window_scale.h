#pragma once
// How large the window is: the game's 640 x 480 pixels, each shown as a
// square of window pixels `window_scale` a side.
#include <functional>

// The window shows every game pixel as a square of window pixels, this many
// a side: 1 to MAX_SCALE, or AUTO_SCALE for the largest that fits the desktop.
constexpr int AUTO_SCALE = 0;
constexpr int MAX_SCALE = 4;

// The scale the window opened at: 1 until then, and in every headless run.
// Set with start_scaled_frames (frame.h).
extern int window_scale;
// Where the picture's top-left corner is on the screen: 0, 0 in a window,
// and in fullscreen the margin that centres it, black around it.
extern int picture_left;
extern int picture_top;

// The largest whole scale at which the picture fits a screen of this size
// entirely, as fullscreen shows it (no room kept for frames or panels); 1
// at the least.
int fullscreen_scale(int screen_width, int screen_height);

// The largest scale whose window keeps to nine tenths of the desktop each
// way, leaving room for the window's frame and the desktop's panels; 1 at
// the least, also for a desktop of unknown size (0 x 0).
int auto_scale(int desktop_width, int desktop_height);

// Tries to open a window at `first_scale` (kept to 1 to MAX_SCALE), then at
// each smaller scale down to 1, with `open`(width, height); returns the
// scale that opened, or 0 when none did.
int open_largest_window(int first_scale, const std::function<bool(int width, int height)> &open);
