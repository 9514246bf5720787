#include "app/command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <getopt.h>

#include "base/version.h"
#include "platform/platform.h"
#include "storage/config_file.h"
#include "storage/settings.h"

const char *replay_argument = nullptr;
const char *name_argument = nullptr;
bool scores_verify = false;

namespace {

// The shell's own options, which getopt_long is given after the settings'
// own, in this order.
enum ShellOption {
  HELP,
  VERSION,
  REPLAY,
  VERIFY_REPLAY,
  SCORES,
  SCORES_VERIFY,
  SERVER,
  SUBMIT,
  NAME,
  WORLD,
  SHELL_OPTIONS
};
constexpr option SHELL_LONG_OPTIONS[SHELL_OPTIONS] = {
    {"help", no_argument, nullptr, 0},         {"version", no_argument, nullptr, 0},
    {"replay", required_argument, nullptr, 0}, {"verify-replay", required_argument, nullptr, 0},
    {"scores", no_argument, nullptr, 0},       {"verify", no_argument, nullptr, 0},
    {"server", required_argument, nullptr, 0}, {"submit", required_argument, nullptr, 0},
    {"name", required_argument, nullptr, 0},   {"world", no_argument, nullptr, 0},
};
constexpr int USAGE_COLUMN = 22;  // where the help texts start

// Every long option, the settings' first, ended as getopt_long wants.
std::vector<option> long_options() {
  std::vector<option> all;
  for (int i = 0; i < SETTING_OPTION_COUNT; ++i) {
    const SettingOption &setting = SETTING_OPTIONS[i];
    all.push_back({setting.name, setting.arg ? required_argument : no_argument, nullptr, 0});
  }
  all.insert(all.end(), SHELL_LONG_OPTIONS, SHELL_LONG_OPTIONS + SHELL_OPTIONS);
  all.push_back({});
  return all;
}

// On the command line, a whole number in decimal digits within the option's
// range: "1e3", "60fps", "+60" and " 60" are no values. A slip there is told
// at once, with the usage, and the player types the option again.
bool parse_argument(const SettingOption &option, const char *text, int &value) {
  const char *digits = text[0] == '-' ? text + 1 : text;
  if (!std::isdigit(static_cast<unsigned char>(digits[0]))) return false;
  char *end = nullptr;
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  if (*end != '\0' || errno == ERANGE || !setting_in_range(option, number)) return false;
  value = static_cast<int>(number);
  return true;
}

void print_usage(std::FILE *out) {
  std::fprintf(out, "usage: %s [OPTION]...\n", PROGRAM_NAME);
  char left[64];
  char range[64];
  for (int i = 0; i < SETTING_OPTION_COUNT; ++i) {
    const SettingOption &option = SETTING_OPTIONS[i];
    std::snprintf(left, sizeof left, "--%s%s%s", option.name, option.arg ? " " : "",
                  option.arg ? option.arg : "");
    if (option.arg) {
      describe_setting_range(option, range, sizeof range);
      std::fprintf(out, "  %-*s%s (%s, default %d)\n", USAGE_COLUMN, left, option.help, range,
                   Settings{}.*option.field);
    } else {
      std::fprintf(out, "  %-*s%s\n", USAGE_COLUMN, left, option.help);
    }
  }
  std::fprintf(out, "  %-*s%s\n", USAGE_COLUMN, "--server URL",
               "the world table's address, an http or https URL (none by default: nothing "
               "is sent; the key: server = URL)");
  std::fprintf(out, "  %-*s%s\n", USAGE_COLUMN, "--replay FILE",
               "watch a recorded game (R on the title menu: the last one)");
  std::fprintf(out, "  %-*s%s\n", USAGE_COLUMN, "--verify-replay FILE",
               "play a recorded game without a window, check its score");
  std::fprintf(out, "  %-*s%s\n", USAGE_COLUMN, "--scores",
               "print the table of your ten best games (H on the title menu)");
  std::fprintf(out, "  %-*s%s\n", USAGE_COLUMN, "--scores --verify",
               "and play each one's replay again to check its line");
  std::fprintf(out, "  %-*s%s\n", USAGE_COLUMN, "--submit FILE",
               "send a replay to the world table and wait for its verdict");
  std::fprintf(out, "  %-*s%s\n", USAGE_COLUMN, "--submit FILE --name NAME",
               "the same, registering NAME first when none is kept");
  std::fprintf(out, "  %-*s%s\n", USAGE_COLUMN, "--world", "print the world table's best games");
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
  std::fprintf(stderr, "%s: ", PROGRAM_NAME);
  std::fprintf(stderr, format, what);
  std::fputc('\n', stderr);
  print_usage(stderr);
  return Launch::exit_usage;
}

// What the options read so far ask for, and whether the reading goes on:
// --help, --version and a slip end it, with what the run does then.
struct Reading {
  Launch launch = Launch::play;
  bool scores = false;  // --scores was given
  bool world = false;   // --world was given
  bool done = false;
};

void end_with(Reading &reading, Launch launch) {
  reading.launch = launch;
  reading.done = true;
}

void take_shell_option(ShellOption which, Reading &reading) {
  switch (which) {
    case HELP: print_usage(stdout); return end_with(reading, Launch::exit_ok);
    case VERSION:
      std::printf("%s %s\n", PROGRAM_NAME, GAME_VERSION);
      return end_with(reading, Launch::exit_ok);
    case REPLAY:
    case VERIFY_REPLAY:
    case SUBMIT:
      if (replay_argument) return end_with(reading, misuse("%s", "one replay at a time"));
      replay_argument = optarg;
      reading.launch = which == REPLAY          ? Launch::replay
                       : which == VERIFY_REPLAY ? Launch::verify
                                                : Launch::submit;
      return;
    case NAME: name_argument = optarg; return;
    case WORLD: reading.world = true; return;
    case SCORES: reading.scores = true; return;
    case SCORES_VERIFY: scores_verify = true; return;
    case SERVER:
      if (const char *fault = server_url_fault(optarg)) {
        // One line: the address may be long, and the usage would bury it.
        std::fprintf(stderr, "%s: invalid value for --server: %s\n", PROGRAM_NAME, fault);
        return end_with(reading, Launch::exit_usage);
      }
      give_server(optarg);
      return;
    case SHELL_OPTIONS: break;
  }
}

void take_setting_option(const SettingOption &option, Reading &reading) {
  int value = option.flag_value;
  if (option.arg && !parse_argument(option, optarg, value)) {
    char range[64];
    describe_setting_range(option, range, sizeof range);
    std::fprintf(stderr, "%s: invalid value '%s' for --%s: expected %s\n", PROGRAM_NAME, optarg,
                 option.name, range);
    print_usage(stderr);
    return end_with(reading, Launch::exit_usage);
  }
  give_setting(option, value);
}

// A word getopt_long took for no option of ours (`code` as it gave it).
Launch refuse_word(int code, char **argv) {
  if (code == ':') return misuse("option '%s' needs a value", argv[optind - 1]);
  // A short option may share its word with others: name it alone.
  char short_option[] = {'-', static_cast<char>(optopt), '\0'};
  return misuse("unrecognised option '%s'", optopt ? short_option : argv[optind - 1]);
}

// The launch once every option is read, unless what is left or the options
// together make no sense.
Launch launch_after_options(const Reading &reading, int argc, char **argv) {
  if (optind < argc) return misuse("unexpected argument '%s'", argv[optind]);
  if (scores_verify && !reading.scores) return misuse("%s", "--verify goes with --scores");
  if (reading.scores && replay_argument) return misuse("%s", "--scores goes with no replay");
  if (reading.world && (replay_argument || reading.scores))
    return misuse("%s", "--world goes with no replay and no --scores");
  if (name_argument && reading.launch != Launch::submit)
    return misuse("%s", "--name goes with --submit");
  if (reading.world) return Launch::world;
  return reading.scores ? Launch::scores : reading.launch;
}

}  // namespace

Launch parse_command_line(int argc, char **argv) {
  reset_settings();
  replay_argument = nullptr;
  name_argument = nullptr;
  scores_verify = false;
  const std::vector<option> options = long_options();
  Reading reading;
  // Our own messages, one line each; the leading ':' tells a missing value
  // from an unknown option. optind 0 starts getopt afresh on every call.
  opterr = 0;
  optind = 0;
  for (;;) {
    int index = -1;
    const int code = getopt_long(argc, argv, ":", options.data(), &index);
    if (code == -1) break;
    if (code != 0) return refuse_word(code, argv);
    if (index < SETTING_OPTION_COUNT)
      take_setting_option(SETTING_OPTIONS[index], reading);
    else
      take_shell_option(static_cast<ShellOption>(index - SETTING_OPTION_COUNT), reading);
    if (reading.done) return reading.launch;
  }
  return launch_after_options(reading, argc, argv);
}
