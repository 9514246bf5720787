// What only the Windows side of the platform layer does: the per-user file
// under %APPDATA%, an installed copy told from a portable one, read-only
// files, device names, the line ends of a new file, the folders --help and
// the messages name, files in folders named beyond ASCII (through the
// platform's calls and the library's own), and the executable's flag
// that keeps its addresses below 2 GB.
// The library's own way to bring in windows.h, which clashes with its names.
#include <allegro.h>
#include <winalleg.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/best_games.h"
#include "app/command_line.h"
#include "app/replays.h"
#include "assets/datafile_layout.h"
#include "base/version.h"
#include "game_script.h"
#include "harness.h"
#include "platform/platform.h"
#include "storage/config_file.h"
#include "storage/paths.h"
#include "storage/replay_files.h"
#include "storage/score_table.h"
#include "storage/settings.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

class WindowsFolder : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ready());
    const char *app_data = std::getenv("APPDATA");
    saved_app_data_ = app_data ? app_data : "";
  }
  void TearDown() override {
    _putenv_s("APPDATA", saved_app_data_.c_str());
    for (const auto &entry : fs::recursive_directory_iterator(folder_))
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::string at(const char *name) const { return (folder_ / fs::u8path(name)).u8string(); }

  // Removed after TearDown has made every file in it writable again.
  script::TempFolder temp_{"gyrovel-windows"};
  const fs::path folder_ = temp_.path();
  std::string saved_app_data_;
};

// The tests' own executable is a portable copy: no setup program's mark.
TEST_F(WindowsFolder, TheSectionMovesUnderAppDataWhereTheLibrarysFileCannotBeWritten) {
  _putenv_s("APPDATA", at("Roaming").c_str());
  EXPECT_EQ(per_user_config_path(), at("Roaming") + "\\Gyrovel\\gyrovel.cfg");
  const std::string own = per_copy_folder(this_copy()) + "\\gyrovel.cfg";
  EXPECT_EQ(own.rfind(at("Roaming") + "\\Gyrovel\\Portable\\", 0), 0u) << own;

  // Beside the executable in a folder that can be written: the library's file.
  const std::string writable = at("allegro.cfg");
  EXPECT_EQ(game_config_path(writable), writable);
  // A folder that cannot take a new file: the copy's own, its folders made.
  const std::string elsewhere = at("Program Files\\Gyrovel\\allegro.cfg");
  EXPECT_EQ(game_config_path(elsewhere), own);
  EXPECT_EQ(file_kind_of(folder_of(own)), FileKind::directory);

  // A file the game cannot read (UTF-32 here) is left as it is, too.
  std::ofstream(fs::u8path(writable), std::ios::binary) << std::string("\xff\xfe\0\0[\0\0\0", 8);
  EXPECT_EQ(game_config_path(writable), own);

  _putenv_s("APPDATA", "");
  EXPECT_EQ(per_user_config_path(), "");
}

// The setup program's mark beside an executable (here the tests' own) makes
// the copy an installed one: the records and the replays go under %APPDATA%,
// though the folder could hold them; without it the copy is portable and
// keeps them beside itself.
TEST_F(WindowsFolder, TheSetupProgramsMarkSendsThePlayersFilesUnderAppData) {
  _putenv_s("APPDATA", at("Roaming").c_str());
  const std::string exe_folder = folder_of(executable_path());
  const std::string library = exe_folder + "\\allegro.cfg";
  const std::string marker = exe_folder + "\\" + INSTALLED_MARKER;
  remove_file(marker);  // left by a run that crashed

  EXPECT_FALSE(installed_by_setup());
  EXPECT_EQ(player_data_folder(), exe_folder);
  EXPECT_EQ(game_config_path(library), library);

  std::ofstream(fs::u8path(marker), std::ios::binary) << "Installed by the setup program.\r\n";
  EXPECT_TRUE(installed_by_setup());
  EXPECT_EQ(player_data_folder(), at("Roaming") + "\\Gyrovel");
  EXPECT_EQ(game_config_path(library), per_user_config_path());
  remove_file(marker);

  // A folder of that name is no mark.
  ASSERT_TRUE(fs::create_directory(fs::u8path(marker)));
  EXPECT_FALSE(installed_by_setup());
  fs::remove(fs::u8path(marker));
}

// Folder names a player's system gives: an accent the ANSI code page has,
// letters it lacks, and letters beyond the Basic Multilingual Plane (each a
// pair of surrogates in UTF-16). In UTF-8 as the game holds them, and in
// UTF-16 as the system's wide calls, used here to look, take them.
struct NameBeyondAscii {
  const char *utf8;
  const wchar_t *wide;
};
constexpr NameBeyondAscii NAMES_BEYOND_ASCII[] = {
    {"Zipé", L"Zipé"}, {"Łódź", L"Łódź"}, {"日本語", L"日本語"}, {"𝒢 🎮", L"𝒢 🎮"}};

TEST_F(WindowsFolder, ThePlatformsCallsTakeNamesBeyondAscii) {
  for (const NameBeyondAscii &name : NAMES_BEYOND_ASCII) {
    SCOPED_TRACE(name.utf8);
    const std::string folder = at(name.utf8) + "\\" + name.utf8;
    const fs::path wide_folder = folder_ / name.wide / name.wide;
    ASSERT_TRUE(make_folders(folder));
    EXPECT_TRUE(fs::is_directory(wide_folder));
    EXPECT_EQ(file_kind_of(folder), FileKind::directory);
    EXPECT_TRUE(has_write_permission(folder));

    const std::string file = folder + "\\" + name.utf8 + ".txt";
    std::string error;
    ASSERT_EQ(write_new_file(file, "bytes", "", error), NewFile::written) << error;
    EXPECT_TRUE(fs::is_regular_file(wide_folder / (std::wstring(name.wide) + L".txt")));
    std::string bytes;
    EXPECT_EQ(read_regular_file(file, 64, bytes, error), FileRead::read) << error;
    EXPECT_EQ(bytes, "bytes");
    std::FILE *opened = open_to_read(file);
    ASSERT_NE(opened, nullptr);
    char got[8] = {};
    EXPECT_EQ(std::fread(got, 1, sizeof got, opened), 5u);
    std::fclose(opened);
    EXPECT_STREQ(got, "bytes");

    const std::string moved = folder + "\\" + name.utf8 + " moved";
    EXPECT_TRUE(move_over(file, moved, error)) << error;
    EXPECT_EQ(file_kind_of(file), FileKind::missing);
    EXPECT_TRUE(fs::is_regular_file(wide_folder / (std::wstring(name.wide) + L" moved")));
    remove_file(moved);
    EXPECT_EQ(file_kind_of(moved), FileKind::missing);

    // The record, written as the game writes it: under the folder's lock,
    // a new file renamed over the old, the folder looked through for the
    // new files of saves that died.
    const std::string config = folder + "\\gyrovel.cfg";
    int value = 42;
    EXPECT_TRUE(save_hiscore(config, value, error)) << error;
    EXPECT_TRUE(fs::is_regular_file(wide_folder / L"gyrovel.cfg"));
    EXPECT_EQ(read_hiscore(config, error), 42);
  }
}

// The library opens the datafile, the configuration it reads and the
// screenshot itself: its file calls must take the same UTF-8 paths.
TEST_F(WindowsFolder, TheLibrarysFileCallsTakeNamesBeyondAscii) {
  harness::start();
  const std::string datafile = first_existing(datafile_places(executable_folder()));
  ASSERT_FALSE(datafile.empty());
  for (const NameBeyondAscii &name : NAMES_BEYOND_ASCII) {
    SCOPED_TRACE(name.utf8);
    const fs::path wide_folder = folder_ / name.wide;
    ASSERT_TRUE(fs::create_directory(wide_folder));
    const std::string folder = at(name.utf8);

    const std::string copy = folder + "\\gyrovel.dat";
    fs::copy_file(fs::u8path(datafile), wide_folder / L"gyrovel.dat");
    EXPECT_EQ(check_datafile_layout(copy.c_str()), nullptr);
    EXPECT_TRUE(file_exists(copy.c_str(), FA_RDONLY | FA_ARCH, nullptr));
    DATAFILE *data = load_datafile(copy.c_str());
    EXPECT_NE(data, nullptr);
    if (data) unload_datafile(data);

    const std::string shot = folder + "\\" + name.utf8 + ".bmp";
    BITMAP *picture = create_bitmap(8, 4);
    clear_to_color(picture, makecol(255, 0, 0));
    EXPECT_EQ(save_bitmap(shot.c_str(), picture, nullptr), 0);
    destroy_bitmap(picture);
    EXPECT_TRUE(fs::is_regular_file(wide_folder / (std::wstring(name.wide) + L".bmp")));
    BITMAP *loaded = load_bitmap(shot.c_str(), nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->w, 8);
    destroy_bitmap(loaded);

    std::ofstream(wide_folder / L"allegro.cfg", std::ios::binary) << "[Gyrovel]\r\nfps = 37\r\n";
    push_config_state();
    set_config_file((folder + "\\allegro.cfg").c_str());
    EXPECT_EQ(get_config_int("Gyrovel", "fps", 0), 37);
    pop_config_state();
  }
}

TEST_F(WindowsFolder, ReplaysAndTheTableInAFolderNamedBeyondAscii) {
  const NameBeyondAscii &name = NAMES_BEYOND_ASCII[3];
  ASSERT_TRUE(fs::create_directory(folder_ / name.wide));
  const std::string folder = at(name.utf8);
  fs::copy_file(fs::path(GYROVEL_GOLDEN_REPLAYS) / "pilot-unpaced-levels-1-4.gvr",
                folder_ / name.wide / L"Replé.gvr");
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(load_replay_file(folder + "\\Replé.gvr", bytes, error)) << error;
  EXPECT_EQ(bytes.size(), fs::file_size(folder_ / name.wide / L"Replé.gvr"));

  // A table that cannot be read is set aside; the line says where, in
  // Windows' own way of writing a path.
  std::ofstream(folder_ / name.wide / L"scores.txt", std::ios::binary) << "not a table\r\n";
  std::vector<std::string> messages;
  EXPECT_TRUE(read_score_table(folder, ThisBuild{RULES_VERSION, 0}, messages).empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(folder + "\\scores.txt"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find(folder + "\\scores.unreadable-1"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[0].find('/'), std::string::npos) << messages[0];
  EXPECT_TRUE(fs::is_regular_file(folder_ / name.wide / L"scores.unreadable-1" / L"scores.txt"));
}

// The zip's copy beside an installed one: with its allegro.cfg read-only it
// keeps its record in a folder of its own, never in the installed copy's
// gyrovel.cfg, and says which file in one line; the screenshot goes beside
// the replays of each copy.
TEST_F(WindowsFolder, APortableCopyNeverUsesTheInstalledCopysFiles) {
  _putenv_s("APPDATA", at("Roaming").c_str());
  const std::string zip = at("Zip");
  ASSERT_TRUE(fs::create_directory(fs::u8path(zip)));
  const std::string library = zip + "\\allegro.cfg";
  std::ofstream(fs::u8path(library), std::ios::binary) << "[Gyrovel]\r\nhiscore = 4\r\n";
  ASSERT_TRUE(SetFileAttributesW(fs::u8path(library).c_str(), FILE_ATTRIBUTE_READONLY));

  const GameCopy copy{zip + "\\", true};
  const std::string own = per_copy_folder(copy);
  EXPECT_EQ(own.rfind(at("Roaming") + "\\Gyrovel\\Portable\\zip-", 0), 0u) << own;
  // The same folder however Windows writes it.
  std::string other_case = zip;
  for (char &c : other_case)
    c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(per_copy_folder(GameCopy{other_case, true}), own);

  const PlayerPlaces places = player_places(copy, library);
  EXPECT_EQ(places.config, own + "\\gyrovel.cfg");
  EXPECT_NE(places.config, per_user_config_path());
  EXPECT_EQ(places.data, zip);
  EXPECT_EQ(places.screenshot, zip + "\\shot.bmp");
  EXPECT_EQ(places.moved, library +
                              " cannot be written: this copy keeps its record and settings in " +
                              own + "\\gyrovel.cfg");

  // An installed copy's screenshot is with its records too.
  const PlayerPlaces installed = player_places(GameCopy{zip + "\\", false}, library);
  EXPECT_EQ(installed.config, per_user_config_path());
  EXPECT_EQ(installed.screenshot, at("Roaming") + "\\Gyrovel\\shot.bmp");
  EXPECT_EQ(installed.moved, "");
}

TEST_F(WindowsFolder, AReadOnlyFileIsNeitherWrittenNorReplaced) {
  const std::string path = at("allegro.cfg");
  std::ofstream(fs::u8path(path), std::ios::binary) << "[Gyrovel]\r\nhiscore = 4\r\n";
  ASSERT_TRUE(SetFileAttributesW(fs::u8path(path).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(config_writable(path));
  int value = 9;
  std::string error;
  EXPECT_FALSE(save_hiscore(path, value, error));
  EXPECT_EQ(error, "the file is read-only");
  EXPECT_EQ(read_hiscore(path, error), 4);
}

TEST(WindowsPlatform, DeviceNamesAreNeverOpenedAsFiles) {
  EXPECT_EQ(file_kind_of("NUL"), FileKind::character_device);
  // The console's device, which reading would wait on, is a device there
  // is or is none: never a file.
  for (const char *device : {"NUL", "CON", "nul", "C:\\NUL"}) {
    SCOPED_TRACE(device);
    EXPECT_NE(file_kind_of(device), FileKind::regular);
    std::string text, error;
    EXPECT_FALSE(read_config(device, text, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(WindowsPlatform, NewFilesGetWindowsLineEnds) {
  EXPECT_EQ(std::string(NATIVE_LINE_END), "\r\n");
  EXPECT_EQ(with_hiscore("", 5), "[Gyrovel]\r\nhiscore = 5\r\n");
}

// A Windows player is told Windows folders, written the Windows way.
TEST(WindowsPlatform, HelpAndPathsNameWindowsFolders) {
  char program[] = "gyrovel";
  char help[] = "--help";
  char *argv[] = {program, help, nullptr};
  testing::internal::CaptureStdout();
  parse_command_line(2, argv);
  const std::string out = testing::internal::GetCapturedStdout();
  for (const char *place :
       {"allegro.cfg", "%APPDATA%\\Gyrovel\\gyrovel.cfg", "%APPDATA%\\Gyrovel\\ "})
    EXPECT_NE(out.find(place), std::string::npos) << place << " in\n" << out;
  for (const char *place : {"/", "~", "XDG", "HOME"})
    EXPECT_EQ(out.find(place), std::string::npos) << place << " in\n" << out;

  // The program's own datafile, then the working folder's: no share folder.
  EXPECT_EQ(datafile_places("C:\\Games\\Gyrovel\\"),
            (std::vector<std::string>{"C:\\Games\\Gyrovel\\gyrovel.dat", "gyrovel.dat"}));

  start_replays("C:\\Users\\ann\\AppData\\Roaming\\Gyrovel");
  EXPECT_EQ(last_replay_path(), "C:\\Users\\ann\\AppData\\Roaming\\Gyrovel\\last.gvr");
  ScoreEntry entry;
  entry.replay = "game-20270103-021500-40.gvr";
  EXPECT_EQ(row_replay_path(ScoreRow{1, 40, true, entry, false, false}),
            "C:\\Users\\ann\\AppData\\Roaming\\Gyrovel\\game-20270103-021500-40.gvr");
  start_replays("");
}

TEST(WindowsPlatform, TheProgramsAddressesStayBelow2Gb) {
  // The library keeps pointers in longs, which have 32 bits here.
  const auto *image = reinterpret_cast<const unsigned char *>(GetModuleHandleW(nullptr));
  const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image);
  const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(image + dos->e_lfanew);
  EXPECT_EQ(nt->FileHeader.Characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE, 0);
  EXPECT_LT(reinterpret_cast<std::uintptr_t>(image), 0x80000000u);
  void *heap = std::malloc(64 << 20);
  EXPECT_LT(reinterpret_cast<std::uintptr_t>(heap), 0x80000000u);
  std::free(heap);
}

}  // namespace
