#pragma once
// The command line: the settings' options, which win over the configuration
// file for one run, and the shell's own (--replay, --scores, --help...),
// which say what the run is for.

// What the command line asks of the run.
enum class Launch {
  play,        // the options, if any, are in `settings`
  replay,      // --replay FILE: watch a recorded game (replay_argument), then quit
  verify,      // --verify-replay FILE: play it without a window and compare
  scores,      // --scores: print the table of best games (scores_verify: re-run each)
  submit,      // --submit FILE: send a replay to the world table, wait for its verdict
  world,       // --world: print the world table
  exit_ok,     // --help or --version has printed its text
  exit_usage,  // a bad option: the error and the usage are on standard error
};
// The FILE of --replay, --verify-replay or --submit.
extern const char *replay_argument;
// --name NAME beside --submit: the name to register when none is kept; nullptr.
extern const char *name_argument;
// --verify beside --scores: every entry's replay is played again.
extern bool scores_verify;
// Exit status after a bad command line.
constexpr int EXIT_USAGE = 2;

// Parses the command line with getopt_long into `settings`, starting from
// the defaults. It needs nothing of the library, so --help and --version
// work without a display.
Launch parse_command_line(int argc, char **argv);
