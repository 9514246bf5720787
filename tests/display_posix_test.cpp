// The screen on POSIX alone: a switch that finds no window left ends the
// game, which a test sees only from a forked copy. (The rest: display_test.cpp.)
#include <fstream>
#include <iterator>
#include <string>

#include <allegro.h>
#include <gtest/gtest.h>

#include "harness.h"
#include "screen/display.h"
#include "storage/config_file.h"
#include "storage/record.h"
#include "temp_folder.h"

namespace {

bool no_screen_opens(int, int, bool) { return false; }

// During the demo or a replay, `hiscore` holds their score, not the
// player's: a switch that finds no window left must not save it as the
// record. The screen saves nothing itself; it calls what the shell set,
// which knows whose game is on.
TEST(NoWindowLeft, TheGameEndsSavingOnlyWhatTheShellKeeps) {
  harness::start();
  const script::TempFolder folder("gyrovel-no-window");
  ASSERT_TRUE(folder.ready());
  const std::string path = folder.file("gyrovel.cfg");
  const std::string kept = "[Gyrovel]\nhiscore = 5\n";
  std::ofstream(path, std::ios::binary) << kept;
  const auto in_a_demo = [&path](NoWindowLeft shell) {
    hiscore_path = path;
    hiscore = 900;  // the demo's score
    on_no_window_left(shell);
    set_screen_opener(no_screen_opens, 1920, 1080);
    switch_fullscreen();
  };
  EXPECT_EXIT(in_a_demo([] { std::fputs("the shell keeps the record\n", stderr); }),
              testing::ExitedWithCode(1),
              "gyrovel: no window can be opened any more; the game ends\n"
              "the shell keeps the record\n");
  EXPECT_EXIT(in_a_demo(nullptr), testing::ExitedWithCode(1),
              "no window can be opened any more; the game ends\n$");
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kept);
}

}  // namespace
