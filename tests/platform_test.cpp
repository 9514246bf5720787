// The platform layer as the game uses it, on Linux and, cross-built, on
// Windows under Wine: saving the high score over an existing file (a plain
// rename fails there), the file's own line ends and bytes kept exactly (text
// mode would add or drop CRs), folders with names beyond ASCII, the new
// files of killed saves, what a path names and the executable's place.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "other_copy.h"
#include "platform/platform.h"
#include "storage/config_file.h"
#include "storage/paths.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A private folder, gone with the test; its name is not ASCII, as a
// player's folder may not be.
class PlatformFolder : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ready());
    // The game's paths are UTF-8 everywhere.
    path_ = folder_.u8string() + "/allegro.cfg";
  }

  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto &entry : fs::directory_iterator(folder_))
      found.push_back(entry.path().filename().u8string());
    return found;
  }

  script::TempFolder temp_{u8"gyrovel-platform-caf\u00e9"};
  const fs::path folder_ = temp_.path();
  std::string path_;
};

struct SaveCase {
  const char *what;
  bool file;           // whether there is a file before the first save
  std::string before;  // its bytes
  int first, second;   // the two scores saved, one after the other
  std::string after;   // the file's bytes after both
  int kept;            // the record both saves leave
};

TEST_F(PlatformFolder, SavesReplaceTheFileKeepingItsBytesAndLineEnds) {
  const std::string n = NATIVE_LINE_END;
  const SaveCase cases[] = {
      {"no file: the system's own line ends", false, "", 5, 7, "[Gyrovel]" + n + "hiscore = 7" + n,
       7},
      {"LF", true, "[sound]\ndigi_card = 0\n[Gyrovel]\nhiscore = 1\n", 5, 7,
       "[sound]\ndigi_card = 0\n[Gyrovel]\nhiscore = 7\n", 7},
      {"CRLF, as Notepad saves", true, "; mine\r\n[Gyrovel]\r\nhiscore = 1\r\n", 5, 7,
       "; mine\r\n[Gyrovel]\r\nhiscore = 7\r\n", 7},
      {"CRLF, the section added", true, "[sound]\r\ndigi_card = 0\r\n", 5, 7,
       "[sound]\r\ndigi_card = 0\r\n\r\n[Gyrovel]\r\nhiscore = 7\r\n", 7},
      {"a Ctrl-Z and a lone CR are bytes like any", true, "a = 1\r\x1a\n[Gyrovel]\nhiscore = 1\n",
       5, 7, "a = 1\r\x1a\n[Gyrovel]\nhiscore = 7\n", 7},
      {"a higher record stays", true, "[Gyrovel]\r\nhiscore = 90\r\n", 5, 7,
       "[Gyrovel]\r\nhiscore = 90\r\n", 90},
      {"Notepad's byte-order mark keeps the record", true,
       "\xef\xbb\xbf[Gyrovel]\r\nhiscore = 40\r\n", 5, 7,
       "\xef\xbb\xbf[Gyrovel]\r\nhiscore = 40\r\n", 40},
      {"and the mark stays where the record rises", true,
       "\xef\xbb\xbf[Gyrovel]\r\nhiscore = 1\r\n", 5, 7, "\xef\xbb\xbf[Gyrovel]\r\nhiscore = 7\r\n",
       7},
  };
  for (const SaveCase &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(fs::u8path(path_));
    if (c.file) write_bytes(fs::u8path(path_), c.before);
    int value = c.first;
    std::string error;
    ASSERT_TRUE(save_hiscore(path_, value, error)) << error;
    value = c.second;
    ASSERT_TRUE(save_hiscore(path_, value, error)) << error;
    EXPECT_EQ(value, c.kept);
    EXPECT_EQ(read_bytes(fs::u8path(path_)), c.after);
    EXPECT_EQ(read_hiscore(path_, error), c.kept);
    // The new file took the old one's place: nothing else is left.
    EXPECT_EQ(names(), std::vector<std::string>{"allegro.cfg"});
  }
}

TEST_F(PlatformFolder, ASaveRemovesTheNewFilesOfEndedSavesOnly) {
  // A save killed before its move leaves its new file, named after its
  // process. No process has this id (POSIX ids stop far below it, Windows
  // ids are far smaller too); this process's own file may yet be moved.
  const std::string dead = path_ + ".new-2147483644-0";
  const std::string own = path_ + ".new-" + std::to_string(process_id()) + "-7";
  const std::string other = path_ + ".new-notes.txt";
  for (const std::string &file : {dead, own, other}) write_bytes(fs::u8path(file), "[Gyrovel]\n");
  int value = 5;
  std::string error;
  ASSERT_TRUE(save_hiscore(path_, value, error)) << error;
  EXPECT_EQ(file_kind_of(dead), FileKind::missing);
  EXPECT_EQ(file_kind_of(own), FileKind::regular);
  EXPECT_EQ(file_kind_of(other), FileKind::regular);
}

TEST_F(PlatformFolder, PathsAreToldApartWithoutOpeningThem) {
  write_bytes(fs::u8path(path_), "[Gyrovel]\n");
  EXPECT_EQ(file_kind_of(path_), FileKind::regular);
  EXPECT_EQ(file_kind_of(folder_.u8string()), FileKind::directory);
  EXPECT_EQ(file_kind_of(folder_.u8string() + "/none"), FileKind::missing);
  EXPECT_EQ(file_kind_of(folder_.u8string() + "/none/deeper"), FileKind::missing);

  // A folder where the file should be is refused with a reason, and kept.
  const std::string folder_config = folder_.u8string() + "/folder.cfg";
  fs::create_directory(fs::u8path(folder_config));
  std::string error;
  int value = 5;
  EXPECT_FALSE(save_hiscore(folder_config, value, error));
  EXPECT_EQ(error, "it is a directory, not a regular file");
  EXPECT_EQ(file_kind_of(folder_config), FileKind::directory);
}

TEST_F(PlatformFolder, MadeFoldersHoldThePerUserFile) {
  const std::string deep = folder_.u8string() + "/a/b/c";
  ASSERT_TRUE(make_folders(deep));
  EXPECT_EQ(file_kind_of(deep), FileKind::directory);
  EXPECT_TRUE(make_folders(deep)) << "a second time, with every folder there";
  int value = 3;
  std::string error;
  ASSERT_TRUE(save_hiscore(deep + "/gyrovel.cfg", value, error)) << error;
  EXPECT_EQ(read_hiscore(deep + "/gyrovel.cfg", error), 3);
}

// Every file from outside is read through one reader with a limit: a file
// up to it whole, one beyond it refused by its size, before anything of it
// is held, and one that says it is short but grows while it is read (as
// /proc's files do, which all say 0) by the byte that passes the limit.
TEST_F(PlatformFolder, AFileIsReadOnlyUpToItsLimit) {
  constexpr std::size_t LIMIT = 100;
  const std::string file = folder_.u8string() + "/file";
  const struct {
    const char *what;
    std::string path;
    std::uintmax_t size;  // made with these many bytes, unless it is no made file
    FileRead read;
  } cases[] = {
      {"empty", file, 0, FileRead::read},
      {"one byte short of the limit", file, LIMIT - 1, FileRead::read},
      {"at the limit", file, LIMIT, FileRead::read},
      {"one byte beyond", file, LIMIT + 1, FileRead::too_long},
      {"far beyond, as a sparse file", file, std::uintmax_t{1} << 32, FileRead::too_long},
      {"a folder", folder_.u8string(), 0, FileRead::failed},
      {"nothing there", folder_.u8string() + "/none", 0, FileRead::failed},
      {"a file that grows beyond its stated size", "/proc/self/status", 0, FileRead::too_long},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.path == file) {
      write_bytes(fs::u8path(file), std::string(std::min<std::uintmax_t>(c.size, LIMIT + 1), 'x'));
      fs::resize_file(fs::u8path(file), c.size);
    } else if (c.path.compare(0, 6, "/proc/") == 0 && file_kind_of(c.path) != FileKind::regular) {
      continue;  // Windows has no /proc
    }
    std::string bytes = "old";
    std::string error;
    EXPECT_EQ(read_regular_file(c.path, LIMIT, bytes, error), c.read) << error;
    EXPECT_EQ(bytes.size(), c.read == FileRead::read ? c.size : 0);
    EXPECT_EQ(error.empty(), c.read != FileRead::failed) << error;
  }
}

// A lock another copy holds is not taken after the wait, and says why; the
// configuration's record is not written without it, and is once it is free.
TEST_F(PlatformFolder, NothingIsSavedWithoutTheFoldersLock) {
  const ShortLockWait short_wait;
  write_bytes(fs::u8path(path_), "[Gyrovel]\nhiscore = 3\n");
  OtherCopy other(folder_.u8string());
  ASSERT_TRUE(other.held());
  {
    const FolderLock lock(folder_.u8string());
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(lock.why_not_held(), "another copy of the game held it for more than 30 ms");
  }
  int value = 50;
  std::string error;
  EXPECT_FALSE(save_hiscore(path_, value, error));
  EXPECT_EQ(error, "cannot lock its folder (another copy of the game held it for more than 30 ms)");
  EXPECT_EQ(read_bytes(fs::u8path(path_)), "[Gyrovel]\nhiscore = 3\n");
  other.release();
  {
    const FolderLock lock(folder_.u8string());
    EXPECT_TRUE(lock.held());
  }
  ASSERT_TRUE(save_hiscore(path_, value, error)) << error;
  EXPECT_EQ(read_hiscore(path_, error), 50);
  EXPECT_EQ(names(), std::vector<std::string>{"allegro.cfg"});
}

TEST(Platform, TheExecutableIsFoundWhereItRuns) {
  const std::string exe = executable_path();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(file_kind_of(exe), FileKind::regular);
  const std::string folder = executable_folder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(is_path_separator(folder.back()));
  EXPECT_EQ(exe.compare(0, folder.size(), folder), 0);
  EXPECT_EQ(folder_of(exe) + folder.back(), folder);
}

TEST(Platform, FolderOfAPath) {
  struct Case {
    std::string path, folder;
  };
  std::vector<Case> cases = {
      {"allegro.cfg", "."}, {"/allegro.cfg", "/"}, {"a/b/allegro.cfg", "a/b"}};
  // Windows' own separator, and its drives.
  if (is_path_separator('\\')) {
    cases.push_back({"C:\\Games\\Gyrovel\\allegro.cfg", "C:\\Games\\Gyrovel"});
    cases.push_back({"C:\\Games/Gyrovel\\allegro.cfg", "C:\\Games/Gyrovel"});
  }
  for (const Case &c : cases) EXPECT_EQ(folder_of(c.path), c.folder) << c.path;
}

TEST(Platform, ThisProcessIsAliveAndNoGroupIsAsked) {
  EXPECT_TRUE(process_alive(process_id()));
  // 0 and -1 name groups of processes on POSIX, and no process on Windows.
  EXPECT_FALSE(process_alive(0));
  EXPECT_FALSE(process_alive(-1));
}

}  // namespace
