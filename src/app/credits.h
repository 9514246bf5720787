#pragma once

// Five seconds of credits.
void show_credits();

// Every key the game answers to besides the mouse and Escape, in one line
// at the credits' foot, centred.
constexpr const char *CREDITS_KEYS_LINE =
    "F11 fullscreen  M sound  P pause  F1 screenshot  R replay  H best games";
constexpr int CREDITS_KEYS_Y = 420;  // px
