#pragma once

// One circular hot spot of the title menu.
struct MenuButton {
  int x;
  int y;
  int radius;
  int result;
};

constexpr int MENU_PLAY = 1;
constexpr int MENU_CREDITS = 2;
constexpr int MENU_QUIT = 3;

extern const MenuButton menu_buttons[3];

// Runs the title menu until a choice: MENU_PLAY, MENU_CREDITS or MENU_QUIT.
int run_menu();
