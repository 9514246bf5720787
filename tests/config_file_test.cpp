// The high score in the configuration file: the game changes only its own
// line of a file the player may have edited and other programs share, a save
// leaves the old file or the new one and never a cut one, a failed save says
// why, and the record never goes down.
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/config_file.h"
#include "harness.h"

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
    char name[] = "/tmp/gyrovel-config-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    path_ = folder_ + "/allegro.cfg";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The names in the folder: a save must leave no file of its own behind.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto &entry : fs::directory_iterator(folder_))
      found.push_back(entry.path().filename().string());
    return found;
  }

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
      {"names in another case, as the library reads them", "[gyrovel]\nHISCORE = 4\n",
       "[gyrovel]\nHISCORE = 5\n"},
      {"a commented-out entry", "[Gyrovel]\n# hiscore = 99\nhiscore = 4\n",
       "[Gyrovel]\n# hiscore = 99\nhiscore = 5\n"},
      {"the key in another section only", "[other]\nhiscore = 99\n",
       "[other]\nhiscore = 99\n\n[Gyrovel]\nhiscore = 5\n"},
      {"an entry with no value", "[Gyrovel]\nhiscore =\n", "[Gyrovel]\nhiscore = 5\n"},
  };
  for (const EditCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string after = with_hiscore(c.before, 5);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(hiscore_in(after), 5);
  }
  EXPECT_EQ(hiscore_in("[a]\nname = caf\xe9\n[Gyrovel]\nhiscore = 777\n"), 777);
}

// A hand-edited or damaged entry gives 0, never a negative or made-up record.
TEST(ConfigEdit, ReadsOnlyNumbersTheGameCouldHaveWritten) {
  const std::pair<const char *, int> cases[] = {
      {"450", 450},      {" 450 ", 450},        {"010", 10}, {"2147483647", 2147483647},
      {"2147483648", 0}, {"99999999999999", 0}, {"-5", 0},   {"abc", 0},
      {"12abc", 0},      {"0x1F", 0},           {"+3", 0},   {"", 0},
  };
  for (const auto &[entry, value] : cases)
    EXPECT_EQ(hiscore_in(std::string("[Gyrovel]\nhiscore = ") + entry + "\n"), value) << entry;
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

// The library's own search for its configuration: the folder $ALLEGRO names.
TEST(LibraryConfigPath, IsTheFileTheLibraryReads) {
  harness::start();
  char name[] = "/tmp/gyrovel-config-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name;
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
  fs::remove_all(folder);
  EXPECT_EQ(found, folder + "/allegro.cfg");
}

}  // namespace
