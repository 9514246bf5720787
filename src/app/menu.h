#pragma once
#include "app/hot_spots.h"

// Runs the title menu until a choice: MENU_PLAY, MENU_CREDITS or MENU_QUIT.
int run_menu();
