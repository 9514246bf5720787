// The record's one reader and one saver: read from the file it is kept in
// and the one it moved from, the larger of the two, each that cannot be
// read said in one line; saved with the settings switched by a key, a save
// that fails told once for each reason.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "harness.h"
#include "other_copy.h"
#include "storage/config_file.h"
#include "storage/record.h"
#include "storage/settings.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

using script::read_text;
using script::write_text;

// A private folder, gone with the test, and the record and hiscore_path
// given back as they were.
class RecordFolder : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ready());
    folder_ = temp_.u8();
    path_ = folder_ + "/allegro.cfg";
  }
  void TearDown() override {
    hiscore_path.clear();
    hiscore = kept_;
  }

  script::TempFolder temp_{"gyrovel-record"};
  std::string folder_;
  std::string path_;
  const int kept_ = hiscore;
};

// Moved to a per-user file, the game starts from the larger of its record
// and the one left in the library's file, whichever is larger; a file that
// cannot be read counts for none and is one line, the one left behind
// naming the file the record is now kept in. Without a place to tell,
// nothing is said.
TEST_F(RecordFolder, TheRecordIsTheLargerOfBothPlaces) {
  const std::string own = folder_ + "/gyrovel.cfg";
  const std::string library = path_;
  const std::string unreadable = "it is a directory, not a regular file";
  struct Case {
    const char *what;
    const char *own;      // the file's text; nullptr: a folder in its place
    const char *library;  // the same; "" below for no file left behind
    bool left_behind;
    int record;
    std::string said;
  };
  const Case cases[] = {
      {"only the own file", "[Gyrovel]\nhiscore = 40\n", "", false, 40, ""},
      {"the own file higher", "[Gyrovel]\nhiscore = 40\n", "[Gyrovel]\nhiscore = 7\n", true, 40,
       ""},
      {"the one left behind higher", "[Gyrovel]\nhiscore = 7\n", "[Gyrovel]\nhiscore = 90\n", true,
       90, ""},
      {"no own file yet", "", "[Gyrovel]\nhiscore = 90\n", true, 90, ""},
      {"the own file unreadable", nullptr, "[Gyrovel]\nhiscore = 90\n", true, 90,
       "gyrovel: cannot read the high score from " + own + ": " + unreadable + "\n"},
      {"the one left behind unreadable", "[Gyrovel]\nhiscore = 7\n", nullptr, true, 7,
       "gyrovel: cannot read the high score from " + library + ": " + unreadable +
           "; the record is kept in " + own + "\n"},
      {"both unreadable", nullptr, nullptr, true, 0,
       "gyrovel: cannot read the high score from " + library + ": " + unreadable +
           "; the record is kept in " + own + "\ngyrovel: cannot read the high score from " + own +
           ": " + unreadable + "\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(own);
    fs::remove_all(library);
    for (const auto &[path, text] : {std::pair{own, c.own}, std::pair{library, c.library}}) {
      if (!text) {
        fs::create_directory(path);
      } else if (*text) {
        write_text(path, text);
      }
    }
    const std::string behind = c.left_behind ? library : "";
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_record(own, behind, stderr), c.record);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_record(own, behind, nullptr), c.record);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "read without a word";
  }
  EXPECT_EQ(read_record("", "", stderr), 0) << "nowhere, as in the headless tests";
}

// The game saves when a game ends and again at quit: a record that could not
// be saved is tried again, but the player reads of it once.
TEST_F(RecordFolder, AFailedSaveSaysSoOnce) {
  harness::start();
  ASSERT_TRUE(fs::create_directory(path_));
  hiscore_path = path_;
  const auto messages = [](std::initializer_list<int> records) {
    testing::internal::CaptureStderr();
    for (const int record : records) {
      hiscore = record;
      store_hiscore();
    }
    const std::string text = testing::internal::GetCapturedStderr();
    return std::count(text.begin(), text.end(), '\n');
  };
  EXPECT_EQ(messages({40, 40}), 1) << "a game's end and the quit after it";
  EXPECT_EQ(messages({40}), 0) << "the same record again";
  EXPECT_EQ(messages({50}), 1) << "a higher record";
  fs::remove(path_);
  EXPECT_EQ(messages({50}), 0) << "saved at last";
  ASSERT_TRUE(fs::create_directory(path_ + ".d"));
  hiscore_path = path_ + ".d";
  EXPECT_EQ(messages({50}), 1) << "a failure again, after a save that worked";
}

// Another copy of the game holding the folder past the wait: neither the
// record nor a setting switched with a key is written, one line says so for
// both, and the save at quit writes them once the folder is free.
TEST_F(RecordFolder, ASaveBesideAnotherCopyHoldingTheFolderWaitsForTheNext) {
  harness::start();
  const ShortLockWait short_wait;
  char program[] = "gyrovel";
  char *argv[] = {program, nullptr};
  parse_command_line(1, argv);
  write_text(path_, "[Gyrovel]\nhiscore = 3\n");
  hiscore_path = path_;
  hiscore = 40;
  remember_setting(&Settings::mute, 1);
  {
    OtherCopy other(folder_);
    ASSERT_TRUE(other.held());
    testing::internal::CaptureStderr();
    store_hiscore();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "gyrovel: cannot save the settings and the high score to " + path_ +
                  ": cannot lock its folder (another copy of the game held it for more than 30 "
                  "ms)\n");
    EXPECT_EQ(read_text(path_), "[Gyrovel]\nhiscore = 3\n");
  }
  testing::internal::CaptureStderr();
  store_hiscore();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read_text(path_), "[Gyrovel]\nhiscore = 40\nmute = 1\n");
  hiscore_path.clear();
  parse_command_line(1, argv);
  harness::reset();
}

}  // namespace
