#pragma once
// The table of the player's ten best games (storage/score_table.h) as the
// game uses it, kept in the data folder beside the replays (storage/replay_files.h;
// none without one): each game of the player's enters it when it ends, the
// screen and --scores show it as ranked rows, and a record in the
// configuration file with no game behind it heads it as a row of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "play/game.h"
#include "storage/score_table.h"

class ScoreHint;

// The wall clock a game's date is taken from, in s since 1970 UTC; tests
// set their own. nullptr: the system's.
using WallClock = std::int64_t (*)();
void set_wall_clock(WallClock clock);
// Its time now.
std::int64_t wall_clock_now();

// The player's game from the title menu: recorded (app/replays.h) and, at
// its end, entered on the table when it is one of the ten best.
GameResult play_player_game(ScoreHint *score_hints);

// One row of the table as shown.
struct ScoreRow {
  int rank;  // from 1
  int score;
  bool game;  // false: the record with no game behind it; `entry` is empty
  ScoreEntry entry;
  bool other_rules;     // played by rules this build does not know
  bool other_datafile;  // or with another gyrovel.dat
};
// The rows for the record `record` and the table as it is on the disk now
// (each fault found in it one line on standard error), best first, at most
// SCORE_TABLE_SIZE.
std::vector<ScoreRow> score_rows(int record);
// Where the row's replay is.
std::string row_replay_path(const ScoreRow &row);

// The row's date and time in the player's time zone ("2026-12-16",
// "21:15"), and its length ("3:05"); "-" each for a row with no game.
struct RowTexts {
  char date[16];
  char time[8];
  char length[16];
  char level[8];
};
RowTexts row_texts(const ScoreRow &row);
// A game's length as the tables show it, minutes and seconds: "3:05".
std::string length_text(std::int64_t ms);

// --scores (with --verify: each replay played again) for the record
// `record`, the library up without a window: prints the table, a line a
// row, and gives the exit status: 1 when a game of this version did not
// play back as recorded, else 0.
int print_scores(int record, bool verify);
