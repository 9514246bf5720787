#pragma once
// Everything loaded or made once at start-up and freed at shut-down.
#include <string>
#include <allegro.h>

// Looked for in the working directory first, then beside the executable.
constexpr const char *DATAFILE_NAME = "gyrovel.dat";
constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;

extern DATAFILE *game_data;
extern BITMAP *ship_bitmap;
extern BITMAP *pickup_bitmap;
extern BITMAP *rock_bitmap;
extern BITMAP *menu_bitmap;
extern BITMAP *pointer_sprite;
extern BITMAP *arrow_sprite;
extern FONT *game_font;
extern SAMPLE *lap_sample;
extern SAMPLE *pickup_sample;
extern SAMPLE *crash_sample;
extern RGB *game_palette;

extern BITMAP *back_buffer;

extern int score;
extern int hiscore;
extern int text_colour;
extern int score_colour;

// Every game sound, at full volume, centre pan, normal pitch, no loop.
void play_sound(SAMPLE *sample);
// Tests listen here; the game never sets it.
extern void (*sound_observer)(const SAMPLE *sample);

// Why a loaded datafile cannot serve the game, or nullptr when it can.
const char *check_datafile(const DATAFILE *data);

// Loads the datafile (twice, around its palette), makes the back buffer and
// the colours, reads the high score. On failure it releases
// what it made, leaves the configuration alone, puts the reason in `error`
// and returns false.
bool load_resources(std::string &error);
// Writes the high score and releases everything load_resources made.
void free_resources();
