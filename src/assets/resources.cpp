#include "assets/resources.h"

#include <cstdio>
#include <type_traits>

#include "assets/datafile_layout.h"
#include "gyrovel_dat.h"
#include "storage/paths.h"
#include "storage/replay.h"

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

std::uint64_t datafile_hash = 0;

namespace {

// Points one of the globals above at a loaded object, or at nothing.
template <auto &GLOBAL>
void point_global(void *object) {
  GLOBAL = static_cast<std::remove_reference_t<decltype(GLOBAL)>>(object);
}

// The palette is read once, from the datafile itself, while loading: no
// global keeps it.
void point_nowhere(void *) {}

}  // namespace

#define GYROVEL_OBJECT(id, type, what, global) \
  { GD_##id, type, #id, what, point_global<global> }
const DatafileObject DATAFILE_CONTRACT[] = {
    GYROVEL_OBJECT(PICKUP_WAV, DAT_SAMPLE, "pickup sound", pickup_sample),
    GYROVEL_OBJECT(POINTER_BMP, DAT_BITMAP, "pointer picture", pointer_sprite),
    GYROVEL_OBJECT(CRASH_WAV, DAT_SAMPLE, "crash sound", crash_sample),
    GYROVEL_OBJECT(ROCK_BMP, DAT_BITMAP, "rock picture", rock_bitmap),
    GYROVEL_OBJECT(FONT_BMP, DAT_FONT, "font", game_font),
    GYROVEL_OBJECT(SHIP_BMP, DAT_BITMAP, "ship picture", ship_bitmap),
    GYROVEL_OBJECT(PICKUP_BMP, DAT_BITMAP, "pickup picture", pickup_bitmap),
    GYROVEL_OBJECT(LAP_WAV, DAT_SAMPLE, "lap sound", lap_sample),
    GYROVEL_OBJECT(ARROW_BMP, DAT_BITMAP, "arrow picture", arrow_sprite),
    GYROVEL_OBJECT(MENU_BMP, DAT_BITMAP, "menu picture", menu_bitmap),
    {GD_PALETTE_BMP, DAT_PALETTE, "PALETTE_BMP", "palette", point_nowhere},
};
#undef GYROVEL_OBJECT
const int DATAFILE_OBJECTS = sizeof DATAFILE_CONTRACT / sizeof DATAFILE_CONTRACT[0];
static_assert(DATAFILE_OBJECTS == GD_COUNT, "every object of the datafile has its line here");

namespace {

// Holds the reason check_datafile returns. The next failing check overwrites it, so a caller that
// keeps the text must copy it, as load_checked does.
char check_message[160];

// Chains twelve bytes per object, in file order, into one FNV-1a hash; objects past those the game
// takes count too. Altering the facts, their order or their width changes the hash of an unchanged
// datafile, and replays carry that hash.
std::uint64_t rules_hash(const DATAFILE *data) {
  std::uint64_t hash = FNV_START;
  for (int i = 0; data[i].type != DAT_END; ++i) {
    std::int32_t facts[3] = {data[i].type, 0, 0};
    if (data[i].type == DAT_BITMAP) {
      const BITMAP *bmp = static_cast<const BITMAP *>(data[i].dat);
      facts[1] = bmp->w;
      facts[2] = bmp->h;
    }
    for (const std::int32_t fact : facts) {
      std::uint8_t le[4];
      // Lowest byte first whatever the machine's byte order, so the hash is the same everywhere: a
      // width of 300 gives 44, 1, 0, 0.
      for (int b = 0; b < 4; ++b) le[b] = static_cast<std::uint8_t>(fact >> (8 * b));
      hash = fnv1a(le, sizeof le, hash);
    }
  }
  return hash;
}

int object_count(const DATAFILE *data) {
  int n = 0;
  while (data[n].type != DAT_END) ++n;
  return n;
}

// On success the caller owns the datafile. On failure nothing stays loaded, and `error` names the
// path and the reason.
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

// The order matters: the count makes the indexing below valid, and the type check makes the ship's
// cast valid. Extra objects are accepted. With a 640-pixel screen the ship's limit is 128, so 128
// passes and 129 is refused.
const char *check_datafile(const DATAFILE *data) {
  const int count = object_count(data);
  if (count < DATAFILE_OBJECTS) {
    snprintf(check_message, sizeof check_message, "it holds %d objects, the game needs %d", count,
             DATAFILE_OBJECTS);
    return check_message;
  }
  for (const DatafileObject &object : DATAFILE_CONTRACT) {
    if (data[object.index].type != object.type || !data[object.index].dat) {
      snprintf(check_message, sizeof check_message, "object %d should be the %s", object.index,
               object.what);
      return check_message;
    }
  }
  const int ship_width = static_cast<const BITMAP *>(data[GD_SHIP_BMP].dat)->w;
  if (ship_width > SHIP_WIDTH_LIMIT) {
    snprintf(check_message, sizeof check_message,
             "the ship picture is %d pixels wide, and the game can lay out items around a ship "
             "of at most %d",
             ship_width, SHIP_WIDTH_LIMIT);
    return check_message;
  }
  return nullptr;
}

bool load_resources(std::string &error) {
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
  // The library trusts every size in the file and crashes on a damaged one:
  // the file is looked over once, before the first load.
  if (const char *why = check_datafile_layout(path.c_str())) {
    error = "cannot load " + path + ": " + why;
    return false;
  }
  // The palette must be current while the pictures load, because 256-colour
  // pictures are converted to the screen's depth as they are read.
  game_data = load_checked(path, error);
  if (!game_data) return false;
  set_palette(static_cast<RGB *>(game_data[GD_PALETTE_BMP].dat));
  unload_datafile(game_data);
  game_data = load_checked(path, error);
  if (!game_data) return false;

  for (const DatafileObject &object : DATAFILE_CONTRACT) {
    object.point_at(game_data[object.index].dat);
  }
  datafile_hash = rules_hash(game_data);
  return true;
}

void free_resources() {
  unload_datafile(game_data);
  game_data = nullptr;
  for (const DatafileObject &object : DATAFILE_CONTRACT) object.point_at(nullptr);
}
