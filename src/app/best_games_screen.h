#pragma once
// The table of best games on screen (app/best_games.h), in the game's font.
#include "app/best_games_layout.h"

// Shows the table until any key or click goes back, or the window closes.
// A game's number (1 to 9, 0 for the tenth) or a click on its row watches
// its replay, and the table comes back after it. With `attract` (after the
// menu's demo) it goes back by itself after ATTRACT_SCORES_SECONDS, or at a
// move of the mouse too, as the demo does.
void show_scores(bool attract);

// The row under the point (x, y), from 0; -1 when none.
int score_row_at(int x, int y, int rows);
