// The high score in the configuration file: the game changes only its own
// line of a file the player may have edited and other programs share, a save
// leaves the old file or the new one and never a cut one, a failed save says
// why, and the record never goes down.
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "base/version.h"
#include "harness.h"
#include "storage/config_file.h"
#include "storage/replay_files.h"
#include "storage/safe_write.h"
#include "storage/score_table.h"
#include "storage/settings.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A literal with NULs in it, whole.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// A private folder, gone with the test.
class ConfigFolder : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ready());
    folder_ = temp_.u8();
    path_ = folder_ + "/allegro.cfg";
  }

  // The names in the folder: a save must leave no file of its own behind.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto &entry : fs::directory_iterator(folder_))
      found.push_back(entry.path().filename().string());
    return found;
  }

  script::TempFolder temp_{"gyrovel-config"};
  std::string folder_;
  std::string path_;
};

struct EditCase {
  const char *what;
  std::string before;
  std::string after;  // with the high score set to 5
};

// Every other byte stays as it was: comments, spacing, line ends, other
// sections, bytes that are not UTF-8, NULs and binary junk.
TEST(ConfigEdit, ChangesOnlyTheHiscoreLine) {
  const EditCase cases[] = {
      {"no file yet", "", "[Gyrovel]\nhiscore = 5\n"},
      {"no section", "[sound]\ndigi_card = 0\n",
       "[sound]\ndigi_card = 0\n\n[Gyrovel]\nhiscore = 5\n"},
      {"no section, no last newline", "[sound]\ndigi_card=0",
       "[sound]\ndigi_card=0\n\n[Gyrovel]\nhiscore = 5\n"},
      {"no section, CRLF, comments and trailing blanks", "; note\r\n[other]\r\nk=v  \r\n",
       "; note\r\n[other]\r\nk=v  \r\n\r\n[Gyrovel]\r\nhiscore = 5\r\n"},
      {"compact entry with trailing blanks", "[Gyrovel]\nhiscore=12  \n# mine\n",
       "[Gyrovel]\nhiscore=5  \n# mine\n"},
      {"CRLF", "[Gyrovel]\r\nhiscore = 777\r\n[x]\r\ny = 1\r\n",
       "[Gyrovel]\r\nhiscore = 5\r\n[x]\r\ny = 1\r\n"},
      {"Latin-1 at the end of the line before the section",
       "[a]\nname = caf\xe9\n[Gyrovel]\nhiscore = 777\n",
       "[a]\nname = caf\xe9\n[Gyrovel]\nhiscore = 5\n"},
      {"a NUL and a line of binary junk",
       bytes("[a]\n\0\x01\xff\xfe junk\n[Gyrovel]\nhiscore = 3\n[b]\nk = v\n"),
       bytes("[a]\n\0\x01\xff\xfe junk\n[Gyrovel]\nhiscore = 5\n[b]\nk = v\n")},
      {"the section without the key", "[Gyrovel]\nother = 1\n\n[b]\nk=v\n",
       "[Gyrovel]\nother = 1\nhiscore = 5\n\n[b]\nk=v\n"},
      {"the section without the key, at the end without a newline", "[Gyrovel]\nother = 1",
       "[Gyrovel]\nother = 1\nhiscore = 5\n"},
      {"a duplicated section: the first entry is the one",
       "[Gyrovel]\na=1\n[b]\n[Gyrovel]\nhiscore = 7\nhiscore = 8\n",
       "[Gyrovel]\na=1\n[b]\n[Gyrovel]\nhiscore = 5\nhiscore = 8\n"},
      {"a second section, neither with the key: it goes in the first",
       "[Gyrovel]\na=1\n\n[b]\nk=v\n[Gyrovel]\nc=2\n",
       "[Gyrovel]\na=1\nhiscore = 5\n\n[b]\nk=v\n[Gyrovel]\nc=2\n"},
      {"a second section after an empty first", "[Gyrovel]\n[b]\n[Gyrovel]\nc=2\n",
       "[Gyrovel]\nhiscore = 5\n[b]\n[Gyrovel]\nc=2\n"},
      {"names in another case, as the library reads them", "[gyrovel]\nHISCORE = 4\n",
       "[gyrovel]\nHISCORE = 5\n"},
      {"a commented-out entry", "[Gyrovel]\n# hiscore = 99\nhiscore = 4\n",
       "[Gyrovel]\n# hiscore = 99\nhiscore = 5\n"},
      {"the key in another section only", "[other]\nhiscore = 99\n",
       "[other]\nhiscore = 99\n\n[Gyrovel]\nhiscore = 5\n"},
      {"an entry with no value", "[Gyrovel]\nhiscore =\n", "[Gyrovel]\nhiscore = 5\n"},
      {"a comment after the number", "[Gyrovel]\nhiscore = 2 # my best\n",
       "[Gyrovel]\nhiscore = 5 # my best\n"},
      {"a sign and letters around the number", "[Gyrovel]\nhiscore = +2abc\n",
       "[Gyrovel]\nhiscore = 5abc\n"},
      {"no number at all", "[Gyrovel]\nhiscore = none yet\n", "[Gyrovel]\nhiscore = 5\n"},
      {"a byte-order mark before the section", "\xef\xbb\xbf[Gyrovel]\nhiscore = 3\n",
       "\xef\xbb\xbf[Gyrovel]\nhiscore = 5\n"},
      {"a byte-order mark and no section", "\xef\xbb\xbf[sound]\r\ndigi_card = 0\r\n",
       "\xef\xbb\xbf[sound]\r\ndigi_card = 0\r\n\r\n[Gyrovel]\r\nhiscore = 5\r\n"},
      {"a byte-order mark alone", "\xef\xbb\xbf", "\xef\xbb\xbf[Gyrovel]\nhiscore = 5\n"},
      {"CR-only line ends", "[sound]\rdigi_card = 0\r[Gyrovel]\rhiscore = 3\r[x]\ry = 1\r",
       "[sound]\rdigi_card = 0\r[Gyrovel]\rhiscore = 5\r[x]\ry = 1\r"},
      {"CR-only line ends, no section", "[sound]\rdigi_card = 0",
       "[sound]\rdigi_card = 0\r\r[Gyrovel]\rhiscore = 5\r"},
      {"CR-only line ends, the section without the key", "[Gyrovel]\rfps = 30\r\r[x]\r",
       "[Gyrovel]\rfps = 30\rhiscore = 5\r\r[x]\r"},
      {"LF CR line ends, as the library reads them", "[Gyrovel]\n\rfps = 30\n\r",
       "[Gyrovel]\n\rfps = 30\n\rhiscore = 5\n\r"},
  };
  for (const EditCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string after = with_hiscore(c.before, 5);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(hiscore_in(after), 5);
  }
  EXPECT_EQ(hiscore_in("[a]\nname = caf\xe9\n[Gyrovel]\nhiscore = 777\n"), 777);
}

// Read as the library reads a number, a sign and digits with the rest
// ignored, so that a hand-written record is kept; in decimal, as the game
// writes it; never below 0, and one too large for the game is the most it
// can hold rather than less.
TEST(ConfigEdit, ReadsTheNumberAsTheLibraryDoes) {
  const std::pair<const char *, int> cases[] = {
      {"450", 450},
      {" 450 ", 450},
      {"5 # my best", 5},
      {"+25", 25},
      {"= 25", 25},
      {"12abc", 12},
      {"010", 10},
      {"0x1F", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"99999999999999999999999", 2147483647},
      {"-5", 0},
      {"abc", 0},
      {"+", 0},
      {"", 0},
  };
  for (const auto &[entry, value] : cases)
    EXPECT_EQ(hiscore_in(std::string("[Gyrovel]\nhiscore = ") + entry + "\n"), value) << entry;
  EXPECT_EQ(hiscore_in("\xef\xbb\xbf[Gyrovel]\r\nhiscore = 3\r\n"), 3);
  EXPECT_EQ(hiscore_in("[a]\rk = 1\r[Gyrovel]\rhiscore = 3\r"), 3);
}

// A record the player wrote by hand, in any editor, is never lowered nor
// rewritten by a save of a score that does not beat it: the file stays byte
// for byte. A higher score changes the number alone.
TEST_F(ConfigFolder, AHandWrittenRecordIsKeptAsWritten) {
  struct Case {
    const char *what;
    std::string file;
    int record;
    std::string beaten;  // the file after a save of 30
  };
  const Case cases[] = {
      {"a comment after it", "[Gyrovel]\nhiscore = 5 # my best\n", 5,
       "[Gyrovel]\nhiscore = 30 # my best\n"},
      {"a plus sign", "[Gyrovel]\nhiscore = +25\n", 25, "[Gyrovel]\nhiscore = 30\n"},
      {"letters after it", "[Gyrovel]\nhiscore = 12abc\n", 12, "[Gyrovel]\nhiscore = 30abc\n"},
      {"a leading zero", "[Gyrovel]\nhiscore = 010\n", 10, "[Gyrovel]\nhiscore = 30\n"},
      {"a byte-order mark (Notepad)", "\xef\xbb\xbf[Gyrovel]\r\nhiscore = 3\r\n[x]\r\n", 3,
       "\xef\xbb\xbf[Gyrovel]\r\nhiscore = 30\r\n[x]\r\n"},
      {"CR-only line ends", "[sound]\rdigi_card = 0\r[Gyrovel]\rhiscore = 3\r", 3,
       "[sound]\rdigi_card = 0\r[Gyrovel]\rhiscore = 30\r"},
      {"too large to count", "[Gyrovel]\nhiscore = 99999999999\n", 2147483647,
       "[Gyrovel]\nhiscore = 99999999999\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path_, c.file);
    std::string error;
    EXPECT_EQ(read_hiscore(path_, error), c.record);
    // Quitting from the menu without a game saves what was read, or 0.
    for (int value : {0, c.record}) {
      ASSERT_TRUE(save_hiscore(path_, value, error)) << error;
      EXPECT_EQ(value, c.record);
      EXPECT_EQ(read_bytes(path_), c.file);
    }
    int value = 30;
    ASSERT_TRUE(save_hiscore(path_, value, error)) << error;
    EXPECT_EQ(read_bytes(path_), c.beaten);
    EXPECT_EQ(value, std::max(30, c.record));
  }
}

// Whoever saves last, the file keeps the higher score, and the game adopts it.
TEST_F(ConfigFolder, TheHighScoreNeverGoesDown) {
  for (const bool higher_first : {false, true}) {
    SCOPED_TRACE(higher_first ? "the higher score saved first" : "the lower score saved first");
    write_bytes(path_, "[other]\nk = v\n");
    int first = higher_first ? 900 : 500;
    int second = higher_first ? 500 : 900;
    std::string error;
    ASSERT_TRUE(save_hiscore(path_, first, error)) << error;
    ASSERT_TRUE(save_hiscore(path_, second, error)) << error;
    EXPECT_EQ(read_bytes(path_), "[other]\nk = v\n\n[Gyrovel]\nhiscore = 900\n");
    EXPECT_EQ(second, 900);
  }
}

// The new file takes the old one's place whole: its permissions too, and a
// link keeps pointing at the file it named.
TEST_F(ConfigFolder, ASaveReplacesTheFileWhole) {
  const std::string real = folder_ + "/real.cfg";
  write_bytes(real, "[Gyrovel]\nhiscore = 1\n");
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.cfg", path_.c_str()), 0);
  int value = 42;
  std::string error;
  ASSERT_TRUE(save_hiscore(path_, value, error)) << error;
  EXPECT_EQ(read_bytes(real), "[Gyrovel]\nhiscore = 42\n");
  EXPECT_TRUE(fs::is_symlink(path_));
  struct stat st {};
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(names().size(), 2u);
}

// A link to a file that is not there yet is written through: the file it
// names is made and the link stays a link. A loop of links fails with its
// reason.
TEST_F(ConfigFolder, ADanglingLinkIsWrittenThrough) {
  ASSERT_EQ(symlink("elsewhere/real.cfg", path_.c_str()), 0);
  fs::create_directory(folder_ + "/elsewhere");
  int value = 42;
  std::string error;
  ASSERT_TRUE(save_hiscore(path_, value, error)) << error;
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(read_bytes(folder_ + "/elsewhere/real.cfg"), "[Gyrovel]\nhiscore = 42\n");
  EXPECT_EQ(read_hiscore(path_, error), 42);

  fs::remove(path_);
  ASSERT_EQ(symlink("allegro.cfg", path_.c_str()), 0);
  EXPECT_FALSE(save_hiscore(path_, value, error));
  EXPECT_EQ(error, std::strerror(ELOOP));
  EXPECT_TRUE(fs::is_symlink(path_));
}

// The new file of a save killed before its rename stays behind, as large as
// the configuration: the next save removes it once its process has ended,
// and leaves a running copy's alone, as it does every other file.
TEST_F(ConfigFolder, ASaveRemovesWhatKilledSavesLeft) {
  write_bytes(path_, "[Gyrovel]\nhiscore = 8\n");
  std::fflush(nullptr);
  // A process that has ended, and one that runs until its pipe closes.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t running = fork();
  if (running == 0) {
    close(pipe_fds[1]);
    char c;
    while (read(pipe_fds[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(pipe_fds[0]);
  const std::string dead_files[] = {
      path_ + ".new-" + std::to_string(dead) + "-0",
      path_ + ".new-" + std::to_string(dead) + "-12",
  };
  const std::string kept_files[] = {
      path_ + ".new-" + std::to_string(running) + "-0",
      path_ + ".new-" + std::to_string(dead) + "-x",
      path_ + ".new-" + std::to_string(dead),
      folder_ + "/other.cfg.new-" + std::to_string(dead) + "-0",
      path_ + ".old",
  };
  for (const std::string &name : dead_files) write_bytes(name, std::string(100000, '#'));
  for (const std::string &name : kept_files) write_bytes(name, "keep");
  for (int value : {3, 9}) {
    SCOPED_TRACE(value == 3 ? "a save that writes nothing" : "a save that writes");
    std::string error;
    ASSERT_TRUE(save_hiscore(path_, value, error)) << error;
    for (const std::string &name : dead_files) EXPECT_FALSE(fs::exists(name)) << name;
    for (const std::string &name : kept_files) EXPECT_TRUE(fs::exists(name)) << name;
    for (const std::string &name : dead_files) write_bytes(name, "again");
  }
  close(pipe_fds[1]);
  waitpid(running, nullptr, 0);
  EXPECT_EQ(read_bytes(path_), "[Gyrovel]\nhiscore = 9\n");
}

// A write that fails (here past the file size limit, as a full disk would
// fail it) leaves the old file as it was, no new file beside it, and a reason.
TEST_F(ConfigFolder, AFailedWriteLeavesTheOldFile) {
  const std::string old_bytes = "; keep me\n[Gyrovel]\nhiscore = 3\n";
  write_bytes(path_, old_bytes);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // Writes past 64 bytes fail with EFBIG instead of killing the process.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big = "[Gyrovel]\nhiscore = 4\n" + std::string(4096, '#') + "\n";
    std::string error;
    const bool saved = replace_file(path_, big, error);
    _exit(!saved && error == std::strerror(EFBIG) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail with its reason";
  EXPECT_EQ(read_bytes(path_), old_bytes);
  EXPECT_EQ(names(), std::vector<std::string>{"allegro.cfg"});
}

// A configuration that is not a regular file, or is read-only: reading and
// saving say why, at once, and leave it as it was.
TEST_F(ConfigFolder, WhatCannotBeWrittenSaysWhyWithoutWaiting) {
  struct Case {
    const char *what;
    int (*make)(const char *path);
    const char *reason;
  };
  const Case cases[] = {
      {"a FIFO", [](const char *p) { return mkfifo(p, 0600); }, "it is a FIFO, not a regular file"},
      {"a directory", [](const char *p) { return mkdir(p, 0700); },
       "it is a directory, not a regular file"},
      {"a read-only file",
       [](const char *p) {
         std::ofstream(p) << "[Gyrovel]\nhiscore = 7\n";
         return chmod(p, 0444);
       },
       "the file is read-only"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path_);
    ASSERT_EQ(c.make(path_.c_str()), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      alarm(10);  // a FIFO opened for reading or writing would wait for ever
      int value = 9;
      std::string error;
      const bool saved = save_hiscore(path_, value, error);
      _exit(!saved && error == c.reason ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the save waited or crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(read_bytes(path_), "[Gyrovel]\nhiscore = 7\n");
  std::string error;
  fs::remove_all(path_);
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EQ(read_hiscore(path_, error), 0);
  EXPECT_EQ(error, "it is a FIFO, not a regular file");
}

// A full disk: the save fails with its reason and the old file stays whole.
// It needs a small file system of its own, which only root can mount.
TEST_F(ConfigFolder, AFullDiskLeavesTheOldFile) {
  const std::string disk = folder_ + "/disk";
  fs::create_directory(disk);
  if (mount("gyrovel-test", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "); the full disk needs root";
  const std::string path = disk + "/allegro.cfg";
  // A file of 3.5 KB with long lines, then the disk filled up.
  std::string old_bytes = "[Gyrovel]\nhiscore = 10\n";
  for (int i = 0; old_bytes.size() < 3500; ++i)
    old_bytes += "[section" + std::to_string(i) + "]\nkey = " + std::string(60, 'v') + "\n";
  write_bytes(path, old_bytes);
  {
    std::ofstream filler(disk + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  int value = 123456;
  std::string error;
  const bool saved = save_hiscore(path, value, error);
  const std::string after = read_bytes(path);
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(disk))
    left.push_back(entry.path().filename().string());
  umount(disk.c_str());
  EXPECT_FALSE(saved);
  EXPECT_EQ(error, std::strerror(ENOSPC));
  EXPECT_EQ(after, old_bytes);
  EXPECT_EQ(left.size(), 2u) << "a new file was left beside the old one";
}

// Every file from outside is judged by its size before it is read: a
// sparse table, an entry's replay, a replay named on the command line and a
// configuration file of 3 GiB each are refused in their own words, under a
// memory limit far below their size, and the configuration stays whole.
TEST_F(ConfigFolder, HugeFilesAreRefusedByTheirSizeBeforeAnyIsRead) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own memory is beyond any limit of the address space";
#endif
  harness::start();
  constexpr std::uintmax_t HUGE = std::uintmax_t{3} << 30;
  const std::string data = folder_ + "/data";
  fs::create_directory(data);
  const std::string table = data + "/" + SCORE_TABLE_NAME;
  const std::string named = data + "/named";
  fs::create_directory(named);
  ScoreEntry entry;
  entry.score = 50;
  entry.level = 2;
  entry.replay = "game-19700101-000000-50.gvr";
  entry.version = GAME_VERSION;
  write_bytes(named + "/" + SCORE_TABLE_NAME, format_score_table({entry}));
  const std::string huge[] = {table, named + "/" + entry.replay, folder_ + "/huge.gvr", path_};
  for (const std::string &path : huge) {
    write_bytes(path, "");
    fs::resize_file(path, HUGE);
  }
  const std::string report = folder_ + "/report";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // A gigabyte beyond what the process holds now: less than any of the files.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t most = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t{1} << 30);
    const rlimit limit{most, most};
    setrlimit(RLIMIT_AS, &limit);
    std::ofstream out(report);
    std::vector<std::string> messages;
    out << read_score_table(data, ThisBuild{RULES_VERSION, 0}, messages).size()
        << " entries: " << messages.at(0) << "\n";
    messages.clear();
    out << read_score_table(named, ThisBuild{RULES_VERSION, 0}, messages).size()
        << " entries: " << messages.at(0) << "\n";
    std::vector<std::uint8_t> bytes;
    std::string error;
    out << load_replay_file(folder_ + "/huge.gvr", bytes, error) << " " << error << "\n";
    error.clear();
    out << read_hiscore(path_, error) << " " << error << "\n";
    int value = 10;
    error.clear();
    out << save_hiscore(path_, value, error) << " " << error << "\n";
    out.close();
    _exit(out ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reads ran out of memory";
  std::istringstream lines(read_bytes(report));
  std::string line;
  const std::string config = "it is larger than the 1024 KiB a configuration file may be";
  for (const std::string &expected : {
           "0 entries: the score table " + table +
               " cannot be read (it is longer than any table this game writes): kept in " + data +
               "/scores.unreadable-1, and a new table starts",
           "0 entries: dropped the game of score 50 (" + entry.replay +
               ") from the score table: its replay is longer than any replay this game writes; the "
               "replay is kept in " +
               data + "/named/scores.dropped",
           std::string("0 it is longer than any replay this game writes"),
           "0 " + config,
           "0 " + config,
       }) {
    std::getline(lines, line);
    EXPECT_EQ(line, expected);
  }
  EXPECT_EQ(fs::file_size(path_), HUGE) << "the configuration was not left as it was";
}

// The library's own search for its configuration: the folder $ALLEGRO names.
TEST(LibraryConfigPath, IsTheFileTheLibraryReads) {
  harness::start();
  const script::TempFolder temp("gyrovel-config");
  ASSERT_TRUE(temp.ready());
  const std::string folder = temp.u8();
  write_bytes(folder + "/allegro.cfg", "");
  const char *old = std::getenv("ALLEGRO");
  const std::string kept = old ? old : "";
  setenv("ALLEGRO", folder.c_str(), 1);
  const std::string found = library_config_path();
  if (old) {
    setenv("ALLEGRO", kept.c_str(), 1);
  } else {
    unsetenv("ALLEGRO");
  }
  EXPECT_EQ(found, folder + "/allegro.cfg");
}

// A [Gyrovel] section whose name has a byte that is not UTF-8 is the
// player's, but its record cannot be read: the game says so when it reads
// the file and leaves it alone, whatever it scores, rather than add a second
// section. A name that is UTF-8 is another section; a file with a section
// the game can read is saved as ever.
TEST_F(ConfigFolder, AFileWhoseSectionCannotBeReadIsLeftAlone) {
  const std::string unreadable[] = {
      "[Gyro\xe9vel]\nhiscore = 900\n",
      "[sound]\ndigi_card = 0\n[Gyrovel\xff]\r\nhiscore = 900\r\n",
      "[\xc3Gyrovel]\nfps = 30\n",
      "[gyrovel\x80\x80]\n",
  };
  for (const std::string &file : unreadable) {
    SCOPED_TRACE(file);
    write_bytes(path_, file);
    std::string error;
    EXPECT_EQ(read_hiscore(path_, error), 0);
    EXPECT_NE(error.find("not UTF-8"), std::string::npos) << error;
    for (int value : {0, 950}) {
      error.clear();
      EXPECT_TRUE(save_hiscore(path_, value, error)) << error;
      EXPECT_EQ(value, value == 0 ? 0 : 950);
      EXPECT_EQ(read_bytes(path_), file);
    }
  }
  const EditCase readable[] = {
      {"a UTF-8 name is another section", "[Gyrov\xc3\xa9l]\nhiscore = 900\n",
       "[Gyrov\xc3\xa9l]\nhiscore = 900\n\n[Gyrovel]\nhiscore = 5\n"},
      {"the game's own section beside a mangled one",
       "[Gyro\xe9vel]\nhiscore = 900\n[Gyrovel]\nhiscore = 3\n",
       "[Gyro\xe9vel]\nhiscore = 900\n[Gyrovel]\nhiscore = 5\n"},
  };
  for (const EditCase &c : readable) {
    SCOPED_TRACE(c.what);
    write_bytes(path_, c.before);
    std::string error;
    read_hiscore(path_, error);
    EXPECT_EQ(error, "");
    int value = 5;
    ASSERT_TRUE(save_hiscore(path_, value, error)) << error;
    EXPECT_EQ(read_bytes(path_), c.after);
  }
}

// The library's UTF-8 reader loops for ever on a byte from 0xF8 up followed
// by continuation bytes (found by fuzzing the settings): the game's own file
// is handed to it with such bytes as '?', and its settings still count.
TEST(ConfigTest, BytesTheLibraryWouldLoopOnAreNoHang) {
  harness::start();
  const script::TempFolder temp("gyrovel-settings");
  ASSERT_TRUE(temp.ready());
  const std::string folder = temp.u8();
  read_only_config_path = folder + "/allegro.cfg";
  hiscore_path = folder + "/gyrovel.cfg";
  std::ofstream(read_only_config_path, std::ios::binary) << "";
  for (const char *junk : {"\xff\x95\x95\x95\x95\x95\x95\x95", "\xfd\xbf\xbf\xbf\xbf\xbf"}) {
    std::ofstream(hiscore_path, std::ios::binary) << "[Gyrovel]\nname = -" << junk << "\nfps = 30\n"
                                                  << junk << "\n";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      alarm(10);
      char program[] = "gyrovel";
      char *argv[] = {program, nullptr};
      parse_command_line(1, argv);
      read_config_settings();
      _exit(settings.fps == 30 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "reading the settings hung or crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the settings were not read";
  }
  hiscore_path.clear();
  read_only_config_path.clear();
  harness::reset();
}

}  // namespace
