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

#include "app/command_line.h"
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
    ASSERT_TRUE(temp_.ready());
    root_ = temp_.u8();
    for (const char *var : {"HOME", "XDG_CONFIG_HOME"}) {
      const char *value = std::getenv(var);
      saved_.push_back({var, value ? value : "", value != nullptr});
    }
  }
  void TearDown() override {
    for (const std::string &dir : {root_, root_ + "/install", root_ + "/install/games"})
      chmod(dir.c_str(), 0755);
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
  // Removed after TearDown has given its folders their write bits back.
  script::TempFolder temp_{"gyrovel-paths"};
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

// A portable copy (the zip's, on Windows) keeps the player's files to itself:
// where its own folder or file cannot be used, in a folder of its own under
// the per-user one, never in the per-user files an installed copy keeps, and
// it says so in one line. Driven here through the POSIX per-user folders.
class PortableCopy : public PathsTest {
protected:
  void SetUp() override {
    PathsTest::SetUp();
    const char *data = std::getenv("XDG_DATA_HOME");
    saved_data_ = {"XDG_DATA_HOME", data ? data : "", data != nullptr};
    setenv("HOME", (root_ + "/home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    copy_ = GameCopy{root_ + "/zip/", true};
    library_ = file("zip/allegro.cfg", "[Gyrovel]\nhiscore = 5\n");
    own_ = per_copy_folder(copy_);
  }
  void TearDown() override {
    chmod((root_ + "/zip").c_str(), 0755);
    if (saved_data_.set) {
      setenv("XDG_DATA_HOME", saved_data_.value.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    PathsTest::TearDown();
  }

  Saved saved_data_{};
  GameCopy copy_;
  std::string library_;
  std::string own_;
};

TEST_F(PortableCopy, ItsOwnFolderUnlessThatOrItsFileCannotBeUsed) {
  const std::string zip = root_ + "/zip";
  const std::string moved_config = own_ + "/gyrovel.cfg";
  ASSERT_EQ(own_.rfind(per_user_data_folder() + "/Portable/zip-", 0), 0u) << own_;
  const std::string utf32("\xff\xfe\0\0[\0\0\0", 8);
  const struct {
    const char *what;
    mode_t file_mode;
    mode_t folder_mode;
    const std::string *bytes;  // the library's file, when not the test's
    std::string config;
    std::string data;
    std::string moved;
  } cases[] = {
      {"its own folder and file", 0644, 0755, nullptr, library_, zip, ""},
      {"a read-only file", 0444, 0755, nullptr, moved_config, zip,
       library_ + " cannot be written: this copy keeps its record and settings in " + moved_config},
      // Reading the file says so, and where the record is kept.
      {"a file it cannot read", 0644, 0755, &utf32, moved_config, zip, ""},
      {"a folder that cannot be written", 0644, 0555, nullptr, moved_config, own_,
       zip + " cannot be written: this copy keeps its record and settings in " + moved_config +
           ", its replays and table beside it"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(library_, std::ios::binary)
        << (c.bytes ? *c.bytes : std::string("[Gyrovel]\nhiscore = 5\n"));
    chmod(library_.c_str(), c.file_mode);
    chmod(zip.c_str(), c.folder_mode);
    const PlayerPlaces places = player_places(copy_, library_);
    EXPECT_EQ(places.config, c.config);
    EXPECT_EQ(places.data, c.data);
    EXPECT_EQ(places.moved, c.moved);
    // Never the per-user files, which an installed copy keeps.
    EXPECT_NE(places.config, per_user_config_path());
    EXPECT_NE(places.data, per_user_data_folder());
    // The screenshot stays in the working folder on POSIX.
    EXPECT_EQ(places.screenshot, "shot.bmp");
    chmod(zip.c_str(), 0755);
    chmod(library_.c_str(), 0644);
  }

  // The library's file elsewhere ($ALLEGRO), the copy's folder read-only:
  // only the replays and the table move.
  const std::string elsewhere = file("settings/allegro.cfg");
  chmod(zip.c_str(), 0555);
  const PlayerPlaces places = player_places(copy_, elsewhere);
  EXPECT_EQ(places.config, elsewhere);
  EXPECT_EQ(places.data, own_);
  EXPECT_EQ(places.moved,
            zip + " cannot be written: this copy keeps its replays and table in " + own_);

  // No per-user folder at all: the saves say why they fail.
  unsetenv("HOME");
  const PlayerPlaces nowhere = player_places(copy_, library_);
  EXPECT_EQ(nowhere.config, library_);
  EXPECT_EQ(nowhere.data, "");
  EXPECT_EQ(nowhere.moved, "");
}

// The copy's folder names its own place, however the path to it is written
// (Windows takes letters of either case for the same);
// two folders never share one, even of the same name; a long name is cut at
// a whole character.
TEST_F(PortableCopy, EachFolderHasAPlaceOfItsOwn) {
  const std::string portable = per_user_data_folder() + "/Portable/";
  EXPECT_EQ(per_copy_folder(GameCopy{root_ + "/zip", true}), own_);
  EXPECT_EQ(per_copy_folder(GameCopy{root_ + "//ZIP/", true}), own_);
  const std::string other = per_copy_folder(GameCopy{root_ + "/other/zip/", true});
  EXPECT_NE(other, own_);
  EXPECT_EQ(other.rfind(portable + "zip-", 0), 0u) << other;

  // 31 bytes of "a", then a two-byte letter across the cut at 32.
  const std::string name = std::string(31, 'a') + "\xc3\xa9tude";
  const std::string cut = per_copy_folder(GameCopy{"/games/" + name + "/", true});
  EXPECT_EQ(cut.rfind(portable + std::string(31, 'a') + "-", 0), 0u) << cut;
  EXPECT_EQ(cut.size(), portable.size() + 31 + 1 + 8);
  // The root, or an unknown folder.
  const std::string root = per_copy_folder(GameCopy{"/", true});
  EXPECT_EQ(root.size(), portable.size() + 8) << root;
  EXPECT_EQ(per_copy_folder(GameCopy{"", true}), "");
}

// A copy that is no portable one keeps to the per-user places, as before.
TEST_F(PortableCopy, AnotherCopyKeepsThePerUserPlaces) {
  const GameCopy copy{root_ + "/zip/", false};
  EXPECT_EQ(player_places(copy, library_).config, library_);
  EXPECT_EQ(player_places(copy, library_).data, per_user_data_folder());
  chmod(library_.c_str(), 0444);
  const PlayerPlaces places = player_places(copy, library_);
  EXPECT_EQ(places.config, per_user_config_path());
  EXPECT_EQ(places.moved, "");
}
