// The game's start-up on any bytes as its datafile, all in one process as a
// player's many starts would not be: the look over the file, the two loads
// around the palette, the check of what was loaded, then every picture and
// the font drawn as the game draws them. Whatever the bytes, nothing may
// crash, read or write out of bounds, or ask for more memory than a sane
// file could need; and what one run leaves in the heap must not change the
// verdict of the next.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <allegro.h>

#include "app/startup.h"
#include "assets/resources.h"
#include "base/geometry.h"
#include "screen/canvas.h"

namespace {

std::string folder;
std::string datafile;
int first_folder = -1;  // the working folder libFuzzer's own paths are relative to

void remove_folder() {
  std::remove(datafile.c_str());
  rmdir(folder.c_str());
}

void write_datafile(const std::uint8_t *data, std::size_t size) {
  std::FILE *f = std::fopen(datafile.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// Where the game draws pictures: inside the screen and over each edge.
constexpr int PLACES[][2] = {
    {0, 0}, {SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2}, {-5, -7}, {SCREEN_WIDTH - 3, SCREEN_HEIGHT - 2}};
constexpr int ANGLES[] = {0, 37, 64, 200};  // the library's 256ths of a turn

void draw_everything() {
  for (int i = 0; i < DATAFILE_OBJECTS; ++i) {
    const DatafileObject &object = DATAFILE_CONTRACT[i];
    if (object.type != DAT_BITMAP) continue;
    BITMAP *picture = static_cast<BITMAP *>(game_data[object.index].dat);
    for (const auto &place : PLACES) {
      blit(picture, back_buffer, 0, 0, place[0], place[1], picture->w, picture->h);
      draw_sprite(back_buffer, picture, place[0], place[1]);
      for (const int angle : ANGLES)
        rotate_sprite(back_buffer, picture, place[0], place[1], itofix(angle));
    }
  }
  char every_character[96];
  for (int c = 32; c < 127; ++c) every_character[c - 32] = static_cast<char>(c);
  every_character[95] = '\0';
  for (const auto &place : PLACES) {
    textout_ex(back_buffer, game_font, every_character, place[0], place[1], text_colour, -1);
    textout_centre_ex(back_buffer, game_font, every_character, place[0], place[1], score_colour, 0);
  }
  text_length(game_font, every_character);
  text_height(game_font);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) std::abort();
  set_color_depth(16);
  set_config_data("", 0);
  screen = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
  char name[] = "/tmp/gyrovel-fuzz-XXXXXX";
  first_folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!mkdtemp(name) || first_folder < 0) std::abort();
  folder = name;
  datafile = folder + "/" + DATAFILE_NAME;
  std::atexit(remove_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  write_datafile(data, size);
  // The game looks for its datafile in the working folder first.
  if (chdir(folder.c_str()) != 0) std::abort();
  std::string error;
  if (load_game_resources(error)) {
    draw_everything();
    free_game_resources();
  }
  if (fchdir(first_folder) != 0) std::abort();
  return 0;
}
