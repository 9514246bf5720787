#pragma once
#include "app/hot_spots.h"

// Runs the title menu until a choice: MENU_PLAY, MENU_CREDITS, MENU_QUIT,
// MENU_REPLAY or MENU_SCORES. With `held`, a button, Escape or R already down chooses
// nothing until let go: it ended what came before.
int run_menu(bool held = false);
