#pragma once

struct LevelSpec {
  int pickups_to_collect;  // 0 or less ends the table
  int rocks_at_start;
  int click_limit;      // above 0: "Pins: %d" is shown
  int time_limit;       // seconds; 0: none
  bool add_rocks;       // every fresh click drops the next rock
  const char *caption;  // may be null
};

constexpr int LEVEL_COUNT = 36;

// The 36 levels and the terminating row.
extern const LevelSpec level_table[LEVEL_COUNT + 1];

// Position in the table, counted from 1.
int level_number(const LevelSpec *level);
