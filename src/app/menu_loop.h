#pragma once
// The middle of a run: the title menu and what it leads to.

class ScoreHint;

// The title menu until the player quits (or closes the window).
void menu_loop(ScoreHint *score_hints);
