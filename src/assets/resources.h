#pragma once
// The datafile's pictures, sounds and font, loaded once at start-up and
// freed at shut-down.
#include <allegro.h>
#include <cstdint>
#include <string>

#include "base/geometry.h"
#include "storage/paths.h"

// Items are laid out off a band twice the ship's width around its orbit.
// At this width the band leaves at least an eighth of the field free
// wherever the orbit lies, so laying out ends after a few tries; at 194 px
// some orbits leave no room at all.
constexpr int SHIP_WIDTH_LIMIT = SCREEN_WIDTH / 5;  // px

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

// What of the datafile the game's rules read: each object's type and each
// picture's size (collisions go by the pictures' sizes). A replay carries it,
// since other pictures make another game; their pixels, the sounds and the
// font's looks change no game, and leave it alone.
extern std::uint64_t datafile_hash;

// One object the game takes from the datafile, and the global that points
// at it while the resources are loaded.
struct DatafileObject {
  int index;
  int type;          // DAT_BITMAP, DAT_SAMPLE, DAT_FONT or DAT_PALETTE
  const char *name;  // as the datafile names it
  const char *what;  // as the game's messages name it
  void (*point_at)(void *object);
};
// Every object, in index order: loading, checking and freeing go by it.
extern const DatafileObject DATAFILE_CONTRACT[];
extern const int DATAFILE_OBJECTS;

// Why a loaded datafile cannot serve the game, or nullptr when it can.
const char *check_datafile(const DATAFILE *data);

// Loads the datafile (twice, around its palette) and points the globals
// above at its objects. On failure it releases what it made, puts the
// reason in `error` and returns false.
bool load_resources(std::string &error);
// Releases everything load_resources made.
void free_resources();
