// The replay files the game keeps: last.gvr is every game, best.gvr the
// best judged as it is on the disk, one that is no replay of this game set
// aside; each saved whole as a new file, and a save that fails one line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// A short game: the first four levels, the first attempt at level 4 (against
// the clock) thrown away.
const Plan SHORT_GAME{5, 17, 0, 4, {4}};

std::vector<std::uint8_t> read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<long>(bytes.size()));
}

std::string golden(const char *name) { return std::string(GYROVEL_GOLDEN_REPLAYS) + "/" + name; }

// A folder of the test's own for the replays; the game's saving goes
// nowhere again afterwards.
struct ReplayFolder {
  ~ReplayFolder() { start_replays(""); }
  std::vector<std::string> files() const { return temp.names(); }

  script::TempFolder temp{"gyrovel-replays"};
  const std::string path = temp.path().string();
};

using ReplayFiles = HeadlessTest;

// Every game of the player's is saved as last.gvr; best.gvr keeps the best.
TEST_F(ReplayFiles, LastGvrIsEveryGameAndBestGvrTheBestSoFar) {
  ReplayFolder folder;
  start_replays(folder.path + "/deeper/gyrovel");
  const std::string last = folder.path + "/deeper/gyrovel/last.gvr";
  const std::string best = folder.path + "/deeper/gyrovel/best.gvr";

  const Recording good = record({5, 17, 0, 3, {}});
  EXPECT_EQ(read_bytes(last), good.file);
  EXPECT_EQ(read_bytes(best), good.file);

  const Recording worse = record({5, 17, 0, 1, {}});
  ASSERT_LT(worse.result.score, good.result.score);
  EXPECT_EQ(read_bytes(last), worse.file);
  EXPECT_EQ(read_bytes(best), good.file);

  // A new run finds the best kept, and keeps it against a worse game.
  start_replays(folder.path + "/deeper/gyrovel");
  record({6, 17, 0, 1, {}});
  EXPECT_EQ(read_bytes(best), good.file);

  const Recording better = record({5, 17, 0, 5, {}});
  ASSERT_GT(better.result.score, good.result.score);
  EXPECT_EQ(read_bytes(best), better.file);

  // Nothing but the two files is left in the folder: the saves are atomic.
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder.path + "/deeper/gyrovel"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"best.gvr", "last.gvr"}));
}

// Two copies of the game: one started with an empty folder while the other
// saves a better game as best.gvr. The first copy's worse game, ended
// later, leaves that best.gvr alone: best.gvr is judged as it is on disk.
TEST_F(ReplayFiles, ABetterBestGvrSavedByAnotherCopyStays) {
  ReplayFolder folder;
  start_replays(folder.path);
  const std::vector<std::uint8_t> better = read_bytes(golden("pilot-30fps-levels-1-9.gvr"));
  write_bytes(folder.path + "/best.gvr", better);
  const Recording worse = record(SHORT_GAME);
  ASSERT_LT(worse.result.score, 623);
  EXPECT_EQ(read_bytes(folder.path + "/best.gvr"), better);
  EXPECT_EQ(read_bytes(folder.path + "/last.gvr"), worse.file);
  // Another game replaces the one there only when it scores more: a tie
  // keeps the older game, the first to reach that score.
  const Recording other = record({6, 17, 0, 1, {}});
  ASSERT_NE(other.file, worse.file);
  for (const int more : {-1, 0, 1}) {
    SCOPED_TRACE(testing::Message() << "a game scoring " << more << " more than best.gvr");
    write_bytes(folder.path + "/best.gvr", worse.file);
    save_finished_game(this_build(), other.file, worse.result.score + more);
    EXPECT_EQ(read_bytes(folder.path + "/best.gvr"), more > 0 ? other.file : worse.file);
  }
}

// A best.gvr that is no replay of this game is not taken for a score of
// nothing and replaced: it is moved aside, under a name that says so and
// in one line, and the game's replay becomes best.gvr.
TEST_F(ReplayFiles, ABestGvrThatIsNoReplayOfThisGameIsMovedAside) {
  const Recording rec = record(SHORT_GAME);
  using Bytes = std::vector<std::uint8_t>;
  Bytes newer_rules = rec.file;
  newer_rules[REPLAY_AT_RULES] = RULES_VERSION + 1;
  seal_replay(newer_rules.data(), newer_rules.size());
  Bytes other_datafile = read_bytes(golden("pilot-30fps-levels-1-9.gvr"));
  other_datafile[22] ^= 1;
  seal_replay(other_datafile.data(), other_datafile.size());
  Bytes damaged = read_bytes(golden("pilot-30fps-levels-1-9.gvr"));
  damaged[damaged.size() / 2] ^= 0x10;
  const struct {
    const char *what;
    Bytes bytes;
    const char *says;
  } cases[] = {
      {"damaged", damaged, "checksum"},
      {"newer rules'", newer_rules, "rules this build does not know"},
      {"another datafile's", other_datafile, "another gyrovel.dat"},
      {"no replay at all", Bytes{'h', 'i', '\n'}, "not a Gyrovel replay"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ReplayFolder folder;
    start_replays(folder.path);
    write_bytes(folder.path + "/best.gvr", c.bytes);
    // One kept aside from before: the name taken is the next one.
    write_bytes(folder.path + "/best.gvr.unreadable-1", Bytes{'o', 'l', 'd'});
    testing::internal::CaptureStderr();
    save_finished_game(this_build(), rec.file, rec.result.score);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_NE(err.find("best.gvr.unreadable-2"), std::string::npos) << err;
    EXPECT_EQ(read_bytes(folder.path + "/best.gvr.unreadable-2"), c.bytes);
    EXPECT_EQ(read_bytes(folder.path + "/best.gvr.unreadable-1"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(read_bytes(folder.path + "/best.gvr"), rec.file);
    EXPECT_EQ(read_bytes(folder.path + "/last.gvr"), rec.file);
  }
}

// A folder that cannot be made costs one line on standard error, and the
// game's result stands.
TEST_F(ReplayFiles, ASaveThatFailsIsOneLineAndTheGameGoesOn) {
  ReplayFolder folder;
  const std::string blocker = folder.path + "/not-a-folder";
  std::ofstream(blocker) << "a file where the folder should be";
  start_replays(blocker + "/gyrovel");
  testing::internal::CaptureStderr();
  const Recording rec = record(SHORT_GAME);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_GT(rec.result.frames, 0);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("gyrovel: cannot"), std::string::npos) << err;
}

}  // namespace
