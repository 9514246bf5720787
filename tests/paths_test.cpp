// Where the game finds its datafile and keeps its section of the
// configuration: an installed game runs from any folder, and its own folder
// cannot be written.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "assets/resources.h"
#include "game_script.h"
#include "harness.h"
#include "platform/platform.h"
#include "storage/paths.h"
#include "storage/settings.h"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own, and the environment put back afterwards.
class PathsTest : public ::testing::Test {
protected:
  void SetUp() override {
    char name[] = "/tmp/gyrovel-paths-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
    for (const char *var : {"HOME", "XDG_CONFIG_HOME"}) {
      const char *value = std::getenv(var);
      saved_.push_back({var, value ? value : "", value != nullptr});
    }
  }
  void TearDown() override {
    for (const std::string &dir : {root_, root_ + "/install", root_ + "/install/games"})
      chmod(dir.c_str(), 0755);
    fs::remove_all(root_);
    for (const Saved &s : saved_) {
      if (s.set) {
        setenv(s.name, s.value.c_str(), 1);
      } else {
        unsetenv(s.name);
      }
    }
  }
  std::string file(const std::string &name, const char *bytes = "") {
    const std::string path = root_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << bytes;
    return path;
  }

  struct Saved {
    const char *name;
    std::string value;
    bool set;
  };
  std::string root_;
  std::vector<Saved> saved_;
};

// The program's own datafile wins: a stray or old gyrovel.dat in the folder
// it is started from must not stop it.
TEST_F(PathsTest, DatafileIsLookedForBesideTheGameThenInTheInstalledDataFolderThenHere) {
  const std::vector<std::string> places = datafile_places("/opt/x/games/");
  EXPECT_EQ(places, (std::vector<std::string>{"/opt/x/games/gyrovel.dat",
                                              "/opt/x/games/../share/games/gyrovel/gyrovel.dat",
                                              "gyrovel.dat"}));
  EXPECT_EQ(datafile_places(""), std::vector<std::string>{"gyrovel.dat"});

  script::ScratchFolder working;
  ASSERT_TRUE(working.ready());
  const std::string here = file("work/gyrovel.dat");
  ASSERT_EQ(chdir((root_ + "/work").c_str()), 0);
  const std::string installed = file("share/games/gyrovel/gyrovel.dat");
  const std::string beside = file("games/gyrovel.dat");
  const std::vector<std::string> mine = datafile_places(root_ + "/games/");
  EXPECT_EQ(first_existing(mine), beside);
  fs::remove(beside);
  EXPECT_EQ(first_existing(mine), root_ + "/games/../share/games/gyrovel/gyrovel.dat");
  fs::remove(installed);
  EXPECT_EQ(first_existing(mine), "gyrovel.dat");
  fs::remove(here);
  EXPECT_EQ(first_existing(mine), "");
}

// A datafile found but refused is named with its path, wherever it was found.
TEST_F(PathsTest, MissingOrRefusedDatafileNamesWhereItLooked) {
  harness::start();
  script::ScratchFolder folder;
  ASSERT_TRUE(folder.ready());
  std::string error;
  ASSERT_FALSE(load_resources(error));
  const std::string exe = executable_folder();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(error, "cannot load gyrovel.dat: file not found; looked for " + exe + "gyrovel.dat, " +
                       exe + "../share/games/gyrovel/gyrovel.dat, gyrovel.dat");

  std::ofstream("gyrovel.dat") << "";
  ASSERT_FALSE(load_resources(error));
  EXPECT_EQ(error, "cannot load gyrovel.dat: the file is empty");
  fs::remove("gyrovel.dat");
}

// --help names the folders as they are on POSIX.
TEST(PosixHelp, NamesThePosixFolders) {
  char program[] = "gyrovel";
  char help[] = "--help";
  char *argv[] = {program, help, nullptr};
  testing::internal::CaptureStdout();
  parse_command_line(2, argv);
  const std::string out = testing::internal::GetCapturedStdout();
  for (const char *place : {"allegro.cfg", "~/.config/gyrovel/gyrovel.cfg", "$XDG_CONFIG_HOME",
                            "~/.local/share/gyrovel/", "$XDG_DATA_HOME"})
    EXPECT_NE(out.find(place), std::string::npos) << place << " in\n" << out;
  EXPECT_EQ(out.find('\\'), std::string::npos) << out;
  EXPECT_EQ(out.find("APPDATA"), std::string::npos) << out;
}

TEST_F(PathsTest, PerUserFileFollowsXdgConfigHomeElseHome) {
  const struct {
    const char *home;
    const char *xdg;
    const char *expected;
  } cases[] = {
      {"/home/ann", nullptr, "/home/ann/.config/gyrovel/gyrovel.cfg"},
      {"/home/ann", "/srv/cfg", "/srv/cfg/gyrovel/gyrovel.cfg"},
      {"/home/ann", "relative/cfg", "/home/ann/.config/gyrovel/gyrovel.cfg"},
      {"/home/ann", "", "/home/ann/.config/gyrovel/gyrovel.cfg"},
      {nullptr, nullptr, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("HOME=") + (c.home ? c.home : "(unset)") +
                 " XDG_CONFIG_HOME=" + (c.xdg ? c.xdg : "(unset)"));
    if (c.home)
      setenv("HOME", c.home, 1);
    else
      unsetenv("HOME");
    if (c.xdg)
      setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(per_user_config_path(), c.expected);
  }
}

TEST_F(PathsTest, SectionMovesToThePlayersFileOnlyWhenTheLibrarysCannotBeWritten) {
  setenv("HOME", (root_ + "/home").c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  const std::string own = root_ + "/home/.config/gyrovel/gyrovel.cfg";
  const std::string library = root_ + "/install/games/allegro.cfg";
  fs::create_directories(root_ + "/install/games");

  // A run/ copy: the folder can be written, with or without the file.
  EXPECT_EQ(game_config_path(library), library);
  file("install/games/allegro.cfg", "[Gyrovel]\nhiscore = 5\n");
  EXPECT_EQ(game_config_path(library), library);
  EXPECT_FALSE(fs::exists(own));

  // A file nobody may write, even root, who could.
  chmod(library.c_str(), 0444);
  EXPECT_FALSE(config_writable(library));
  EXPECT_EQ(game_config_path(library), own);
  EXPECT_TRUE(fs::is_directory(root_ + "/home/.config/gyrovel")) << "the folder is made";
  chmod(library.c_str(), 0644);

  // An installed game's folder: the file would be replaced by a rename there.
  chmod((root_ + "/install/games").c_str(), 0555);
  EXPECT_FALSE(config_writable(library));
  EXPECT_EQ(game_config_path(library), own);
  fs::remove_all(root_ + "/home");
  unsetenv("HOME");
  EXPECT_EQ(game_config_path(library), library) << "with no home, saving says why it fails";
  chmod((root_ + "/install/games").c_str(), 0755);

  // A file in an encoding the game cannot read (UTF-32 here) is left as it is.
  setenv("HOME", (root_ + "/home").c_str(), 1);
  const std::string utf32("\xff\xfe\0\0[\0\0\0", 8);
  std::ofstream(library, std::ios::binary) << utf32;
  EXPECT_TRUE(config_writable(library));
  EXPECT_EQ(game_config_path(library), own);
  std::ofstream(library, std::ios::binary) << std::string("\xff\xfe[\0", 4);  // UTF-16: it can
  EXPECT_EQ(game_config_path(library), library);

  // Not a file at all: saving there fails with a message of its own.
  fs::remove(library);
  ASSERT_EQ(mkfifo(library.c_str(), 0644), 0);
  EXPECT_TRUE(config_writable(library));
}

}  // namespace
