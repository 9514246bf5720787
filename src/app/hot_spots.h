#pragma once
// The title menu's three circles. The menu tests clicks against them, the
// art generator draws them into the menu picture, and the tests check that
// both agree: moving one here moves it everywhere. Free of the graphics
// library, so the art generator reads it too.

// What the title menu returns.
constexpr int MENU_PLAY = 1;
constexpr int MENU_CREDITS = 2;
constexpr int MENU_QUIT = 3;
// The R key, no hot spot: the last game again, as a replay.
constexpr int MENU_REPLAY = 4;
// The H key, no hot spot: the table of best games.
constexpr int MENU_SCORES = 5;
// No key: games the world table refused for good wait to be shown.
constexpr int MENU_REFUSALS = 6;

struct HotSpot {
  int x;  // px: the centre
  int y;
  int choice;         // MENU_PLAY, MENU_CREDITS or MENU_QUIT
  const char *label;  // drawn under the circle
};

// px: a point counts when it is nearer the centre than this.
constexpr int HOT_SPOT_RADIUS = 32;

constexpr HotSpot HOT_SPOTS[] = {
    {320, 334, MENU_PLAY, "Play"},
    {522, 400, MENU_QUIT, "Quit"},
    {115, 400, MENU_CREDITS, "Credits"},
};
