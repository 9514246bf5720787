#include "storage/settings.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <getopt.h>

#include <allegro.h>

#include "platform/platform.h"

#ifndef GYROVEL_VERSION
#error "GYROVEL_VERSION comes from the project's version in the top CMakeLists.txt"
#endif

const char GAME_VERSION[] = GYROVEL_VERSION;
Settings settings;
const char *replay_argument = nullptr;
bool scores_verify = false;

namespace {

constexpr const char *PROGRAM = "gyrovel";

// One row per setting: its key in the configuration file, its long option
// and the values it takes. A setting is an int; an option without an
// argument (arg nullptr) is a flag that sets flag_value.
struct Option {
  const char *key;
  const char *name;  // --name on the command line
  const char *arg;   // the argument's name in the usage; nullptr: a flag
  int Settings::*field;
  int lo, hi;      // the valid values...
  bool zero_too;   // ...and 0, which switches the setting off
  int flag_value;  // what the flag sets
  const char *help;
};

constexpr Option options[] = {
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
constexpr int OPTION_COUNT = sizeof options / sizeof options[0];
// The long options after the settings' own.
constexpr int HELP_INDEX = OPTION_COUNT;
constexpr int VERSION_INDEX = OPTION_COUNT + 1;
constexpr int REPLAY_INDEX = OPTION_COUNT + 2;
constexpr int VERIFY_INDEX = OPTION_COUNT + 3;
constexpr int SCORES_INDEX = OPTION_COUNT + 4;
constexpr int SCORES_VERIFY_INDEX = OPTION_COUNT + 5;
constexpr int LONG_OPTIONS = OPTION_COUNT + 6;
constexpr int USAGE_COLUMN = 22;  // where the help texts start

// Which settings the command line gave: the configuration file leaves them
// alone. Two options that set one setting (--fullscreen, --windowed) mark both.
bool given[OPTION_COUNT];
// The settings the player switched with a key, to be written at the next save.
bool remembered[OPTION_COUNT];

void mark_given(int Settings::*field) {
  for (int i = 0; i < OPTION_COUNT; ++i)
    if (options[i].field == field) given[i] = true;
}

void describe_range(const Option &option, char *text, std::size_t size) {
  std::snprintf(text, size, "%s%d to %d", option.zero_too ? "0 or " : "", option.lo, option.hi);
}

bool in_range(const Option &option, long number) {
  return (number >= option.lo && number <= option.hi) || (option.zero_too && number == 0);
}

// On the command line, a whole number in decimal digits within the option's
// range: "1e3", "60fps", "+60" and " 60" are no values. A slip there is told
// at once, with the usage, and the player types the option again.
bool parse_argument(const Option &option, const char *text, int &value) {
  const char *digits = text[0] == '-' ? text + 1 : text;
  if (!std::isdigit(static_cast<unsigned char>(digits[0]))) return false;
  char *end = nullptr;
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  if (*end != '\0' || errno == ERANGE || !in_range(option, number)) return false;
  value = static_cast<int>(number);
  return true;
}

// In the file, the value reads as every line of the game's section does, the
// record's too: the number it starts with ("30 # smooth" is 30), within the
// option's range. A line the game wrote back after F11 or M, the player's
// comment kept after the new number, so reads as what was switched to.
bool parse_line_value(const Option &option, const char *text, int &value) {
  int number = 0;
  if (!number_of_value(text, number) || !in_range(option, number)) return false;
  value = number;
  return true;
}

void print_usage(std::FILE *out) {
  std::fprintf(out, "usage: %s [OPTION]...\n", PROGRAM);
  char left[64];
  char range[64];
  for (const Option &option : options) {
    std::snprintf(left, sizeof left, "--%s%s%s", option.name, option.arg ? " " : "",
                  option.arg ? option.arg : "");
    if (option.arg) {
      describe_range(option, range, sizeof range);
      std::fprintf(out, "  %-*s%s (%s, default %d)\n", USAGE_COLUMN, left, option.help, range,
                   Settings{}.*option.field);
    } else {
      std::fprintf(out, "  %-*s%s\n", USAGE_COLUMN, left, option.help);
    }
  }
  std::fprintf(out, "  %-*s%s\n", USAGE_COLUMN, "--replay FILE",
               "watch a recorded game (R on the title menu: the last one)");
  std::fprintf(out, "  %-*s%s\n", USAGE_COLUMN, "--verify-replay FILE",
               "play a recorded game without a window, check its score");
  std::fprintf(out, "  %-*s%s\n", USAGE_COLUMN, "--scores",
               "print the table of your ten best games (H on the title menu)");
  std::fprintf(out, "  %-*s%s\n", USAGE_COLUMN, "--scores --verify",
               "and play each one's replay again to check its line");
  std::fprintf(out, "  %-*s%s\n", USAGE_COLUMN, "--help", "print this help and exit");
  std::fprintf(out, "  %-*s%s\n", USAGE_COLUMN, "--version", "print the version and exit");
  std::fprintf(out,
               "An option wins over its key in the \"%s\" section of the\n"
               "library's configuration file, allegro.cfg, or, where that\n"
               "cannot be written, of\n"
               "  %s\n"
               "Every game is kept as a replay: last.gvr and best.gvr in\n"
               "  %s\n"
               "and each game on the table of best games as one of its own.\n",
               CONFIG_SECTION, PER_USER_PLACES.config_file, PER_USER_PLACES.data_folder);
}

Launch misuse(const char *format, const char *what) {
  std::fprintf(stderr, "%s: ", PROGRAM);
  std::fprintf(stderr, format, what);
  std::fputc('\n', stderr);
  print_usage(stderr);
  return Launch::exit_usage;
}

}  // namespace

Launch parse_command_line(int argc, char **argv) {
  settings = Settings{};
  std::memset(given, 0, sizeof given);
  std::memset(remembered, 0, sizeof remembered);

  replay_argument = nullptr;
  scores_verify = false;
  bool scores_asked = false;
  Launch launch = Launch::play;
  option long_options[LONG_OPTIONS + 1] = {};
  for (int i = 0; i < OPTION_COUNT; ++i)
    long_options[i] = {options[i].name, options[i].arg ? required_argument : no_argument, nullptr,
                       0};
  long_options[HELP_INDEX] = {"help", no_argument, nullptr, 0};
  long_options[VERSION_INDEX] = {"version", no_argument, nullptr, 0};
  long_options[REPLAY_INDEX] = {"replay", required_argument, nullptr, 0};
  long_options[VERIFY_INDEX] = {"verify-replay", required_argument, nullptr, 0};
  long_options[SCORES_INDEX] = {"scores", no_argument, nullptr, 0};
  long_options[SCORES_VERIFY_INDEX] = {"verify", no_argument, nullptr, 0};

  // Our own messages, one line each; the leading ':' tells a missing value
  // from an unknown option. optind 0 starts getopt afresh on every call.
  opterr = 0;
  optind = 0;
  for (;;) {
    int index = -1;
    const int code = getopt_long(argc, argv, ":", long_options, &index);
    if (code == -1) break;
    if (code == ':') return misuse("option '%s' needs a value", argv[optind - 1]);
    if (code != 0) {
      // A short option may share its word with others: name it alone.
      char short_option[] = {'-', static_cast<char>(optopt), '\0'};
      return misuse("unrecognised option '%s'", optopt ? short_option : argv[optind - 1]);
    }
    if (index == HELP_INDEX) {
      print_usage(stdout);
      return Launch::exit_ok;
    }
    if (index == VERSION_INDEX) {
      std::printf("%s %s\n", PROGRAM, GAME_VERSION);
      return Launch::exit_ok;
    }
    if (index == REPLAY_INDEX || index == VERIFY_INDEX) {
      if (replay_argument) return misuse("%s", "one replay at a time");
      replay_argument = optarg;
      launch = index == REPLAY_INDEX ? Launch::replay : Launch::verify;
      continue;
    }
    if (index == SCORES_INDEX) {
      scores_asked = true;
      continue;
    }
    if (index == SCORES_VERIFY_INDEX) {
      scores_verify = true;
      continue;
    }
    const Option &option = options[index];
    int value = option.flag_value;
    if (option.arg && !parse_argument(option, optarg, value)) {
      char range[64];
      describe_range(option, range, sizeof range);
      std::fprintf(stderr, "%s: invalid value '%s' for --%s: expected %s\n", PROGRAM, optarg,
                   option.name, range);
      print_usage(stderr);
      return Launch::exit_usage;
    }
    settings.*option.field = value;
    mark_given(option.field);
  }
  if (optind < argc) return misuse("unexpected argument '%s'", argv[optind]);
  if (scores_verify && !scores_asked) return misuse("%s", "--verify goes with --scores");
  if (scores_asked && replay_argument) return misuse("%s", "--scores goes with no replay");
  return scores_asked ? Launch::scores : launch;
}

namespace {

// Takes the settings the command line left alone from the library's current
// configuration.
void read_current_config() {
  for (int i = 0; i < OPTION_COUNT; ++i) {
    const Option &option = options[i];
    if (given[i] || !option.key) continue;
    const char *text = get_config_string(CONFIG_SECTION, option.key, nullptr);
    if (!text) continue;
    int value = 0;
    if (parse_line_value(option, text, value)) {
      settings.*option.field = value;
    } else {
      char range[64];
      describe_range(option, range, sizeof range);
      std::fprintf(stderr,
                   "%s: ignoring %s = '%s' in the configuration file: expected %s; using %d\n",
                   PROGRAM, option.key, text, range, settings.*option.field);
    }
  }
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
  // The game's own per-user file comes after the library's, and wins.
  if (!read_only_config_path.empty()) read_file_settings(hiscore_path);
}

void remember_setting(int Settings::*field) {
  for (int i = 0; i < OPTION_COUNT; ++i)
    if (options[i].field == field && options[i].key) remembered[i] = true;
}

bool save_remembered_settings(const std::string &path, std::string &error) {
  SettingLine lines[OPTION_COUNT];
  int count = 0;
  for (int i = 0; i < OPTION_COUNT; ++i)
    if (remembered[i]) lines[count++] = SettingLine{options[i].key, settings.*options[i].field};
  if (count == 0 || path.empty()) return true;
  return save_setting_lines(path, lines, count, error);
}
