// Writes what the window tests need to know about the game as JSON, from
// the game's own tables and the packed datafile, so that the tests keep no
// copies: the screen, the ship's start, the datafile's objects (with each
// picture's size as packed), the menu's hot spots, the top line and where a
// replay's header keeps its final score.
//
//   write_facts gyrovel.dat FACTS.json
#include <allegro.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/best_games_layout.h"
#include "app/hot_spots.h"
#include "app/world_layout.h"
#include "assets/resources.h"
#include "base/geometry.h"
#include "base/hud.h"
#include "play/demo.h"
#include "play/game.h"
#include "storage/replay.h"

namespace {

// The four letters of a datafile type, "BMP " for DAT_BITMAP.
std::string type_name(int type) {
  std::string name;
  for (int shift = 24; shift >= 0; shift -= 8) name += static_cast<char>((type >> shift) & 0xff);
  return name;
}

// The source file the build packs an object from: dat names objects after
// their files, "ship.bmp" becoming SHIP_BMP.
std::string file_name(const char *object_name) {
  std::string file;
  for (const char *c = object_name; *c; ++c) {
    file += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  const std::string::size_type dot = file.rfind('_');
  if (dot != std::string::npos) file[dot] = '.';
  return file;
}

void write_ink(std::FILE *out, const char *name, const Ink &ink, const char *after) {
  std::fprintf(out, "    \"%s\": [%d, %d, %d]%s\n", name, ink.r, ink.g, ink.b, after);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_facts gyrovel.dat FACTS.json\n");
    return 2;
  }
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    std::fprintf(stderr, "write_facts: the library did not start\n");
    return 1;
  }
  set_color_depth(16);
  DATAFILE *data = load_datafile(argv[1]);
  if (!data) {
    std::fprintf(stderr, "write_facts: cannot load %s\n", argv[1]);
    return 1;
  }
  std::FILE *out = std::fopen(argv[2], "w");
  if (!out) {
    std::fprintf(stderr, "write_facts: cannot write %s\n", argv[2]);
    unload_datafile(data);
    return 1;
  }

  std::fprintf(out, "{\n");
  std::fprintf(out, "  \"screen\": {\"width\": %d, \"height\": %d, \"centre\": [%d, %d]},\n",
               SCREEN_WIDTH, SCREEN_HEIGHT, CENTRE_X, CENTRE_Y);
  std::fprintf(out, "  \"ship_start\": [%d, %d],\n", SHIP_START_X, SHIP_START_Y);

  std::fprintf(out, "  \"objects\": [\n");
  for (int i = 0; i < DATAFILE_OBJECTS; ++i) {
    const DatafileObject &object = DATAFILE_CONTRACT[i];
    std::fprintf(out,
                 "    {\"index\": %d, \"name\": \"%s\", \"file\": \"%s\", \"type\": \"%s\", "
                 "\"what\": \"%s\"",
                 object.index, object.name, file_name(object.name).c_str(),
                 type_name(object.type).c_str(), object.what);
    if (object.type == DAT_BITMAP) {
      const BITMAP *picture = static_cast<const BITMAP *>(data[object.index].dat);
      std::fprintf(out, ", \"width\": %d, \"height\": %d", picture->w, picture->h);
    }
    std::fprintf(out, "}%s\n", i + 1 < DATAFILE_OBJECTS ? "," : "");
  }
  std::fprintf(out, "  ],\n");

  const int spots = sizeof HOT_SPOTS / sizeof HOT_SPOTS[0];
  std::fprintf(out, "  \"hot_spot_radius\": %d,\n", HOT_SPOT_RADIUS);
  std::fprintf(out, "  \"hot_spots\": [\n");
  for (int i = 0; i < spots; ++i) {
    const HotSpot &s = HOT_SPOTS[i];
    std::fprintf(out, "    {\"label\": \"%s\", \"x\": %d, \"y\": %d}%s\n", s.label, s.x, s.y,
                 i + 1 < spots ? "," : "");
  }
  std::fprintf(out, "  ],\n");

  // Where "Demo" and "Replay" are centred.
  std::fprintf(out, "  \"foot_label\": [%d, %d],\n", DEMO_LABEL_X, DEMO_LABEL_Y);
  // The rows a notice ("Sound off") is centred in, below the label.
  std::fprintf(out, "  \"notice_rows\": [%d, %d],\n", NOTICE_TOP, NOTICE_ROWS);
  std::fprintf(out, "  \"top_line_height\": %d,\n", HUD_HEIGHT);
  std::fprintf(out, "  \"top_line\": [\n");
  for (int slot = 0; slot < HUD_SLOT_COUNT; ++slot) {
    const HudText &t = HUD_TEXTS[slot];
    std::fprintf(out, "    {\"format\": \"%s\", \"x\": %d, \"y\": %d, \"ink\": \"%s\"}%s\n",
                 t.format, t.x, HUD_Y, t.score_ink ? "score" : "text",
                 slot + 1 < HUD_SLOT_COUNT ? "," : "");
  }
  std::fprintf(out, "  ],\n");
  // The table of best games: its title, its rows and its columns.
  std::fprintf(out,
               "  \"scores\": {\"title\": \"%s\", \"title_y\": %d, \"first_row_y\": %d, "
               "\"row_step\": %d, \"columns\": [\n",
               SCORES_TITLE, SCORES_TITLE_Y, SCORES_FIRST_ROW_Y, SCORES_ROW_STEP);
  for (int i = 0; i < SCORE_COLUMN_COUNT; ++i) {
    const ScoreColumnSpot &c = SCORE_COLUMNS[i];
    std::fprintf(out, "    {\"head\": \"%s\", \"x\": %d, \"right\": %s}%s\n", c.head, c.x,
                 c.right ? "true" : "false", i + 1 < SCORE_COLUMN_COUNT ? "," : "");
  }
  std::fprintf(out, "  ]},\n");
  // The name screen and the world table's page.
  std::fprintf(out,
               "  \"name_screen\": {\"title\": \"%s\", \"title_y\": %d, \"text_y\": %d, "
               "\"status_y\": %d, \"taken\": \"%s\"},\n",
               NAME_TITLE, NAME_TITLE_Y, NAME_TEXT_Y, NAME_STATUS_Y, NAME_TAKEN);
  std::fprintf(out,
               "  \"world_page\": {\"title\": \"%s\", \"status_y\": %d, \"own_y\": %d, "
               "\"fetched\": \"%s\", \"own_rank\": \"%s\", \"to_world\": \"%s\", "
               "\"turn_x\": %d, \"turn_y\": %d, \"name_x\": %d},\n",
               WORLD_TITLE, WORLD_STATUS_Y, WORLD_OWN_Y, WORLD_FETCHED, WORLD_OWN_RANK, TO_WORLD,
               TURN_X, TURN_Y, WORLD_COLUMNS[SCORES_PLAYED].x);
  std::fprintf(out,
               "  \"refused_screen\": {\"title\": \"%s\", \"title_y\": %d, \"game\": \"%s\", "
               "\"first_y\": %d},\n",
               REFUSED_TITLE, REFUSED_TITLE_Y, REFUSAL_GAME, REFUSAL_FIRST_Y);
  std::fprintf(out, "  \"replay_score_at\": %zu,\n", REPLAY_AT_SCORE);
  std::fprintf(out, "  \"inks\": {\n");
  write_ink(out, "text", TEXT_INK, ",");
  write_ink(out, "score", SCORE_INK, "");
  std::fprintf(out, "  }\n}\n");

  const bool written = std::fclose(out) == 0;
  unload_datafile(data);
  if (!written) std::fprintf(stderr, "write_facts: cannot write %s\n", argv[2]);
  return written ? 0 : 1;
}
END_OF_MAIN()
