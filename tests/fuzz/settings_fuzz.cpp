// The settings on any bytes: the words of a command line, then, after the
// first empty word, the text of the configuration file, both the library's
// own and the game's per-user one. Nothing may crash or hang, every setting
// the game runs with is one it accepts, and F11 and M, written to the file,
// read back at the next start as what they were switched to.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include <allegro.h>

#include "app/command_line.h"
#include "base/sound.h"
#include "storage/config_file.h"
#include "storage/settings.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

std::string folder;

void remove_folder() {
  std::remove(hiscore_path.c_str());
  std::remove(read_only_config_path.c_str());
  rmdir(folder.c_str());
}

void write_file(const std::string &path, const std::string &bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

bool valid_fps(int fps) { return fps == 0 || (fps >= MIN_FPS && fps <= MAX_FPS); }
bool valid_scale(int scale) { return scale == AUTO_SCALE || (scale >= 1 && scale <= MAX_SCALE); }
bool valid_switch(int value) { return value == 0 || value == 1; }
bool valid_settings() {
  return valid_fps(settings.fps) && valid_scale(settings.scale) && valid_switch(settings.demo) &&
         valid_switch(settings.fullscreen) && valid_switch(settings.mute) && settings.volume >= 0 &&
         settings.volume <= MAX_VOLUME && !server_url_fault(settings.server);
}

void parse_no_options() {
  char program[] = "gyrovel";
  char *argv[] = {program, nullptr};
  parse_command_line(1, argv);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) std::abort();
  set_config_data("", 0);
  char name[] = "/tmp/gyrovel-fuzz-XXXXXX";
  if (!mkdtemp(name)) std::abort();
  folder = name;
  read_only_config_path = folder + "/allegro.cfg";
  hiscore_path = folder + "/gyrovel.cfg";
  write_file(read_only_config_path, "");
  std::atexit(remove_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  // Words end at NUL bytes; an empty word ends the command line.
  std::vector<std::string> words{"gyrovel"};
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\0', at);
    const std::string word = bytes.substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? bytes.size() : end + 1;
    if (word.empty()) break;
    words.push_back(word);
  }
  const std::string config = bytes.substr(at);
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  if (parse_command_line(static_cast<int>(words.size()), argv.data()) != Launch::play) return 0;
  require(valid_settings());
  // As at start-up: the library has read its own file (here as nothing; the
  // game hands it a file it could not read as bytes).
  set_config_data("", 0);
  write_file(read_only_config_path, config);
  write_file(hiscore_path, config);
  read_config_settings();
  require(valid_settings());

  // F11 and M pressed: their lines go to the per-user file, unless it cannot
  // be read or written, and count at the next start without options.
  const int fullscreen = 1 - settings.fullscreen;
  const int mute = 1 - settings.mute;
  remember_setting(&Settings::fullscreen, fullscreen);
  remember_setting(&Settings::mute, mute);
  std::string why;
  if (!save_remembered_settings(hiscore_path, why)) return 0;
  read_hiscore(hiscore_path, why);
  if (!why.empty()) return 0;
  parse_no_options();
  set_config_data("", 0);
  read_config_settings();
  require(valid_settings());
  require(settings.fullscreen == fullscreen && settings.mute == mute);
  return 0;
}
