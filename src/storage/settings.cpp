#include "storage/settings.h"

#include <cstdio>
#include <cstring>

#include <allegro.h>

#include "base/version.h"

Settings settings;

constexpr SettingOption SETTING_OPTIONS[] = {
    {"fps", "fps", "N", &Settings::fps, MIN_FPS, MAX_FPS, true, 0,
     "frames a second; 0 runs unpaced"},
    {"scale", "scale", "N", &Settings::scale, 1, MAX_SCALE, true, 0,
     "window pixels a side for each game pixel; 0 fits the screen"},
    {"demo", "no-demo", nullptr, &Settings::demo, 0, 1, false, 0,
     "never play a demo on the title menu (the key: demo = 0)"},
    {"fullscreen", "fullscreen", nullptr, &Settings::fullscreen, 0, 1, false, 1,
     "cover the screen (F11 switches; the key: fullscreen = 1)"},
    {nullptr, "windowed", nullptr, &Settings::fullscreen, 0, 1, false, 0,
     "open in a window (the key: fullscreen = 0)"},
    {"volume", "volume", "N", &Settings::volume, 0, 100, false, 0,
     "the level of every sound in percent; 0 is silent"},
    {"mute", "mute", nullptr, &Settings::mute, 0, 1, false, 1,
     "start without sound (M switches; the key: mute = 1)"},
    {nullptr, "unmute", nullptr, &Settings::mute, 0, 1, false, 0,
     "start with sound (the key: mute = 0)"},
};
constexpr int OPTION_COUNT = sizeof SETTING_OPTIONS / sizeof SETTING_OPTIONS[0];
const int SETTING_OPTION_COUNT = OPTION_COUNT;

namespace {

// Which settings the command line gave: the configuration file leaves them
// alone. Two options that set one setting (--fullscreen, --windowed) mark both.
bool given[OPTION_COUNT];
// The settings the player switched with a key, and the values they were
// switched to, to be written at the next save.
bool remembered[OPTION_COUNT];
bool server_given = false;
int remembered_value[OPTION_COUNT];

void mark_given(int Settings::*field) {
  for (int i = 0; i < OPTION_COUNT; ++i)
    if (SETTING_OPTIONS[i].field == field) given[i] = true;
}

// In the file, the value reads as every line of the game's section does, the
// record's too: the number it starts with ("30 # smooth" is 30), within the
// option's range. A line the game wrote back after F11 or M, the player's
// comment kept after the new number, so reads as what was switched to.
bool parse_line_value(const SettingOption &option, const char *text, int &value) {
  int number = 0;
  if (!number_of_value(text, number) || !setting_in_range(option, number)) return false;
  value = number;
  return true;
}

}  // namespace

void describe_setting_range(const SettingOption &option, char *text, std::size_t size) {
  std::snprintf(text, size, "%s%d to %d", option.zero_too ? "0 or " : "", option.lo, option.hi);
}

bool setting_in_range(const SettingOption &option, long number) {
  return (number >= option.lo && number <= option.hi) || (option.zero_too && number == 0);
}

void reset_settings() {
  settings = Settings{};
  std::memset(given, 0, sizeof given);
  std::memset(remembered, 0, sizeof remembered);
  server_given = false;
}

const char *server_url_fault(const std::string &url) {
  if (url.empty()) return nullptr;
  if (url.size() > MAX_SERVER_URL) return "it is longer than 256 bytes";
  for (const char c : url)
    if (c <= ' ' || c > '~') return "it holds a blank, a control character or a byte beyond ASCII";
  std::size_t host = 0;
  if (url.compare(0, 7, "http://") == 0) host = 7;
  if (url.compare(0, 8, "https://") == 0) host = 8;
  if (host == 0) return "it starts with neither http:// nor https://";
  if (host == url.size() || url[host] == '/' || url[host] == ':') return "it names no host";
  return nullptr;
}

void give_server(const std::string &url) {
  settings.server = url;
  server_given = true;
}

void give_setting(const SettingOption &option, int value) {
  settings.*option.field = value;
  mark_given(option.field);
}

namespace {

// Takes the settings the command line left alone from the library's current
// configuration.
void read_current_config() {
  for (int i = 0; i < OPTION_COUNT; ++i) {
    const SettingOption &option = SETTING_OPTIONS[i];
    if (given[i] || !option.key) continue;
    const char *text = get_config_string(CONFIG_SECTION, option.key, nullptr);
    if (!text) continue;
    int value = 0;
    if (parse_line_value(option, text, value)) {
      settings.*option.field = value;
    } else {
      char range[64];
      describe_setting_range(option, range, sizeof range);
      std::fprintf(stderr,
                   "%s: ignoring %s = '%s' in the configuration file: expected %s; using %d\n",
                   PROGRAM_NAME, option.key, text, range, settings.*option.field);
    }
  }
}

// The address is the value's first word: what follows a blank is a comment,
// as after a number ("server = https://example.org/ # the club's").
void read_server_config() {
  if (server_given) return;
  const char *text = get_config_string(CONFIG_SECTION, SERVER_KEY, nullptr);
  if (!text) return;
  std::string url(text);
  const std::size_t blank = url.find_first_of(" \t");
  if (blank != std::string::npos) url.resize(blank);
  if (const char *fault = server_url_fault(url)) {
    std::string shown = url.substr(0, 64);
    for (char &c : shown)
      if (c < ' ' || c > '~') c = '?';
    std::fprintf(
        stderr, "%s: ignoring %s = '%s%s' in the configuration file: %s; sending nothing\n",
        PROGRAM_NAME, SERVER_KEY, shown.c_str(), url.size() > shown.size() ? "..." : "", fault);
    settings.server.clear();
    return;
  }
  settings.server = url;
}

// The library reads its configuration as UTF-8 and trusts every sequence it
// meets: a byte from 0xF8 up decodes to a number its encoder loops on for
// ever, and text decoded from UTF-16 led its parser to write past its
// buffers. The game's keys and values are all ASCII, so every byte beyond
// it is read as a '?': nothing the game reads changes, and the library's
// parser sees nothing it can misread.
std::string readable_by_library(const std::string &text) {
  std::string readable = without_byte_order_mark(text);
  for (char &c : readable)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  return readable;
}

// Takes the settings from the file at `path`, the game's own, decoded and
// read as the library reads a configuration. Only a plain file is read:
// opening a FIFO would wait for ever. A file in an encoding the game cannot
// read counts as none; reading the high score says so.
void read_file_settings(const std::string &path) {
  std::string text;
  TextEncoding encoding;
  std::string why;
  if (path.empty() || !read_config_text(path, text, encoding, why)) return;
  const std::string readable = readable_by_library(text);
  push_config_state();
  set_config_data(readable.data(), static_cast<int>(readable.size()));
  read_current_config();
  read_server_config();
  pop_config_state();
}

// The library read its own file at its start, as UTF-8 bytes: a byte-order
// mark made the first line's section name part of a key, a Latin-1 byte ate
// the line end and the bracket after it, and UTF-16 it cannot read at all,
// so the player's [sound] keys went unseen with the game's. Such a file is
// handed to it again as its decoded text, which then stands for the file in
// every section; a file it reads alike stays as the library read it.
void give_library_its_decoded_file(const std::string &path) {
  std::string text;
  TextEncoding encoding;
  std::string why;
  if (path.empty() || !read_config_text(path, text, encoding, why)) return;
  if (library_reads_alike(text, encoding)) return;
  const std::string readable = readable_by_library(text);
  set_config_data(readable.data(), static_cast<int>(readable.size()));
}

}  // namespace

void read_config_settings() {
  give_library_its_decoded_file(read_only_config_path.empty() ? hiscore_path
                                                              : read_only_config_path);
  read_current_config();
  read_server_config();
  // The game's own per-user file comes after the library's, and wins.
  if (!read_only_config_path.empty()) read_file_settings(hiscore_path);
}

void remember_setting(int Settings::*field, int value) {
  for (int i = 0; i < OPTION_COUNT; ++i) {
    if (SETTING_OPTIONS[i].field != field || !SETTING_OPTIONS[i].key) continue;
    remembered[i] = true;
    remembered_value[i] = value;
  }
}

bool save_remembered_settings(const std::string &path, std::string &error) {
  SettingLine lines[OPTION_COUNT];
  int count = 0;
  for (int i = 0; i < OPTION_COUNT; ++i)
    if (remembered[i]) lines[count++] = SettingLine{SETTING_OPTIONS[i].key, remembered_value[i]};
  if (count == 0 || path.empty()) return true;
  return save_setting_lines(path, lines, count, error);
}
