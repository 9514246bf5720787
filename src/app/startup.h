#pragma once
// The phases of a run: start-up, the menu loop and shut-down.

class ScoreHint;

// Brings up the library, the window, the devices and the resources; on
// failure it reports why and returns false, having written nothing.
bool start_up();
// The title menu until the player quits (or closes the window).
void menu_loop(ScoreHint *score_hints);
void shut_down();
// The message on standard error and, once the library is up, in its box.
void report_failure(const char *what);
