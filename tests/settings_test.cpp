// The settings: defaults, the configuration file's "Gyrovel" section and
// the command line, which wins.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <allegro.h>

#include "app/command_line.h"
#include "game_script.h"
#include "harness.h"
#include "storage/config_file.h"
#include "storage/settings.h"
#include "temp_folder.h"

namespace {

// Runs the parser on `gyrovel ARGS...`, keeping what it printed. The words
// live as long as the object, as a program's arguments do: the parser keeps
// pointers into them (the replay's file).
struct CommandLine {
  // The words are all in place before any pointer is taken: growing the vector afterwards would
  // move the strings and leave argv pointing at freed memory. With `--fps 30`, words holds three
  // strings, so the parser gets a count of 3.
  explicit CommandLine(std::initializer_list<const char *> args) : words{"gyrovel"} {
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    // argv ends with a null pointer, as main's does; the count passed below comes from words and
    // leaves it out.
    argv.push_back(nullptr);
    // Both streams are captured around the one call, so that a test can tell what went to standard
    // output from what went to standard error. Each capture has to be ended before the next
    // CommandLine starts its own.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    launch = parse_command_line(static_cast<int>(words.size()), argv.data());
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
  }
  std::vector<std::string> words;
  Launch launch;
  std::string out;
  std::string err;
};

// Reads the settings from `config` as if it were the configuration file;
// gives what was said on standard error.
std::string read_settings_from(const char *config) {
  // The pushed state keeps the text given here from replacing the configuration already loaded;
  // the pop at the end brings that back. What is read into `settings` stays, and the callers check
  // it. Build a CommandLine first: it puts the defaults back and settles which keys an option has
  // already decided.
  push_config_state();
  set_config_data(config, static_cast<int>(std::string(config).size()));
  testing::internal::CaptureStderr();
  read_config_settings();
  const std::string err = testing::internal::GetCapturedStderr();
  pop_config_state();
  return err;
}

// A literal with NULs in it, whole.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
  // N counts the NUL that ends the literal, so it is dropped, while the NULs inside are kept
  // because the length is given. For the literal "a\0b", N is 4 and the string has 3 bytes.
  return std::string(literal, N - 1);
}

// One row of the table: what is typed after the program's name and what must come of it. In the
// rows that end in a usage error fps is a filler and is not compared.
struct ArgsCase {
  std::initializer_list<const char *> args;
  Launch launch;
  int fps;  // when the game plays
};

// The rows sit on both sides of each limit: 9 and 1001 are refused, 10 and 1000 taken, and 0 is
// taken although it lies below the range. The twenty-digit number fits no 64-bit integer, so an
// overflow must be refused too, not wrapped or clamped. `60fps` and `+60` show that the whole word
// has to be plain digits.
TEST(CommandLineTest, FpsTakesZeroOrTenToAThousandAndTheLastOneWins) {
  const ArgsCase cases[] = {
      {{}, Launch::play, 60},
      {{"--fps", "30"}, Launch::play, 30},
      {{"--fps=0"}, Launch::play, 0},
      {{"--fps", "10"}, Launch::play, 10},
      {{"--fps", "1000"}, Launch::play, 1000},
      {{"--fps", "30", "--fps", "75"}, Launch::play, 75},
      {{"--fps", "9"}, Launch::exit_usage, 0},
      {{"--fps", "1001"}, Launch::exit_usage, 0},
      {{"--fps", "-1"}, Launch::exit_usage, 0},
      {{"--fps", "abc"}, Launch::exit_usage, 0},
      {{"--fps", "100000"}, Launch::exit_usage, 0},
      {{"--fps", "99999999999999999999"}, Launch::exit_usage, 0},
      {{"--fps", "60fps"}, Launch::exit_usage, 0},
      {{"--fps", "+60"}, Launch::exit_usage, 0},
      {{"--fps", ""}, Launch::exit_usage, 0},
      {{"--fps"}, Launch::exit_usage, 0},
      {{"--frobnicate"}, Launch::exit_usage, 0},
      {{"-x"}, Launch::exit_usage, 0},
      {{"-xyz"}, Launch::exit_usage, 0},
      {{"level3"}, Launch::exit_usage, 0},
      {{"--help=now"}, Launch::exit_usage, 0},
  };
  for (const ArgsCase &c : cases) {
    std::string line;
    // Rebuilds the line as it would be typed, so that a failure names its row.
    for (const char *arg : c.args) line += std::string(" ") + arg;
    SCOPED_TRACE("gyrovel" + line);
    // Each run writes the same global `settings`, so a row's values have to be checked before the
    // next row is parsed.
    const CommandLine run(c.args);
    EXPECT_EQ(run.launch, c.launch);
    EXPECT_EQ(run.out, "");
    if (c.launch == Launch::play) {
      EXPECT_EQ(settings.fps, c.fps);
      EXPECT_EQ(run.err, "");
    } else {
      // One line saying what is wrong, then the usage.
      EXPECT_TRUE(std::regex_search(run.err, std::regex("^gyrovel: [^\n]+\nusage: gyrovel ")))
          << run.err;
    }
  }
}

TEST(CommandLineTest, ScaleTakesZeroForAutomaticOrOneToFour) {
  const struct {
    std::initializer_list<const char *> args;
    Launch launch;
    int scale;
  } cases[] = {
      {{}, Launch::play, AUTO_SCALE},
      {{"--scale", "0"}, Launch::play, AUTO_SCALE},
      {{"--scale", "1"}, Launch::play, 1},
      {{"--scale=4", "--fps", "30"}, Launch::play, 4},
      {{"--scale", "5"}, Launch::exit_usage, 0},
      {{"--scale", "-1"}, Launch::exit_usage, 0},
      {{"--scale", "2x"}, Launch::exit_usage, 0},
      {{"--scale"}, Launch::exit_usage, 0},
  };
  for (const auto &c : cases) {
    std::string line;
    for (const char *arg : c.args) line += std::string(" ") + arg;
    SCOPED_TRACE("gyrovel" + line);
    const CommandLine run(c.args);
    EXPECT_EQ(run.launch, c.launch);
    if (c.launch == Launch::play) {
      EXPECT_EQ(settings.scale, c.scale);
    }
  }

  // Now option and file together. The file's scale is used because no option gave one. Its fps of
  // 5 is out of range, but `--fps 30` has already decided that key, so the entry is passed over
  // without a warning.
  harness::start();
  const char *config = "[Gyrovel]\nscale = 3\nfps = 5\n";
  const CommandLine run({"--fps", "30"});
  const std::string err = read_settings_from(config);
  EXPECT_EQ(settings.scale, 3);
  EXPECT_EQ(settings.fps, 30);
  EXPECT_EQ(err, "");
  harness::reset();
}

// The flag can only turn the demo off, and giving it a value is a usage error. In the file the key
// takes 0 or 1; anything else is warned about and leaves the default of 1.
TEST(CommandLineTest, NoDemoIsAFlagAndBeatsTheDemoKey) {
  const CommandLine plain({});
  // Checked before the next CommandLine is built, since that one overwrites `settings.demo`.
  EXPECT_EQ(settings.demo, 1);
  const CommandLine no_demo({"--no-demo"});
  EXPECT_EQ(no_demo.launch, Launch::play);
  EXPECT_EQ(settings.demo, 0);
  const CommandLine valued({"--no-demo=1"});
  EXPECT_EQ(valued.launch, Launch::exit_usage);

  harness::start();
  const struct {
    const char *config;
    std::initializer_list<const char *> args;
    int demo;
    bool warns;
  } cases[] = {
      {"[Gyrovel]\ndemo = 0\n", {}, 0, false},
      {"[Gyrovel]\ndemo = 1\n", {"--no-demo"}, 0, false},
      {"[Gyrovel]\ndemo = yes\n", {}, 1, true},
      {"[Gyrovel]\ndemo = 2\n", {}, 1, true},
  };
  // The option is parsed before the file is read, so in the second row the file's `demo = 1` comes
  // last and still must not undo `--no-demo`.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.config);
    const CommandLine run(c.args);
    const std::string err = read_settings_from(c.config);
    EXPECT_EQ(settings.demo, c.demo);
    EXPECT_EQ(err.empty(), !c.warns) << err;
  }
  harness::reset();
}

// A replay to watch or to verify: the file goes with the option, settings
// still apply, and one replay at a time.
TEST(CommandLineTest, ReplayAndVerifyReplayTakeOneFile) {
  // A null file marks the rows that must be refused: no file after the option, two replay options
  // at once, or a stray second file.
  const struct {
    std::initializer_list<const char *> args;
    Launch launch;
    const char *file;
  } cases[] = {
      {{"--replay", "a.gvr"}, Launch::replay, "a.gvr"},
      {{"--replay=b.gvr", "--fps", "30"}, Launch::replay, "b.gvr"},
      {{"--verify-replay", "c.gvr"}, Launch::verify, "c.gvr"},
      {{"--replay"}, Launch::exit_usage, nullptr},
      {{"--verify-replay"}, Launch::exit_usage, nullptr},
      {{"--replay", "a.gvr", "--verify-replay", "a.gvr"}, Launch::exit_usage, nullptr},
      {{"--replay", "a.gvr", "b.gvr"}, Launch::exit_usage, nullptr},
  };
  for (const auto &c : cases) {
    const CommandLine run(c.args);
    // Taking the first word as the message needs at least one argument in the row; an empty list
    // would have nothing to read there.
    EXPECT_EQ(run.launch, c.launch) << *c.args.begin();
    if (c.file) {
      ASSERT_NE(replay_argument, nullptr);
      // replay_argument points into the words of `run`, so it has to be compared while `run` is
      // still in scope.
      EXPECT_STREQ(replay_argument, c.file);
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_TRUE(std::regex_search(run.err, std::regex("^gyrovel: [^\n]+\nusage: gyrovel ")))
          << run.err;
    }
  }
  // This object is gone at the end of the statement, and replay_argument with it points at nothing
  // valid. What is checked next is therefore fps, a plain number that outlives it.
  EXPECT_EQ(CommandLine({"--replay=a.gvr", "--fps", "30"}).launch, Launch::replay);
  EXPECT_EQ(settings.fps, 30);
}

// `--verify` qualifies `--scores` and may stand before or after it; alone it is an error.
// Combining `--scores` with either replay option, in either order, is refused, as is a stray word.
TEST(CommandLineTest, ScoresTakesVerifyAndNothingElseOfTheReplays) {
  const struct {
    std::initializer_list<const char *> args;
    Launch launch;
    bool verify;
  } cases[] = {
      {{"--scores"}, Launch::scores, false},
      {{"--scores", "--verify"}, Launch::scores, true},
      {{"--verify", "--scores"}, Launch::scores, true},
      {{"--verify"}, Launch::exit_usage, false},
      {{"--scores", "--replay", "a.gvr"}, Launch::exit_usage, false},
      {{"--verify-replay", "a.gvr", "--scores"}, Launch::exit_usage, false},
      {{"--scores", "x"}, Launch::exit_usage, false},
  };
  for (const auto &c : cases) {
    const CommandLine run(c.args);
    SCOPED_TRACE(*c.args.begin());
    EXPECT_EQ(run.launch, c.launch);
    if (c.launch == Launch::scores) {
      // Compared just in the accepted rows; the false in the refused ones is a filler.
      EXPECT_EQ(scores_verify, c.verify);
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_TRUE(std::regex_search(run.err, std::regex("^gyrovel: [^\n]+\nusage: gyrovel ")))
          << run.err;
    }
  }
}

TEST(CommandLineTest, SubmitTakesOneReplayAndANameWorldTakesNeither) {
  const struct {
    std::initializer_list<const char *> args;
    Launch launch;
    const char *file, *name;
  } cases[] = {
      {{"--submit", "a.gvr"}, Launch::submit, "a.gvr", nullptr},
      {{"--name", "Ace", "--submit", "a.gvr"}, Launch::submit, "a.gvr", "Ace"},
      {{"--world"}, Launch::world, nullptr, nullptr},
      {{"--world", "--server", "http://127.0.0.1:1"}, Launch::world, nullptr, nullptr},
      {{"--submit"}, Launch::exit_usage, nullptr, nullptr},
      {{"--submit", "a.gvr", "--replay", "b.gvr"}, Launch::exit_usage, nullptr, nullptr},
      {{"--submit", "a.gvr", "--world"}, Launch::exit_usage, nullptr, nullptr},
      {{"--world", "--scores"}, Launch::exit_usage, nullptr, nullptr},
      {{"--world", "--name", "Ace"}, Launch::exit_usage, nullptr, nullptr},
      {{"--name", "Ace"}, Launch::exit_usage, nullptr, nullptr},
      {{"--world", "x"}, Launch::exit_usage, nullptr, nullptr},
  };
  for (const auto &c : cases) {
    std::string line;
    for (const char *arg : c.args) line += std::string(" ") + arg;
    SCOPED_TRACE("gyrovel" + line);
    const CommandLine run(c.args);
    EXPECT_EQ(run.launch, c.launch);
    if (c.launch == Launch::exit_usage) {
      EXPECT_TRUE(std::regex_search(run.err, std::regex("^gyrovel: [^\n]+\nusage: gyrovel ")))
          << run.err;
      continue;
    }
    EXPECT_EQ(run.err, "");
    EXPECT_STREQ(replay_argument ? replay_argument : "", c.file ? c.file : "");
    EXPECT_STREQ(name_argument ? name_argument : "", c.name ? c.name : "");
  }
}

// Asking for help or the version is a success, so the text belongs on standard output and standard
// error stays empty. The help is asked for after a valid `--fps 30`, to show that it need not come
// first.
TEST(CommandLineTest, HelpAndVersionPrintOnStandardOutput) {
  const CommandLine help({"--fps", "30", "--help"});
  EXPECT_EQ(help.launch, Launch::exit_ok);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(std::regex_search(help.out, std::regex("^usage: gyrovel ")));
  // These are looked for as plain text anywhere in the help, so rewording one there means changing
  // it here.
  for (const char *option : {"--fps N", "--replay FILE", "--verify-replay FILE",
                             "R on the title menu", "--help", "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_NE(help.out.find("0 or 10 to 1000, default 60"), std::string::npos) << help.out;

  const CommandLine version({"--version"});
  EXPECT_EQ(version.launch, Launch::exit_ok);
  EXPECT_EQ(version.err, "");
  // A match of the whole output, not a search: one line with a three-part number and nothing
  // before or after it.
  EXPECT_TRUE(std::regex_match(version.out, std::regex("gyrovel [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.out;
}

// One row: the file's text, the arguments, the fps that must result and whether the file draws a
// warning. The name appears in the trace of a failure.
struct ConfigCase {
  const char *name;
  const char *config;
  std::initializer_list<const char *> args;
  int fps;
  bool warns;
};

TEST(ConfigTest, FileSetsWhatTheCommandLineLeavesAndABadEntryKeepsTheDefault) {
  harness::start();
  const ConfigCase cases[] = {
      {"no entry", "[Gyrovel]\nhiscore = 5\n", {}, 60, false},
      {"an entry", "[Gyrovel]\nfps = 30\n", {}, 30, false},
      {"unpaced", "[Gyrovel]\nfps=0\n", {}, 0, false},
      {"another section's", "[Other]\nfps = 30\n", {}, 60, false},
      {"the option wins", "[Gyrovel]\nfps = 30\n", {"--fps", "45"}, 45, false},
      {"not a number", "[Gyrovel]\nfps = fast\n", {}, 60, true},
      {"out of range", "[Gyrovel]\nfps = 5\n", {}, 60, true},
      {"empty, which the library reads as none", "[Gyrovel]\nfps =\n", {}, 60, false},
      {"a bad entry the option overrides", "[Gyrovel]\nfps = fast\n", {"--fps", "0"}, 0, false},
  };
  for (const ConfigCase &c : cases) {
    SCOPED_TRACE(c.name);
    const CommandLine run(c.args);
    // A refused command line would make the checks on the file meaningless, so the test stops
    // here.
    ASSERT_EQ(run.launch, Launch::play);
    const std::string err = read_settings_from(c.config);
    EXPECT_EQ(settings.fps, c.fps);
    if (c.warns) {
      // The whole of standard error has to be a single line that names the key and then the value
      // used instead, 60. A second line, or a warning about another key, fails the match.
      EXPECT_TRUE(std::regex_match(err, std::regex("gyrovel: [^\n]*fps[^\n]*60[^\n]*\n"))) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
  harness::reset();
}

// Every line of the section reads as the record's line does: the number its
// value starts with, whatever follows ignored, so a comment after it is no
// fault; always in decimal. The game's own reading of the line, which tells
// whether a save must write it, takes the same number.
TEST(ConfigTest, EverySettingLineReadsAsTheRecordsLine) {
  harness::start();
  const struct {
    const char *line;
    int Settings::*field;
    int value;  // what the setting is after the line is read
    bool warns;
  } cases[] = {
      {"fps = 30 # smooth", &Settings::fps, 30, false},
      {"fps=30#smooth", &Settings::fps, 30, false},
      {"fps = 30 ; as in an INI file", &Settings::fps, 30, false},
      {"fps = 60abc", &Settings::fps, 60, false},
      {"fps = +30", &Settings::fps, 30, false},
      {"fps = 010", &Settings::fps, 10, false},
      {"fps == 30", &Settings::fps, 30, false},
      {"fps = 0 # unpaced", &Settings::fps, 0, false},
      {"fps = 1e3", &Settings::fps, 60, true},
      {"fps = -30 # slower", &Settings::fps, 60, true},
      {"fps = # none", &Settings::fps, 60, true},
      {"scale = 2 # big", &Settings::scale, 2, false},
      {"scale = 2x", &Settings::scale, 2, false},
      {"scale = 5 # too big", &Settings::scale, AUTO_SCALE, true},
      {"demo = 0 # never", &Settings::demo, 0, false},
      {"fullscreen = 1 # F11 switches", &Settings::fullscreen, 1, false},
      {"volume = 50 # half", &Settings::volume, 50, false},
      {"volume = 50%", &Settings::volume, 50, false},
      {"volume = 0.5", &Settings::volume, 0, false},
      {"volume = 99999999999 # loud", &Settings::volume, 100, true},
      {"mute = 1 # off", &Settings::mute, 1, false},
      {"mute = 0 # sound on", &Settings::mute, 0, false},
      {"mute = yes # off", &Settings::mute, 0, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    const std::string config = std::string("[Gyrovel]\r\n") + c.line + "\r\n";
    const CommandLine run({});
    const std::string err = read_settings_from(config.c_str());
    EXPECT_EQ(settings.*c.field, c.value);
    EXPECT_EQ(err.empty(), !c.warns) << err;
    if (c.warns) continue;
    const std::string key(c.line, std::strcspn(c.line, " ="));
    int saved = -1;
    EXPECT_TRUE(number_in(config, key.c_str(), saved));
    EXPECT_EQ(saved, c.value);
  }
  harness::reset();
}

// F11 or M written over any line the section held, the comment after it
// kept: the line then reads as what was switched to, at the next start, with
// no warning, and a save after that writes nothing more.
TEST(ConfigTest, ALineTheGameWritesReadsBackAsWhatItWasSwitchedTo) {
  harness::start();
  const script::TempFolder temp("gyrovel-switched");
  ASSERT_TRUE(temp.ready());
  const std::string folder = temp.u8();
  const std::string path = folder + "/allegro.cfg";
  const auto bytes = [&path] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const struct {
    const char *before;
    int Settings::*field;
    int switched_to;
    const char *after;
  } cases[] = {
      {"mute = 0 # sound on", &Settings::mute, 1, "mute = 1 # sound on"},
      {"mute = 1 # off", &Settings::mute, 0, "mute = 0 # off"},
      {"fullscreen = 0 # windowed", &Settings::fullscreen, 1, "fullscreen = 1 # windowed"},
      {"fullscreen=1#x", &Settings::fullscreen, 0, "fullscreen=0#x"},
      {"mute = 0 ; INI", &Settings::mute, 1, "mute = 1 ; INI"},
      {"mute = 0abc", &Settings::mute, 1, "mute = 1abc"},
      {"mute = +0", &Settings::mute, 1, "mute = 1"},
      {"fullscreen == 1", &Settings::fullscreen, 0, "fullscreen == 0"},
      {"mute = on", &Settings::mute, 1, "mute = 1"},
      {"mute = # off", &Settings::mute, 1, "mute = 1"},
      {"mute =", &Settings::mute, 1, "mute = 1"},
      {"mute = 7 # warned about, so 0", &Settings::mute, 1, "mute = 1 # warned about, so 0"},
      {"mute = 99999999999", &Settings::mute, 1, "mute = 1"},
      // Lines as the library reads them, which the game read otherwise.
      {"mute 1", &Settings::mute, 0, "mute 0"},
      {"mute", &Settings::mute, 1, "mute = 1"},
      {"mute x = 1", &Settings::mute, 1, "mute = 1"},
      {"mute#x = 1", &Settings::mute, 1, "mute = 1"},
      {"mute\v= 1", &Settings::mute, 0, "mute\v= 0"},
      {"[broken\nmute = 0", &Settings::mute, 1, "[broken\nmute = 1"},
      {"[x]\n[Gyrovel]x\nmute = 0", &Settings::mute, 1, "mute = 1\n[x]\n[Gyrovel]x\nmute = 0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.before);
    std::ofstream(path, std::ios::binary) << "[Gyrovel]\nhiscore = 12 # best\n" << c.before << "\n";
    const CommandLine run({});
    remember_setting(c.field, c.switched_to);
    std::string why;
    ASSERT_TRUE(save_remembered_settings(path, why)) << why;
    const std::string written = bytes();
    EXPECT_EQ(written, std::string("[Gyrovel]\nhiscore = 12 # best\n") + c.after + "\n");

    const CommandLine next_start({});
    EXPECT_EQ(read_settings_from(written.c_str()), "");
    EXPECT_EQ(settings.*c.field, c.switched_to);
    remember_setting(c.field, c.switched_to);
    ASSERT_TRUE(save_remembered_settings(path, why)) << why;
    EXPECT_EQ(bytes(), written);
  }
  const CommandLine reset({});
  harness::reset();
}

// Files other editors write: a byte-order mark before the section (Notepad),
// which the library alone would miss, old Mac line ends, or UTF-16, which
// it cannot read at all (Notepad's "Unicode"). Read in the library's file
// and in the game's per-user one.
TEST(ConfigTest, FilesFromOtherEditorsAreRead) {
  harness::start();
  const script::TempFolder temp("gyrovel-settings");
  ASSERT_TRUE(temp.ready());
  const std::string folder = temp.u8();
  const std::string library_file = folder + "/allegro.cfg";
  const std::string own_file = folder + "/gyrovel.cfg";
  const std::pair<const char *, std::string> cases[] = {
      {"a byte-order mark", "\xef\xbb\xbf[Gyrovel]\r\nfps = 30\r\n"},
      {"CR-only line ends", "[sound]\rdigi_card = 0\r[Gyrovel]\rfps = 30\r"},
      {"UTF-16 little endian", bytes("\xff\xfe[\0G\0y\0r\0o\0v\0e\0l\0]\0\r\0\n\0"
                                     "f\0p\0s\0=\0\x33\0\x30\0\r\0\n\0")},
      {"UTF-16 big endian", bytes("\xfe\xff\0[\0G\0y\0r\0o\0v\0e\0l\0]\0\n"
                                  "\0f\0p\0s\0 \0=\0 \0\x33\0\x30")},
  };
  for (const auto &[what, text] : cases) {
    SCOPED_TRACE(what);
    for (const bool per_user : {false, true}) {
      SCOPED_TRACE(per_user ? "the per-user file" : "the library's file");
      std::ofstream(per_user ? own_file : library_file, std::ios::binary) << text;
      if (per_user) std::ofstream(library_file, std::ios::binary) << "[sound]\n";
      hiscore_path = per_user ? own_file : library_file;
      if (per_user) read_only_config_path = library_file;
      const CommandLine run({});
      // The library has read its file, as it does at start-up.
      push_config_state();
      set_config_file(library_file.c_str());
      testing::internal::CaptureStderr();
      read_config_settings();
      const std::string err = testing::internal::GetCapturedStderr();
      pop_config_state();
      EXPECT_EQ(settings.fps, 30);
      EXPECT_EQ(err, "");
      hiscore_path.clear();
      read_only_config_path.clear();
    }
  }
  harness::reset();
}

// Fullscreen, the mute and the volume: an option pair or a number each,
// their keys read from the file unless an option wins, a bad value warned
// about in one line and left at the default.
TEST(ConfigTest, FullscreenMuteAndVolumeComeFromTheFileOrTheCommandLine) {
  // The options come in pairs, so either can undo the file's value, and of two opposite ones the
  // last wins: `--fullscreen --windowed` gives 0. Volume runs from 0 to 100, with both ends taken
  // and -1 and 101 refused.
  harness::start();
  const struct {
    const char *config;
    std::initializer_list<const char *> args;
    int fullscreen, mute, volume;
    const char *warns;  // the key named in the warning, or nullptr
  } cases[] = {
      {"", {}, 0, 0, 100, nullptr},
      {"[Gyrovel]\nfullscreen = 1\nmute = 1\nvolume = 60\n", {}, 1, 1, 60, nullptr},
      {"[Gyrovel]\nfullscreen = 1\n", {"--windowed"}, 0, 0, 100, nullptr},
      {"[Gyrovel]\nfullscreen = 0\n", {"--fullscreen"}, 1, 0, 100, nullptr},
      {"[Gyrovel]\nfullscreen = 1\n", {"--fullscreen", "--windowed"}, 0, 0, 100, nullptr},
      {"[Gyrovel]\nmute = 1\n", {"--unmute"}, 0, 0, 100, nullptr},
      {"", {"--mute", "--volume", "0"}, 0, 1, 0, nullptr},
      {"[Gyrovel]\nvolume = 20\n", {"--volume", "100"}, 0, 0, 100, nullptr},
      {"[Gyrovel]\nvolume = 101\n", {}, 0, 0, 100, "volume"},
      {"[Gyrovel]\nvolume = -1\n", {}, 0, 0, 100, "volume"},
      {"[Gyrovel]\nvolume = loud\n", {}, 0, 0, 100, "volume"},
      {"[Gyrovel]\nfullscreen = yes\n", {}, 0, 0, 100, "fullscreen"},
      {"[Gyrovel]\nmute = 2\n", {}, 0, 0, 100, "mute"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.config);
    const CommandLine run(c.args);
    ASSERT_EQ(run.launch, Launch::play) << run.err;
    const std::string err = read_settings_from(c.config);
    EXPECT_EQ(settings.fullscreen, c.fullscreen);
    EXPECT_EQ(settings.mute, c.mute);
    EXPECT_EQ(settings.volume, c.volume);
    if (c.warns) {
      // The pattern is built around the row's key and must match all of standard error, so one
      // warning about the right key is accepted and a second one is not.
      EXPECT_TRUE(
          std::regex_match(err, std::regex(std::string("gyrovel: [^\n]*") + c.warns + "[^\n]*\n")))
          << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
  // What the file gets a warning for, the command line refuses outright. An empty value counts as
  // bad here too, where an empty fps entry in the file passes as no entry at all.
  for (const char *bad : {"101", "-5", "50%", ""}) {
    const CommandLine run({"--volume", bad});
    EXPECT_EQ(run.launch, Launch::exit_usage) << bad;
  }
  const CommandLine help({"--help"});
  for (const char *option : {"--fullscreen", "--windowed", "--volume N", "--mute", "--unmute"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  harness::reset();
}

// Nothing is sent anywhere unless the player names a server: the file's
// address, the option's over it, and a bad one said in one line and
// dropped, whichever way it came.
TEST(ConfigTest, TheServerIsNoneUnlessGivenAndABadAddressIsOneLine) {
  harness::start();
  const std::string long_url = "https://" + std::string(MAX_SERVER_URL, 'a') + "/";
  const struct {
    std::string config;
    std::initializer_list<const char *> args;
    Launch launch;
    const char *server;
    bool warns;
  } cases[] = {
      {"", {}, Launch::play, "", false},
      {"[Gyrovel]\nserver = https://scores.example/\n",
       {},
       Launch::play,
       "https://scores.example/",
       false},
      {"[Gyrovel]\nserver = http://127.0.0.1:8080/ # the club's\n",
       {},
       Launch::play,
       "http://127.0.0.1:8080/",
       false},
      {"[Gyrovel]\nserver = https://a.example/\n",
       {"--server", "http://b.example"},
       Launch::play,
       "http://b.example",
       false},
      {"[Gyrovel]\nserver = https://a.example/\n", {"--server", ""}, Launch::play, "", false},
      {"[Gyrovel]\nserver =\n", {}, Launch::play, "", false},
      {"[Gyrovel]\nserver = ftp://a.example/\n", {}, Launch::play, "", true},
      {"[Gyrovel]\nserver = scores.example\n", {}, Launch::play, "", true},
      {"[Gyrovel]\nserver = https://\n", {}, Launch::play, "", true},
      {"[Gyrovel]\nserver = https://:80/\n", {}, Launch::play, "", true},
      {"[Gyrovel]\nserver = https://a\x01"
       "b/\n",
       {},
       Launch::play,
       "",
       true},
      {"[Gyrovel]\nserver = https://caf\xc3\xa9.example/\n", {}, Launch::play, "", true},
      {"[Gyrovel]\nserver = " + long_url + "\n", {}, Launch::play, "", true},
      {"", {"--server", "gopher://a.example/"}, Launch::exit_usage, "", true},
      {"", {"--server", "https://a b/"}, Launch::exit_usage, "", true},
      {"", {"--server", "https://a\tb/"}, Launch::exit_usage, "", true},
      {"", {"--server", long_url.c_str()}, Launch::exit_usage, "", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.config);
    const CommandLine run(c.args);
    ASSERT_EQ(run.launch, c.launch);
    std::string err = run.err;
    if (c.launch == Launch::play) {
      err += read_settings_from(c.config.c_str());
      EXPECT_EQ(settings.server, c.server);
    }
    if (c.warns) {
      EXPECT_TRUE(std::regex_match(err, std::regex("gyrovel: [^\n]*server[^\n]*\n"))) << err;
      EXPECT_LT(err.size(), 200u) << "the address is shown cut short";
    } else {
      EXPECT_EQ(err, "");
    }
  }
  const CommandLine help({"--help"});
  EXPECT_NE(help.out.find("--server URL"), std::string::npos);
  harness::reset();
}

// A switch with F11 or M is written at the next save, only its own line;
// an option given for one run is not, and a file that already says so
// stays as it is.
TEST(ConfigTest, OnlyTheSettingsSwitchedWithAKeyAreWritten) {
  harness::start();
  const script::TempFolder temp("gyrovel-remember");
  ASSERT_TRUE(temp.ready());
  const std::string folder = temp.u8();
  const std::string path = folder + "/allegro.cfg";
  const std::string before = "# mine\r\n[Gyrovel]\r\nhiscore = 12 # best\r\nfullscreen=0\r\n";
  std::ofstream(path, std::ios::binary) << before;
  const auto bytes = [&path] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  std::string why;

  const CommandLine run({"--fullscreen", "--volume", "40"});
  ASSERT_TRUE(save_remembered_settings(path, why)) << why;
  EXPECT_EQ(bytes(), before) << "nothing switched: nothing written";

  remember_setting(&Settings::mute, 1);
  remember_setting(&Settings::fullscreen, 1);
  remember_setting(&Settings::fullscreen, 0);  // switched twice: back to where the file has it
  ASSERT_TRUE(save_remembered_settings(path, why)) << why;
  EXPECT_EQ(bytes(), before + "mute = 1\r\n");

  const auto modified = std::filesystem::last_write_time(std::filesystem::u8path(path));
  ASSERT_TRUE(save_remembered_settings(path, why)) << why;
  EXPECT_EQ(std::filesystem::last_write_time(std::filesystem::u8path(path)), modified);
  remember_setting(&Settings::fullscreen, 1);
  ASSERT_TRUE(save_remembered_settings(path, why)) << why;
  EXPECT_EQ(bytes(), "# mine\r\n[Gyrovel]\r\nhiscore = 12 # best\r\nfullscreen=1\r\nmute = 1\r\n");

  const CommandLine reset({});
  harness::reset();
}

}  // namespace
