#pragma once
#include "app/hot_spots.h"

// Runs the title menu until a choice: MENU_PLAY, MENU_CREDITS, MENU_QUIT,
// MENU_REPLAY, MENU_SCORES or,
// when the world table has refused a game the player has not been shown,
// MENU_REFUSALS. With `held`, a button, Escape or R already down chooses
// nothing until let go: it ended what came before.
int run_menu(bool held = false);
