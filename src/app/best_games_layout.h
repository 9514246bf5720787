#pragma once
// Where the table of best games draws its texts. The screen draws them here
// and the window tests look for them here. Free of the graphics library.

constexpr const char *SCORES_TITLE = "Best Games";
constexpr int SCORES_TITLE_Y = 40;  // px, the title centred on the screen
constexpr int SCORES_HEAD_Y = 80;   // px, the columns' names
constexpr int SCORES_FIRST_ROW_Y = 110;
constexpr int SCORES_ROW_STEP = 28;  // px from one row to the next
// A click counts for the row whose text starts up to this far below it.
constexpr int SCORES_ROW_REACH = 8;  // px
constexpr int SCORES_FOOT_Y = 430;
constexpr const char *SCORES_FOOT = "Press a game's number, or click it, to watch it";
constexpr const char *SCORES_EMPTY = "No games on the table yet";

enum ScoreColumn { SCORES_RANK, SCORES_SCORE, SCORES_LEVEL, SCORES_PLAYED, SCORES_LENGTH };
struct ScoreColumnSpot {
  const char *head;
  int x;       // px: where the text ends, or where it starts
  bool right;  // the numbers end at x
};
constexpr ScoreColumnSpot SCORE_COLUMNS[] = {
    {"No.", 100, true},     {"Score", 220, true},  {"Level", 300, true},
    {"Played", 340, false}, {"Length", 560, true},
};
constexpr int SCORE_COLUMN_COUNT = sizeof SCORE_COLUMNS / sizeof SCORE_COLUMNS[0];
// The mark after a row of a game by rules or with a datafile not this build's, which
// cannot be watched here.
constexpr const char *SCORES_FOREIGN_MARK = "*";
constexpr const char *SCORES_FOREIGN_NOTE = "* played by another build: cannot be watched";

// The title menu's attract cycle shows the table this long after a demo.
constexpr double ATTRACT_SCORES_SECONDS = 10.0;
