#pragma once
// The table of best games on screen (app/best_games.h), in the game's font.
#include <string>

#include "app/best_games_layout.h"

struct WorldStanding;

// Shows the table until any key or click goes back, or the window closes.
// With a world table set, W, Tab or a click on the text at the top right
// turns to the world table's page and back: its best ten, fetched beside
// the screen each time it is turned to, where a game's number or a click
// on its row downloads its replay and watches it.
// A game's number (1 to 9, 0 for the tenth) or a click on its row watches
// its replay, and the table comes back after it. With `attract` (after the
// menu's demo) it goes back by itself after ATTRACT_SCORES_SECONDS, or at a
// move of the mouse too, as the demo does.
void show_scores(bool attract);

// The row under the point (x, y), from 0; -1 when none.
int score_row_at(int x, int y, int rows);

// The world page's line of the player's own rank and best.
std::string own_line(const WorldStanding &standing);
