// The replay files on POSIX alone: a last.gvr whose write fails (a file
// size limit, in a forked copy of the game) and last.gvr and best.gvr that
// are links. (The rest: replay_files_test.cpp.)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/replays.h"
#include "harness.h"
#include "replay_script.h"
#include "storage/replay.h"
#include "storage/replay_files.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using replay_script::Plan;
using replay_script::record;
using replay_script::Recording;
using replay_script::ReplayFolder;
using replay_script::SHORT_GAME;
using script::read_bytes;

using PosixReplayFiles = HeadlessTest;

// A last.gvr that cannot be replaced (here the write fails, as on a full
// disk) is removed: an older game would be taken for the last one.
TEST_F(PosixReplayFiles, ALastGvrThatCannotBeReplacedGoes) {
  ReplayFolder folder;
  const Recording older = record({6, 17, 0, 1, {}});
  const Recording newer = record(SHORT_GAME);
  start_replays(folder.path);
  save_finished_game(this_build(), older.file, older.result.score);
  ASSERT_EQ(read_bytes(folder.path + "/last.gvr"), older.file);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // Writes past the old file's size fail with EFBIG instead of killing the process.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{REPLAY_HEADER_BYTES, REPLAY_HEADER_BYTES};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::freopen("/dev/null", "w", stderr);
    save_finished_game(this_build(), newer.file, newer.result.score);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_FALSE(fs::exists(folder.path + "/last.gvr"));
  EXPECT_EQ(folder.files(), std::vector<std::string>{"best.gvr"});
}

// Replays are the game's own files, written as new ones: a last.gvr or
// best.gvr that is a link is replaced by the game's file, and what it named
// (a file of the player's, or nothing) is left alone.
TEST_F(PosixReplayFiles, ALinkedReplayIsReplacedAndWhatItNamedIsLeftAlone) {
  ReplayFolder folder;
  start_replays(folder.path);
  const std::string mine = folder.path + "/mine.txt";
  std::ofstream(mine) << "my notes";
  fs::create_symlink("mine.txt", folder.path + "/last.gvr");
  fs::create_symlink("elsewhere/made.gvr", folder.path + "/best.gvr");
  const Recording rec = record(SHORT_GAME);
  for (const char *name : {"/last.gvr", "/best.gvr"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(fs::is_symlink(folder.path + name));
    EXPECT_EQ(read_bytes(folder.path + name), rec.file);
  }
  std::ifstream in(mine);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "my notes");
  EXPECT_FALSE(fs::exists(folder.path + "/elsewhere"));
}

}  // namespace
