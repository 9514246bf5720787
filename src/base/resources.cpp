/*
 * Holds the pictures, sounds, font, palette and back buffer the game works with, and carries the
 * high score between the configuration and the game. load_resources finds the datafile, has its
 * layout checked, loads it through load_checked and hands out pointers to its objects. The
 * graphics mode must be set before that, as the pictures and colours take the screen's format.
 * free_resources undoes the work and stores the high score, so it belongs after a load that
 * succeeded.
 */
#include "base/resources.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/datafile_layout.h"
#include "base/paths.h"
#include "gyrovel_dat.h"

// Owns the objects that the pointers from ship_bitmap to game_palette refer to: they hold only
// while it stays loaded.
DATAFILE *game_data = nullptr;
BITMAP *ship_bitmap = nullptr;
BITMAP *pickup_bitmap = nullptr;
BITMAP *rock_bitmap = nullptr;
BITMAP *menu_bitmap = nullptr;
BITMAP *pointer_sprite = nullptr;
BITMAP *arrow_sprite = nullptr;
FONT *game_font = nullptr;
SAMPLE *lap_sample = nullptr;
SAMPLE *pickup_sample = nullptr;
SAMPLE *crash_sample = nullptr;
RGB *game_palette = nullptr;

BITMAP *back_buffer = nullptr;

int score = 0;
int hiscore = 0;
int text_colour = 0;
int score_colour = 0;

void (*sound_observer)(const SAMPLE *sample) = nullptr;

namespace {

constexpr const char *CONFIG_SECTION = "Gyrovel";
constexpr const char *CONFIG_HISCORE = "hiscore";

struct ObjectSlot {
  int index;
  int type;
  const char *what;
};

// What the game takes from the datafile, by index.
constexpr ObjectSlot datafile_contract[] = {
    {GD_PICKUP_WAV, DAT_SAMPLE, "pickup sound"},
    {GD_POINTER_BMP, DAT_BITMAP, "pointer picture"},
    {GD_CRASH_WAV, DAT_SAMPLE, "crash sound"},
    {GD_ROCK_BMP, DAT_BITMAP, "rock picture"},
    {GD_FONT_BMP, DAT_FONT, "font"},
    {GD_SHIP_BMP, DAT_BITMAP, "ship picture"},
    {GD_PICKUP_BMP, DAT_BITMAP, "pickup picture"},
    {GD_LAP_WAV, DAT_SAMPLE, "lap sound"},
    {GD_ARROW_BMP, DAT_BITMAP, "arrow picture"},
    {GD_MENU_BMP, DAT_BITMAP, "menu picture"},
    {GD_PALETTE_BMP, DAT_PALETTE, "palette"},
};
constexpr int REQUIRED_OBJECTS = GD_COUNT;

// Static, so the text check_datafile returns outlives the datafile it describes; the next failed
// check overwrites it.
char check_message[160];

int object_count(const DATAFILE *data) {
  int n = 0;
  while (data[n].type != DAT_END) ++n;
  return n;
}

// The saved record, or 0 when the entry is missing or is not a number the
// game could have written: a hand-edited or damaged entry must not give a
// negative or made-up record (the library's own reading takes "010" as 8 and
// cuts a too-long number down to whatever its low bits say).
int saved_hiscore() {
  const char *text = get_config_string(CONFIG_SECTION, CONFIG_HISCORE, "0");
  char *end = nullptr;
  // strtol reports an overflow through errno and never clears it, so an earlier error must not
  // linger here.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // strtol would accept leading blanks and a sign, hence the digit test: 1200 passes, while -5,
  // 12x and an empty entry end as 0.
  const bool whole_number =
      end != text && *end == '\0' && std::isdigit(static_cast<unsigned char>(*text));
  // Where long is wider than int, 3000000000 converts without ERANGE and only the INT_MAX test
  // stops it.
  if (!whole_number || errno == ERANGE || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

DATAFILE *load_checked(const std::string &path, std::string &error) {
  DATAFILE *data = load_datafile(path.c_str());
  if (!data) {
    error = "cannot load " + path + ": file missing, unreadable or not a datafile";
    return nullptr;
  }
  if (const char *why = check_datafile(data)) {
    error = "cannot use " + path + ": " + why;
    unload_datafile(data);
    return nullptr;
  }
  return data;
}

}  // namespace

// The observer is told before the library is asked, so it learns of each request whether or not
// the sound can be played.
void play_sound(SAMPLE *sample) {
  if (sound_observer) sound_observer(sample);
  play_sample(sample, 255, 128, 1000, 0);
}

const char *check_datafile(const DATAFILE *data) {
  const int count = object_count(data);
  // The count is tested before a slot's index is used, since a shorter array would be read past
  // its end marker. A datafile with more objects than needed passes.
  if (count < REQUIRED_OBJECTS) {
    snprintf(check_message, sizeof check_message, "it holds %d objects, the game needs %d", count,
             REQUIRED_OBJECTS);
    return check_message;
  }
  for (const ObjectSlot &slot : datafile_contract) {
    // load_resources casts these untyped pointers without another look, so an object of the wrong
    // type has to be caught here.
    if (data[slot.index].type != slot.type || !data[slot.index].dat) {
      snprintf(check_message, sizeof check_message, "object %d should be the %s", slot.index,
               slot.what);
      return check_message;
    }
  }
  return nullptr;
}

bool load_resources(std::string &error) {
  // The library trusts every size in the file and crashes on a damaged one:
  // the file is looked over once, before the first load.
  const std::vector<std::string> places = datafile_places(executable_folder());
  const std::string path = first_existing(places);
  if (path.empty()) {
    error = std::string("cannot load ") + DATAFILE_NAME + ": file not found; looked for";
    const char *separator = " ";
    for (const std::string &place : places) {
      error += separator + place;
      separator = ", ";
    }
    return false;
  }
  if (const char *why = check_datafile_layout(path.c_str())) {
    error = "cannot load " + path + ": " + why;
    return false;
  }
  // The palette must be current while the pictures load, because 256-colour
  // pictures are converted to the screen's depth as they are read.
  game_data = load_checked(path, error);
  if (!game_data) return false;
  // The library keeps its own copy of the colours, so the first datafile can go. Its pictures were
  // converted under the earlier palette and have to be read again.
  set_palette(static_cast<RGB *>(game_data[GD_PALETTE_BMP].dat));
  unload_datafile(game_data);
  game_data = load_checked(path, error);
  if (!game_data) return false;

  pickup_sample = static_cast<SAMPLE *>(game_data[GD_PICKUP_WAV].dat);
  pointer_sprite = static_cast<BITMAP *>(game_data[GD_POINTER_BMP].dat);
  crash_sample = static_cast<SAMPLE *>(game_data[GD_CRASH_WAV].dat);
  rock_bitmap = static_cast<BITMAP *>(game_data[GD_ROCK_BMP].dat);
  game_font = static_cast<FONT *>(game_data[GD_FONT_BMP].dat);
  ship_bitmap = static_cast<BITMAP *>(game_data[GD_SHIP_BMP].dat);
  pickup_bitmap = static_cast<BITMAP *>(game_data[GD_PICKUP_BMP].dat);
  lap_sample = static_cast<SAMPLE *>(game_data[GD_LAP_WAV].dat);
  arrow_sprite = static_cast<BITMAP *>(game_data[GD_ARROW_BMP].dat);
  menu_bitmap = static_cast<BITMAP *>(game_data[GD_MENU_BMP].dat);
  game_palette = static_cast<RGB *>(game_data[GD_PALETTE_BMP].dat);

  back_buffer = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
  if (!back_buffer) {
    error = "cannot create the 640x480 back buffer: out of memory";
    unload_datafile(game_data);
    game_data = nullptr;
    return false;
  }
  hiscore = saved_hiscore();
  // makecol packs a colour for the current pixel format, so these values cannot be compile-time
  // constants.
  text_colour = makecol(255, 255, 255);
  score_colour = makecol(240, 128, 0);
  return true;
}

void free_resources() {
  // This frees the pictures, sounds, font and palette together; destroying one of them separately
  // as well would free it twice.
  unload_datafile(game_data);
  game_data = nullptr;
  ship_bitmap = pickup_bitmap = rock_bitmap = menu_bitmap = pointer_sprite = arrow_sprite = nullptr;
  game_font = nullptr;
  lap_sample = pickup_sample = crash_sample = nullptr;
  game_palette = nullptr;
  destroy_bitmap(back_buffer);
  back_buffer = nullptr;
  set_config_int(CONFIG_SECTION, CONFIG_HISCORE, hiscore);
}
