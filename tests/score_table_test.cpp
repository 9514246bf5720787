// The table of the ten best games: its order, its ties and its cut at ten,
// each entry's replay kept while the entry is on the table, a save stopped
// or failing at any step, damaged entries and files, two copies saving at
// once; and the game's own use of it: games from the menu enter it, the
// screen shows it and watches an entry, --scores prints and verifies it.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <allegro.h>
#include <gtest/gtest.h>

#include "app/best_games.h"
#include "app/best_games_screen.h"
#include "app/menu_loop.h"
#include "app/replays.h"
#include "assets/resources.h"
#include "autopilot.h"
#include "base/version.h"
#include "game_script.h"
#include "harness.h"
#include "other_copy.h"
#include "platform/platform.h"
#include "play/levels.h"
#include "screen/canvas.h"
#include "storage/record.h"
#include "storage/replay.h"
#include "storage/replay_files.h"
#include "storage/score_table.h"
#include "storage/settings.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

using script::read_text;
using script::write_text;

// A folder of the test's own, removed with everything in it.
class TableFolder {
  script::TempFolder temp_{"gyrovel-scores"};

public:
  TableFolder() = default;
  ~TableFolder() { start_replays(""); }
  TableFolder(const TableFolder &) = delete;
  TableFolder &operator=(const TableFolder &) = delete;

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto &item : fs::directory_iterator(path))
      names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // As the table names its files in its messages.
  std::string file(const std::string &name) const { return path + PATH_SEPARATOR + name; }
  std::string table() const { return read_text(file(SCORE_TABLE_NAME)); }

  std::string path = temp_.path().string();
};

// A replay file that says it is the game `e`: a header and a few readings,
// sealed, its seed the game's start (two games are never one). Enough for
// the table, which reads headers; never played.
std::vector<std::uint8_t> replay_of(const ScoreEntry &e) {
  constexpr std::size_t TAPE = 6;
  std::vector<std::uint8_t> file(REPLAY_HEADER_BYTES + TAPE, 0x5a);
  ReplayHeader header{};
  // An entry read back from its line has no rules (its replay has them):
  // the games of game() are of this build's.
  header.rules = e.rules != 0 ? e.rules : RULES_VERSION;
  std::strncpy(header.version, e.version.c_str(), REPLAY_VERSION_BYTES);
  header.datafile_hash = e.datafile;
  header.seed = static_cast<std::uint32_t>(e.played);
  header.score = e.score;
  header.level = e.level;
  header.frames = e.frames;
  write_replay_header(file.data(), header, TAPE);
  return file;
}

ScoreEntry game(int score, std::int64_t played) {
  ScoreEntry e;
  e.score = score;
  e.peak = score + 1;  // the click that ended it cost a point
  e.level = 1 + score % LEVEL_COUNT;
  e.played = played;
  e.length_ms = 1000u * static_cast<unsigned>(score);
  e.frames = 60u * static_cast<unsigned>(score);
  e.version = "9.9.9";
  e.datafile = 0x1234;
  e.rules = RULES_VERSION;
  return e;
}

// The build the games of game() are from: it proves them.
const ThisBuild BUILD{RULES_VERSION, 0x1234};

int enter(const std::string &folder, const ScoreEntry &e, const ThisBuild &build = BUILD,
          ScoreFiles &files = platform_score_files()) {
  std::vector<std::string> messages;
  const int rank = enter_score_table(folder, build, e, replay_of(e), messages, files);
  EXPECT_TRUE(messages.empty()) << messages.front();
  return rank;
}

std::vector<ScoreEntry> read_table(const std::string &folder, std::vector<std::string> &messages,
                                   const ThisBuild &build = BUILD) {
  return read_score_table(folder, build, messages);
}

std::vector<ScoreEntry> read_quietly(const std::string &folder, const ThisBuild &build = BUILD) {
  std::vector<std::string> messages;
  const std::vector<ScoreEntry> entries = read_table(folder, messages, build);
  EXPECT_TRUE(messages.empty()) << messages.front();
  return entries;
}

std::vector<std::pair<int, std::int64_t>> scores_and_dates(const std::vector<ScoreEntry> &table) {
  std::vector<std::pair<int, std::int64_t>> out;
  for (const ScoreEntry &e : table) out.emplace_back(e.score, e.played);
  return out;
}

// The table's own file and its entries' replays, and nothing else.
std::vector<std::string> expected_files(const std::vector<ScoreEntry> &table) {
  std::vector<std::string> names{SCORE_TABLE_NAME};
  for (const ScoreEntry &e : table) names.push_back(e.replay);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ScoreTable, BestFirstTheOlderFirstOnATieAndTheCutAtTenTakesTheReplays) {
  TableFolder folder;
  const struct {
    int score;
    std::int64_t played;  // s since 1970
    int rank;             // taken on entry; 0: none
  } games[] = {
      {50, 100, 1},  {30, 200, 2}, {80, 300, 1}, {30, 400, 4},  // a tie: the older game stays above
      {30, 150, 3},  // an older game saved later (another copy's) goes above
      {0, 500, 0},   // no score, no entry
      {10, 600, 6},  {20, 700, 6}, {90, 800, 1}, {60, 900, 3}, {40, 1000, 5},
      {70, 1100, 3},  // the eleventh: the 10 falls off
      {20, 1200, 0},  // a tie with the tenth, and newer: it does not enter
      {30, 50, 7},    // the oldest 30 of all: the 20 falls off
  };
  std::string ten_replay, twenty_replay;
  for (const auto &g : games) {
    SCOPED_TRACE(testing::Message() << g.score << " at " << g.played);
    const std::vector<std::string> before = folder.files();
    EXPECT_EQ(enter(folder.path, game(g.score, g.played)), g.rank);
    if (g.rank == 0) {
      EXPECT_EQ(folder.files(), before) << "a game off the table writes nothing";
    }
    for (const ScoreEntry &e : read_quietly(folder.path)) {
      if (e.score == 10) ten_replay = e.replay;
      if (e.score == 20) twenty_replay = e.replay;
    }
  }
  const std::vector<ScoreEntry> table = read_quietly(folder.path);
  EXPECT_EQ(scores_and_dates(table), (std::vector<std::pair<int, std::int64_t>>{{90, 800},
                                                                                {80, 300},
                                                                                {70, 1100},
                                                                                {60, 900},
                                                                                {50, 100},
                                                                                {40, 1000},
                                                                                {30, 50},
                                                                                {30, 150},
                                                                                {30, 200},
                                                                                {30, 400}}));
  // Each entry keeps its own replay, and the fallen took theirs.
  EXPECT_EQ(folder.files(), expected_files(table));
  for (const ScoreEntry &e : table) {
    const std::vector<std::uint8_t> kept = replay_of(e);
    EXPECT_EQ(read_text(folder.file(e.replay)), std::string(kept.begin(), kept.end()));
  }
  EXPECT_FALSE(ten_replay.empty());
  EXPECT_FALSE(fs::exists(folder.file(ten_replay)));
  EXPECT_FALSE(fs::exists(folder.file(twenty_replay)));
  EXPECT_EQ(table[0].replay, "game-19700101-001320-90.gvr");
}

// A save stopped (killed) before, in the middle of or after any of its
// steps, or failing at one (a full disk): the folder's table is the old one
// or the new one, with every replay it names whole, never a mix; what the
// stopped save left over goes at the next look; a failure costs only the new
// entry, in one line.
struct Stopped {};
enum class Stop { before, during, after, fail };

class StoppingFiles : public ScoreFiles {
public:
  StoppingFiles(int at, Stop how) : at_(at), how_(how) {}
  NewFile write_new(const std::string &path, const std::string &bytes,
                    std::string &error) override {
    if (here()) {
      if (how_ == Stop::fail) {
        error = "No space left on device";
        return NewFile::cannot_write;
      }
      if (how_ == Stop::during) write_text(path, bytes.substr(0, bytes.size() / 2));
      if (how_ != Stop::after) throw Stopped{};
    }
    const NewFile made = ScoreFiles::write_new(path, bytes, error);
    if (stopping_after()) throw Stopped{};
    return made;
  }
  bool replace(const std::string &path, const std::string &bytes, std::string &error) override {
    if (here()) {
      if (how_ == Stop::fail) {
        error = "No space left on device";
        return false;
      }
      // Killed in the middle: the new file beside the table, not yet renamed.
      if (how_ == Stop::during) write_text(path + ".new-999999999-0", bytes);
      if (how_ != Stop::after) throw Stopped{};
    }
    const bool replaced = ScoreFiles::replace(path, bytes, error);
    if (stopping_after()) throw Stopped{};
    return replaced;
  }
  void remove(const std::string &path) override {
    if (here() && how_ != Stop::after && how_ != Stop::fail) throw Stopped{};
    ScoreFiles::remove(path);
    if (stopping_after()) throw Stopped{};
  }
  int steps = 0;

private:
  bool here() { return ++steps == at_; }
  bool stopping_after() const { return steps == at_ && how_ == Stop::after; }
  int at_;
  Stop how_;
};

TEST(ScoreTable, ASaveStoppedOrFailingAtAnyStepLeavesTheOldTableOrTheNew) {
  std::vector<std::pair<int, std::int64_t>> old_table, new_table;
  for (int s = 100; s >= 10; s -= 10) old_table.emplace_back(s, s);
  new_table = old_table;
  new_table.insert(new_table.begin() + 5, {55, 5000});
  new_table.pop_back();

  for (const Stop how : {Stop::before, Stop::during, Stop::after, Stop::fail}) {
    // Step 1 writes the replay, 2 the table, 3 removes the fallen game's replay.
    for (int at = 1; at <= 3; ++at) {
      SCOPED_TRACE(testing::Message() << "step " << at << ", stop " << static_cast<int>(how));
      TableFolder folder;
      for (int s = 10; s <= 100; s += 10) enter(folder.path, game(s, s));
      const std::string table_before = folder.table();
      const std::vector<std::string> files_before = folder.files();

      StoppingFiles files(at, how);
      std::vector<std::string> messages;
      const ScoreEntry newcomer = game(55, 5000);
      bool stopped = false;
      int rank = 0;
      try {
        rank =
            enter_score_table(folder.path, BUILD, newcomer, replay_of(newcomer), messages, files);
      } catch (const Stopped &) {
        stopped = true;
      }

      const ParsedTable on_disk = parse_score_table(folder.table());
      ASSERT_EQ(on_disk.unreadable, nullptr);
      EXPECT_TRUE(on_disk.dropped.empty());
      const auto shown = scores_and_dates(on_disk.entries);
      EXPECT_TRUE(shown == old_table || shown == new_table);
      for (const ScoreEntry &e : on_disk.entries) {
        const std::vector<std::uint8_t> kept = replay_of(e);
        EXPECT_EQ(read_text(folder.file(e.replay)), std::string(kept.begin(), kept.end()))
            << e.replay;
      }
      if (how == Stop::fail) {
        if (at < 3) {
          EXPECT_EQ(rank, 0);
          ASSERT_EQ(messages.size(), 1u);
          EXPECT_NE(messages[0].find("cannot keep the game of score 55"), std::string::npos)
              << messages[0];
          EXPECT_NE(messages[0].find("No space left"), std::string::npos) << messages[0];
          EXPECT_EQ(folder.table(), table_before);
          EXPECT_EQ(folder.files(), files_before);
        }
        continue;
      }
      EXPECT_TRUE(stopped);
      // The next look finds every entry whole and keeps aside what was left,
      // a line for each: a replay no table names is a game all the same.
      std::vector<std::string> messages_after;
      const std::vector<ScoreEntry> after = read_table(folder.path, messages_after);
      EXPECT_EQ(scores_and_dates(after), shown);
      std::vector<std::string> files_after = expected_files(after);
      for (const std::string &line : messages_after)
        EXPECT_NE(line.find("is kept in " + folder.file(DROPPED_REPLAYS_FOLDER)), std::string::npos)
            << line;
      if (!messages_after.empty()) files_after.push_back(DROPPED_REPLAYS_FOLDER);
      std::sort(files_after.begin(), files_after.end());
      EXPECT_EQ(folder.files(), files_after);
      // And the table goes on.
      EXPECT_GT(enter(folder.path, game(1000, 6000)), 0);
      EXPECT_EQ(read_quietly(folder.path).front().score, 1000);
    }
  }
}

// What a save killed before its rename leaves, beside the table or any
// replay of the folder (last.gvr, best.gvr, an entry's), goes at the next
// look once its process has ended; a running copy's new file may yet be
// renamed, and a file that is none of the game's saves stays.
TEST(ScoreTable, TheNewFilesOfKilledSavesGoOnceTheirProcessesHaveEnded) {
  // No process has this id (POSIX ids stop far below it, Windows' too).
  const std::string dead = ".new-2147483644-0";
  const std::string alive = ".new-" + std::to_string(process_id()) + "-3";
  const struct {
    std::string name;
    bool stays;
  } cases[] = {
      {std::string(SCORE_TABLE_NAME) + dead, false},
      {"last.gvr" + dead, false},
      {"best.gvr.new-2147483644-12", false},
      {"game-20261216-211500-40.gvr" + dead, false},
      {"last.gvr" + alive, true},
      {std::string(SCORE_TABLE_NAME) + alive, true},
      {"notes.txt" + dead, true},
      {"last.gvr.new-2147483644", true},
      {"last.gvr.new--0", true},
  };
  TableFolder folder;
  enter(folder.path, game(40, 40));
  for (const auto &c : cases) write_text(folder.file(c.name), std::string(100, 'x'));
  read_quietly(folder.path);
  for (const auto &c : cases) EXPECT_EQ(fs::exists(folder.file(c.name)), c.stays) << c.name;
}

// The table's line of the game of score 20 replaced by `e`'s, sealed with
// its own check: a value the game never writes, not a damaged line.
void rewrite_line_of_20(TableFolder &f, const ScoreEntry &e) {
  std::string text = f.table();
  const std::size_t line = text.find("\n20 ") + 1;
  const std::string table = format_score_table({e});
  text.replace(line, text.find('\n', line) + 1 - line, table.substr(table.find('\n') + 1));
  write_text(f.file(SCORE_TABLE_NAME), text);
}

// One entry damaged in each of the ways a file can be: it alone is dropped,
// with one line that says why, its replay is kept aside for the player (a
// second line names it where the line no longer does), and the table is
// written again without it, so the line is said once.
TEST(ScoreTable, ADamagedEntryIsDroppedInOneLineAndTakesNoOtherWithIt) {
  const std::function<void(TableFolder &, const ScoreEntry &)> flip_last_byte =
      [](TableFolder &f, const ScoreEntry &e) {
        std::string bytes = read_text(f.file(e.replay));
        bytes.back() ^= 0x20;
        write_text(f.file(e.replay), bytes);
      };
  // Its line says one thing its replay's header does not.
  const auto line_says = [](std::function<void(ScoreEntry &)> edit) {
    return [edit](TableFolder &f, const ScoreEntry &e) {
      ScoreEntry edited = e;
      edit(edited);
      rewrite_line_of_20(f, edited);
    };
  };
  enum class Kept { nowhere, aside, in_place };  // the damaged entry's replay file, afterwards
  const struct {
    const char *name;
    std::function<void(TableFolder &, const ScoreEntry &)> damage;
    const char *says;
    Kept kept;
    std::size_t lines = 1;
  } cases[] = {
      {"replay missing", [](TableFolder &f, const ScoreEntry &e) { fs::remove(f.file(e.replay)); },
       "replay is missing", Kept::nowhere},
      {"replay cut short",
       [](TableFolder &f, const ScoreEntry &e) {
         write_text(f.file(e.replay), read_text(f.file(e.replay)).substr(0, 40));
       },
       "its replay cannot be used: it is cut short", Kept::aside},
      {"a byte of the replay flipped", flip_last_byte,
       "its replay cannot be used: it is damaged: its checksum", Kept::aside},
      {"the replay is another kind of file",
       [](TableFolder &f, const ScoreEntry &e) { write_text(f.file(e.replay), "GIF89a"); },
       "its replay cannot be used: it is not a Gyrovel replay", Kept::aside},
      {"the replay is another entry's game",
       [](TableFolder &f, const ScoreEntry &e) {
         const std::vector<std::uint8_t> other = replay_of(game(30, 300));
         write_text(f.file(e.replay), std::string(other.begin(), other.end()));
       },
       "another game", Kept::aside},
      {"its score alone is not its replay's", line_says([](ScoreEntry &e) { ++e.score; }),
       "another game", Kept::aside},
      {"its level alone is not its replay's", line_says([](ScoreEntry &e) { ++e.level; }),
       "another game", Kept::aside},
      {"its frames alone are not its replay's", line_says([](ScoreEntry &e) { ++e.frames; }),
       "another game", Kept::aside},
      {"its version is not its replay's", line_says([](ScoreEntry &e) { e.version = "9.9.8"; }),
       "another version", Kept::aside},
      {"its datafile is not its replay's", line_says([](ScoreEntry &e) { e.datafile ^= 1; }),
       "another gyrovel.dat", Kept::aside},
      {"the replay is a folder",
       [](TableFolder &f, const ScoreEntry &e) {
         fs::remove(f.file(e.replay));
         fs::create_directory(f.file(e.replay));
       },
       "a directory", Kept::in_place},
      {"its line edited",
       [](TableFolder &f, const ScoreEntry &) {
         std::string text = f.table();
         text.replace(text.find("\n20 "), 4, "\n90 ");
         write_text(f.file(SCORE_TABLE_NAME), text);
       },
       "check does not match", Kept::aside},
      {"its line cut short",
       [](TableFolder &f, const ScoreEntry &) {
         // Its first three fields left, as a disk that filled might leave it.
         std::string text = f.table();
         const std::size_t begin = text.find("\n20 ") + 1;
         std::size_t cut = begin;
         for (int i = 0; i < 3; ++i) cut = text.find(' ', cut) + 1;
         text.erase(cut - 1, text.find('\n', begin) - (cut - 1));
         write_text(f.file(SCORE_TABLE_NAME), text);
       },
       "cut short", Kept::aside, 2},
      {"its line names a file elsewhere",
       line_says([](ScoreEntry &e) { e.replay = "../game-x.gvr"; }), "a value no game writes",
       Kept::aside, 2},
      {"its best moment below its final score",
       line_says([](ScoreEntry &e) { e.peak = e.score - 1; }), "a value no game writes",
       Kept::aside},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TableFolder folder;
    for (const int s : {30, 20, 10}) enter(folder.path, game(s, s));
    const std::vector<ScoreEntry> before = read_quietly(folder.path);
    const ScoreEntry damaged = before[1];
    c.damage(folder, damaged);
    const std::string replay = folder.file(damaged.replay);
    const std::string replay_bytes = fs::is_regular_file(replay) ? read_text(replay) : "";

    std::vector<std::string> messages;
    const std::vector<ScoreEntry> after = read_table(folder.path, messages);
    ASSERT_EQ(messages.size(), c.lines);
    EXPECT_NE(messages[0].find(c.says), std::string::npos) << messages[0];
    EXPECT_EQ(scores_and_dates(after),
              (std::vector<std::pair<int, std::int64_t>>{{30, 30}, {10, 10}}));
    const std::string aside = folder.file(DROPPED_REPLAYS_FOLDER);
    EXPECT_EQ(fs::exists(replay), c.kept == Kept::in_place);
    EXPECT_EQ(fs::exists(aside + "/" + damaged.replay), c.kept == Kept::aside);
    if (c.kept == Kept::aside) {
      EXPECT_EQ(read_text(aside + "/" + damaged.replay), replay_bytes);
      EXPECT_NE(messages.back().find(damaged.replay), std::string::npos) << messages.back();
      EXPECT_NE(messages.back().find("kept in " + aside), std::string::npos) << messages.back();
    }
    const ParsedTable rewritten = parse_score_table(folder.table());
    EXPECT_TRUE(rewritten.dropped.empty());
    EXPECT_EQ(scores_and_dates(rewritten.entries), scores_and_dates(after));
    EXPECT_EQ(scores_and_dates(read_quietly(folder.path)), scores_and_dates(after));
  }
}

// A table written before the games' best moments were kept still reads,
// each of its games' best moment unknown, and is written in today's format.
TEST(ScoreTable, AFirstFormatTableReadsWithItsBestMomentsUnknown) {
  const std::string first =
      "Gyrovel scores 1\n"
      "300 4 1766000000 95000 5700 game-20251217-193320-300.gvr 0.1.0 9e3779b97f4a7c15 "
      "56847ce5ace97a7d\n";
  const ParsedTable parsed = parse_score_table(first);
  ASSERT_EQ(parsed.unreadable, nullptr);
  EXPECT_TRUE(parsed.dropped.empty());
  ASSERT_EQ(parsed.entries.size(), 1u);
  EXPECT_EQ(parsed.entries[0].score, 300);
  EXPECT_EQ(parsed.entries[0].peak, 0);
  EXPECT_EQ(parsed.entries[0].frames, 5700u);
  EXPECT_EQ(parsed.entries[0].datafile, 0x9e3779b97f4a7c15u);

  const std::string again = format_score_table(parsed.entries);
  EXPECT_EQ(again.substr(0, again.find('\n')),
            std::string(SCORE_TABLE_MAGIC) + " " + std::to_string(SCORE_TABLE_FORMAT));
  const ParsedTable reread = parse_score_table(again);
  EXPECT_TRUE(reread.dropped.empty());
  ASSERT_EQ(reread.entries.size(), 1u);
  EXPECT_EQ(reread.entries[0].peak, 0);
  EXPECT_EQ(reread.entries[0].replay, parsed.entries[0].replay);
  // A line of today's format in a first-format table has a field too many.
  EXPECT_EQ(
      parse_score_table("Gyrovel scores 1\n" + again.substr(again.find('\n') + 1)).dropped.size(),
      1u);
}

// A line of today's format with `fields` (all but the check), sealed.
std::string sealed_line(const std::vector<std::string> &fields) {
  std::string text;
  for (const std::string &f : fields) text += (text.empty() ? "" : " ") + f;
  char check[17];
  std::snprintf(check, sizeof check, "%016llx",
                static_cast<unsigned long long>(fnv1a(text.data(), text.size())));
  return text + " " + check;
}

// Each field of a line read up to its bound and refused past it, each on
// both sides, with its check right: a value no game writes is dropped,
// any the game writes is read.
TEST(ScoreTable, EachFieldIsReadUpToItsBoundAndRefusedPastIt) {
  enum Field { SCORE, PEAK, LEVEL, PLAYED, LENGTH, FRAMES, REPLAY, VERSION, DATAFILE };
  const std::vector<std::string> base = {"300",
                                         "301",
                                         "4",
                                         "1766000000",
                                         "95000",
                                         "5700",
                                         "game-20251217-193320-300.gvr",
                                         "0.1.0",
                                         "9e3779b97f4a7c15"};
  const std::string longest_name = "game-" + std::string(MAX_ENTRY_REPLAY_NAME - 9, 'a') + ".gvr";
  const struct {
    Field field;
    std::string value;
    bool read;
  } cases[] = {
      {SCORE, "1", true},
      {SCORE, "0", false},
      {SCORE, "2147483647", true},  // the peak is 0 beside it: below it is refused
      {SCORE, "2147483648", false},
      {SCORE, "0300", false},  // a leading zero
      {SCORE, "+300", false},
      {SCORE, "-300", false},
      {SCORE, "", false},
      {PEAK, "0", true},  // not known
      {PEAK, "300", true},
      {PEAK, "299", false},
      {PEAK, "0301", false},
      {LEVEL, "1", true},
      {LEVEL, "0", false},
      {LEVEL, "1000", true},
      {LEVEL, "1001", false},
      {LEVEL, "04", false},
      {PLAYED, "0", true},
      {PLAYED, "253402300799", true},  // 9999-12-31 23:59:59 UTC
      {PLAYED, "253402300800", false},
      {PLAYED, "01766000000", false},
      {PLAYED, "99999999999999999999", false},
      {LENGTH, "0", true},
      {LENGTH, "4294967295", true},
      {LENGTH, "4294967296", false},
      {LENGTH, "095000", false},
      {FRAMES, "0", true},
      {FRAMES, "4294967295", true},
      {FRAMES, "4294967296", false},
      {FRAMES, "05700", false},
      {REPLAY, "game-a.gvr", true},
      {REPLAY, "game-.gvr", false},
      {REPLAY, longest_name, true},
      {REPLAY, "game-a" + longest_name.substr(5), false},
      {REPLAY, "game-a_b.gvr", false},
      {REPLAY, "game-a.GVR", false},
      {REPLAY, "last.gvr", false},
      {VERSION, std::string(REPLAY_VERSION_BYTES, '1'), true},
      {VERSION, std::string(REPLAY_VERSION_BYTES + 1, '1'), false},
      {VERSION, "0.1.0/x", false},
      {DATAFILE, "0123456789abcdef", true},
      {DATAFILE, "0123456789ABCDEF", false},
      {DATAFILE, "0123456789abcde", false},
      {DATAFILE, "0123456789abcdef0", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "field " << c.field << " = '" << c.value << "'");
    std::vector<std::string> fields = base;
    fields[c.field] = c.value;
    if (c.field == SCORE && c.value == "2147483647") fields[PEAK] = "0";
    const ParsedTable parsed = parse_score_table("Gyrovel scores 2\n" + sealed_line(fields) + "\n");
    ASSERT_EQ(parsed.unreadable, nullptr);
    EXPECT_EQ(parsed.entries.size(), c.read ? 1u : 0u);
    EXPECT_EQ(parsed.dropped.size(), c.read ? 0u : 1u);
    if (c.read && c.field == REPLAY && !parsed.entries.empty()) {
      EXPECT_EQ(parsed.entries[0].replay, c.value);
    }
  }
}

// What an editor may do to the file's edges: a byte-order mark before it,
// CR LF, blanks at a line's end. Blanks inside a line are another line's
// text, which its check refuses.
TEST(ScoreTable, AnEditorsMarkAndBlanksAtLineEndsAreReadPast) {
  const std::string line =
      sealed_line({"300", "301", "4", "1766000000", "95000", "5700", "game-20251217-193320-300.gvr",
                   "0.1.0", "9e3779b97f4a7c15"});
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    std::string text;
    bool read;  // its one entry
  } cases[] = {
      {"Gyrovel scores 2\n" + line + "\n", true},
      {bom + "Gyrovel scores 2\n" + line + "\n", true},
      {"Gyrovel scores 2\r\n" + line + "\r\n", true},
      {"Gyrovel scores 2 \n" + line + " \n", true},
      {"Gyrovel scores 2\t\r\n" + line + " \t \r\n  \n", true},
      {"Gyrovel scores 2\n" + line, true},  // no LF at the end
      {"Gyrovel scores 2\n " + line + "\n", false},
      {"Gyrovel scores 2\n" + line.substr(0, 3) + "  " + line.substr(4) + "\n", false},
      {"Gyrovel scores 2\n" + line + " x\n", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedTable parsed = parse_score_table(c.text);
    ASSERT_EQ(parsed.unreadable, nullptr);
    EXPECT_EQ(parsed.entries.size(), c.read ? 1u : 0u);
    EXPECT_EQ(parsed.dropped.size(), c.read ? 0u : 1u);
  }
  // A mark anywhere but before the first line, or twice, is no table's.
  for (const std::string &text : std::vector<std::string>{
           bom + bom + "Gyrovel scores 2\n", " Gyrovel scores 2\n", "Gyrovel scores  2\n"})
    EXPECT_NE(parse_score_table(text).unreadable, nullptr) << text;
}

// Two lines naming one replay: the second is dropped, and the file stays
// the first's.
TEST(ScoreTable, TwoEntriesNamingOneReplayKeepItForTheFirst) {
  TableFolder folder;
  enter(folder.path, game(30, 30));
  ScoreEntry twin = read_quietly(folder.path)[0];
  twin.played = 99;  // a tie, and younger: it sorts after the first
  write_text(folder.file(SCORE_TABLE_NAME),
             format_score_table({read_quietly(folder.path)[0], twin}));
  std::vector<std::string> messages;
  EXPECT_EQ(read_table(folder.path, messages).size(), 1u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("another entry has its replay"), std::string::npos) << messages[0];
  EXPECT_TRUE(fs::exists(folder.file(twin.replay)));
}

void write_replay(const TableFolder &folder, const ScoreEntry &e) {
  const std::vector<std::uint8_t> bytes = replay_of(e);
  write_text(folder.file(e.replay), std::string(bytes.begin(), bytes.end()));
}

std::string kept_aside(const TableFolder &folder, const std::string &name) {
  return folder.file(DROPPED_REPLAYS_FOLDER) + "/" + name;
}

// More good lines than the table keeps, written by hand: ten stay as they
// are; past ten, the lowest are cut, their replays kept aside, not removed.
TEST(ScoreTable, TenGoodLinesStayAndTheLowestPastTenAreCutWithTheirReplaysKept) {
  for (const int lines : {10, 11, 12}) {
    SCOPED_TRACE(testing::Message() << lines << " lines");
    TableFolder folder;
    std::vector<ScoreEntry> all;
    for (int i = 0; i < lines; ++i) {
      ScoreEntry e = game(100 - i, 1000 + i);
      e.replay = "game-by-hand-" + std::to_string(i) + ".gvr";
      write_replay(folder, e);
      all.push_back(e);
    }
    write_text(folder.file(SCORE_TABLE_NAME), format_score_table(all));
    const std::string text = folder.table();

    std::vector<std::string> messages;
    const std::vector<ScoreEntry> table = read_table(folder.path, messages);
    ASSERT_EQ(table.size(), 10u);
    EXPECT_EQ(table.back().score, 91);
    EXPECT_EQ(messages.size(), static_cast<std::size_t>(lines - 10));
    for (const std::string &line : messages)
      EXPECT_NE(line.find("ten better games are on it"), std::string::npos) << line;
    if (lines == 10) {
      EXPECT_EQ(folder.table(), text) << "a table with nothing to mend is not written";
    }
    for (int i = 10; i < lines; ++i) {
      EXPECT_FALSE(fs::exists(folder.file(all[i].replay)));
      EXPECT_TRUE(fs::exists(kept_aside(folder, all[i].replay)));
    }
    EXPECT_EQ(scores_and_dates(read_quietly(folder.path)), scores_and_dates(table));
  }
}

// One game counts once however many lines name it or however many copies
// of its replay there are; two replays swapped (or renamed) by hand are
// put right, each entry naming the file that holds its game.
TEST(ScoreTable, OneGameCountsOnceAndSwappedReplaysArePutRight) {
  {
    SCOPED_TRACE("one game copied under three names, a line each");
    TableFolder folder;
    enter(folder.path, game(30, 30));
    enter(folder.path, game(20, 20));
    std::vector<ScoreEntry> lines = read_quietly(folder.path);
    for (int i = 0; i < 2; ++i) {
      ScoreEntry copy = lines[0];
      copy.replay = "game-copy-" + std::to_string(i) + ".gvr";
      copy.played = 31 + i;
      fs::copy_file(folder.file(lines[0].replay), folder.file(copy.replay));
      lines.push_back(copy);
    }
    write_text(folder.file(SCORE_TABLE_NAME), format_score_table(lines));
    std::vector<std::string> messages;
    const std::vector<ScoreEntry> table = read_table(folder.path, messages);
    EXPECT_EQ(scores_and_dates(table),
              (std::vector<std::pair<int, std::int64_t>>{{30, 30}, {20, 20}}));
    ASSERT_EQ(messages.size(), 2u);
    for (const std::string &line : messages)
      EXPECT_NE(line.find("a copy of another entry's game"), std::string::npos) << line;
    EXPECT_TRUE(fs::exists(kept_aside(folder, "game-copy-0.gvr")));
    EXPECT_TRUE(fs::exists(kept_aside(folder, "game-copy-1.gvr")));
  }
  for (const int swapped : {2, 3}) {
    SCOPED_TRACE(testing::Message() << swapped << " replays turned round by hand");
    TableFolder folder;
    for (const int s : {40, 30, 20, 10}) enter(folder.path, game(s, s));
    const std::vector<ScoreEntry> before = read_quietly(folder.path);
    // Each of the first `swapped` files takes the next one's bytes, round.
    std::vector<std::string> bytes;
    for (int i = 0; i < swapped; ++i) bytes.push_back(read_text(folder.file(before[i].replay)));
    for (int i = 0; i < swapped; ++i)
      write_text(folder.file(before[i].replay), bytes[(i + 1) % swapped]);

    std::vector<std::string> messages;
    const std::vector<ScoreEntry> table = read_table(folder.path, messages);
    EXPECT_EQ(scores_and_dates(table), scores_and_dates(before));
    EXPECT_EQ(messages.size(), static_cast<std::size_t>(swapped));
    for (const std::string &line : messages)
      EXPECT_NE(line.find("which the table names now"), std::string::npos) << line;
    for (const ScoreEntry &e : table) {
      const std::vector<std::uint8_t> own = replay_of(e);
      EXPECT_EQ(read_text(folder.file(e.replay)), std::string(own.begin(), own.end()))
          << e.score << " names " << e.replay;
    }
    EXPECT_EQ(folder.files(), expected_files(table));
    EXPECT_EQ(scores_and_dates(read_quietly(folder.path)), scores_and_dates(before));
  }
}

// A game this build cannot prove (played by newer rules, or with another
// datafile) stays on the table in a place the proven games leave, below all
// of them, so a line from elsewhere never pushes a proven game off, whatever
// its score; when it falls off, its replay is kept for the build that can
// prove it. Another version of the program by rules it knows proves.
TEST(ScoreTable, AGameThisBuildCannotProveRanksBelowEveryProvenOne) {
  TableFolder folder;
  std::vector<ScoreEntry> elsewhere;
  for (int i = 0; i < 3; ++i) {
    ScoreEntry e = game(2000000000 + i, 500 + i);
    if (i < 2) e.rules = RULES_VERSION + 1 + i;
    if (i == 2) e.datafile = 0x4321;
    e.replay = "game-elsewhere-" + std::to_string(i) + ".gvr";
    write_replay(folder, e);
    elsewhere.push_back(e);
  }
  write_text(folder.file(SCORE_TABLE_NAME), format_score_table(elsewhere));
  // Read by a build that proves none, by score; by the one that proves one,
  // that one first.
  EXPECT_EQ(read_quietly(folder.path).front().score, 2000000002);
  EXPECT_EQ(read_quietly(folder.path, ThisBuild{RULES_VERSION + 1, 0x1234}).front().score,
            2000000000);

  for (int s = 70; s >= 10; s -= 10)
    EXPECT_EQ(enter(folder.path, game(s, s)), (70 - s) / 10 + 1) << "above every unproven one";
  std::vector<ScoreEntry> table = read_quietly(folder.path);
  ASSERT_EQ(table.size(), 10u);
  EXPECT_EQ(table[6].score, 10);
  EXPECT_EQ(table[7].score, 2000000002);
  EXPECT_EQ(table[9].score, 2000000000);

  // Three more proven games, however low, push the unproven ones off; their
  // replays are kept, a line each.
  for (const int s : {5, 4, 3}) {
    SCOPED_TRACE(s);
    std::vector<std::string> messages;
    const ScoreEntry e = game(s, s);
    EXPECT_EQ(enter_score_table(folder.path, BUILD, e, replay_of(e), messages), 13 - s);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("this build cannot prove it"), std::string::npos) << messages[0];
  }
  table = read_quietly(folder.path);
  EXPECT_EQ(table.back().score, 3);
  for (const ScoreEntry &e : elsewhere) {
    EXPECT_FALSE(fs::exists(folder.file(e.replay))) << e.replay;
    EXPECT_TRUE(fs::exists(kept_aside(folder, e.replay))) << e.replay;
  }
  // A proven game that falls off takes its replay with it, as ever.
  const std::string lowest = table.back().replay;
  EXPECT_EQ(enter(folder.path, game(90, 90)), 1);
  EXPECT_FALSE(fs::exists(folder.file(lowest)));
  EXPECT_FALSE(fs::exists(kept_aside(folder, lowest)));
}

// A file that is no table this game reads is kept aside, with the replays
// beside it, in a folder of its own (a second one in a second folder), and
// a new table starts.
TEST(ScoreTable, AnUnreadableTableIsKeptAsideAndANewOneStarts) {
  const struct {
    const char *name;
    std::function<void(const std::string &path)> make;
    const char *says;
  } cases[] = {
      {"another kind of file", [](const std::string &p) { write_text(p, "\x89PNG\r\n\x1a\n"); },
       "not a Gyrovel score table"},
      {"a newer format",
       [](const std::string &p) {
         write_text(
             p, "Gyrovel scores " + std::to_string(SCORE_TABLE_FORMAT + 1) + "\nsomething new\n");
       },
       "another table format"},
      {"far too long",
       [](const std::string &p) {
         write_text(p, "Gyrovel scores 1\n" + std::string(MAX_SCORE_TABLE_BYTES, '\n'));
       },
       "longer than any table"},
      {"a folder", [](const std::string &p) { fs::create_directory(p); }, "not a regular file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TableFolder folder;
    enter(folder.path, game(40, 40));
    const std::string old_replay = read_quietly(folder.path)[0].replay;
    for (int n = 1; n <= 2; ++n) {
      const std::string table = folder.file(SCORE_TABLE_NAME);
      fs::remove_all(table);
      c.make(table);
      const bool is_file = fs::is_regular_file(table);
      const std::string bytes = is_file ? read_text(table) : "";

      std::vector<std::string> messages;
      EXPECT_TRUE(read_table(folder.path, messages).empty());
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find(c.says), std::string::npos) << messages[0];
      const std::string aside = folder.file("scores.unreadable-" + std::to_string(n));
      EXPECT_NE(messages[0].find(aside), std::string::npos) << messages[0];
      if (is_file) {
        EXPECT_EQ(read_text(aside + "/" + SCORE_TABLE_NAME), bytes);
      }
      if (n == 1) {
        EXPECT_TRUE(fs::exists(aside + "/" + old_replay));
      }

      EXPECT_EQ(enter(folder.path, game(50 + n, 50)), 1);
      EXPECT_EQ(read_quietly(folder.path).size(), 1u);
    }
  }
}

// Two copies of the game ending games at the same moment, each saving from
// the table as it finds it on the disk: every game of both is kept.
TEST(ScoreTable, TwoCopiesSavingAtOnceBothGetTheirEntries) {
  for (int round = 0; round < 3; ++round) {
    TableFolder folder;
    std::atomic<bool> go{false};
    const auto copy = [&](int first) {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 5; ++i) enter(folder.path, game(first + 2 * i, 1000 + first + 2 * i));
    };
    std::thread a(copy, 1), b(copy, 2);
    go = true;
    a.join();
    b.join();
    const std::vector<ScoreEntry> table = read_quietly(folder.path);
    ASSERT_EQ(table.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(table[i].score, 10 - i);
    EXPECT_EQ(folder.files(), expected_files(table));
  }
}

// A copy whose save is slow to reach the disk holds the lock for longer
// than the other waits: the other's game waits beside the table, said in
// one line, and the next look under the lock (a read, or the slow copy's
// next game) enters it. Every game of both is kept, round after round.
class SlowFiles : public ScoreFiles {
public:
  // The table's flush goes on once the other copy has given up its wait.
  bool replace(const std::string &path, const std::string &bytes, std::string &error) override {
    {
      std::unique_lock<std::mutex> hold(mutex);
      in_save = true;
      changed.notify_all();
      changed.wait(hold, [this] { return other_done; });
    }
    return ScoreFiles::replace(path, bytes, error);
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool in_save = false;
  bool other_done = false;
};

TEST(ScoreTable, BesideACopyWhoseSaveIsSlowEveryGameIsKept) {
  const ShortLockWait short_wait;
  constexpr int ROUNDS = 12;
  int ended = 0, kept = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    TableFolder folder;
    enter(folder.path, game(5, 100));
    const ScoreEntry slow_game = game(30 + round, 200), other_game = game(20 + round, 300);
    SlowFiles slow;
    int slow_rank = 0;
    std::vector<std::string> slow_messages;
    std::thread slow_copy([&] {
      slow_rank = enter_score_table(folder.path, BUILD, slow_game, replay_of(slow_game),
                                    slow_messages, slow);
    });
    {
      std::unique_lock<std::mutex> hold(slow.mutex);
      slow.changed.wait(hold, [&] { return slow.in_save; });
    }
    std::vector<std::string> messages;
    const int other_rank =
        enter_score_table(folder.path, BUILD, other_game, replay_of(other_game), messages);
    {
      const std::lock_guard<std::mutex> hold(slow.mutex);
      slow.other_done = true;
    }
    slow.changed.notify_all();
    slow_copy.join();
    ended += 2;
    EXPECT_EQ(slow_rank, 1);
    EXPECT_TRUE(slow_messages.empty());
    EXPECT_EQ(other_rank, 0);
    ASSERT_EQ(messages.size(), 1u);
    const std::string waiting =
        folder.file(WAITING_GAME_PREFIX + std::to_string(process_id()) + "-0");
    EXPECT_EQ(messages[0], "cannot lock the folder " + folder.path +
                               " of the score table (another copy of the game held it for more "
                               "than 30 ms): the game of score " +
                               std::to_string(other_game.score) + " waits in " + waiting +
                               " and enters the table at its next look");
    EXPECT_TRUE(fs::exists(waiting));

    // The next look: a read, or the slow copy's next game.
    std::vector<ScoreEntry> table;
    if (round % 2 == 0) {
      table = read_quietly(folder.path);
    } else {
      EXPECT_EQ(enter(folder.path, game(40 + round, 400)), 1);
      table = read_quietly(folder.path);
    }
    for (const ScoreEntry &e : table) kept += e.played == 200 || e.played == 300;
    std::vector<std::pair<int, std::int64_t>> expected = {
        {slow_game.score, 200}, {other_game.score, 300}, {5, 100}};
    if (round % 2 == 1) expected.insert(expected.begin(), {40 + round, 400});
    EXPECT_EQ(scores_and_dates(table), expected);
    EXPECT_EQ(folder.files(), expected_files(table)) << "the waiting game's file outlived it";
    for (const ScoreEntry &e : table) {
      const std::vector<std::uint8_t> bytes = replay_of(e);
      EXPECT_EQ(read_text(folder.file(e.replay)), std::string(bytes.begin(), bytes.end()));
    }
  }
  EXPECT_EQ(kept, ended) << ended << " games ended, " << kept << " kept";
}

// A waiting game enters once, however often its file is found (a save
// killed after the table that names it was written, before the file went);
// one that is damaged goes in one line (a replay that is not the game it
// says keeps aside, as a dropped entry's does), and one below ten better
// games goes as such a game would.
TEST(ScoreTable, AWaitingGameEntersOnceAndADamagedOneGoesInOneLine) {
  const ScoreEntry waiting = game(25, 2500);
  const std::vector<std::uint8_t> replay = replay_of(waiting);
  const auto keep = [&](TableFolder &f, const ScoreEntry &e, const std::vector<std::uint8_t> &r) {
    std::string where;
    EXPECT_TRUE(keep_waiting_game(f.path, e, r, where)) << where;
    return where;
  };
  const struct {
    const char *what;
    std::function<void(TableFolder &)> make;
    const char *says;  // nullptr: nothing
    bool enters;
    bool kept_aside = false;  // its replay, in DROPPED_REPLAYS_FOLDER
  } cases[] = {
      {"a waiting game", [&](TableFolder &f) { keep(f, waiting, replay); }, nullptr, true},
      {"found again once entered",
       [&](TableFolder &f) {
         keep(f, waiting, replay);
         read_quietly(f.path);
         keep(f, waiting, replay);
       },
       nullptr, true},
      {"its replay damaged",
       [&](TableFolder &f) {
         std::vector<std::uint8_t> damaged = replay;
         damaged.back() ^= 0x20;
         keep(f, waiting, damaged);
       },
       "checksum", false, true},
      {"its replay another game's",
       [&](TableFolder &f) { keep(f, waiting, replay_of(game(26, 2500))); }, "another game", false,
       true},
      {"no waiting game at all",
       [&](TableFolder &f) {
         write_text(f.file(WAITING_GAME_PREFIX + std::string("1-0")), "hello\n");
       },
       "it is damaged", false},
      {"below ten better games",
       [&](TableFolder &f) {
         for (int s = 30; s < 40; ++s) enter(f.path, game(s, s));
         keep(f, waiting, replay);
       },
       nullptr, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TableFolder folder;
    enter(folder.path, game(5, 100));
    c.make(folder);
    std::vector<std::string> messages;
    const std::vector<ScoreEntry> table = read_score_table(folder.path, BUILD, messages);
    if (c.says) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find(c.says), std::string::npos) << messages[0];
    } else {
      EXPECT_TRUE(messages.empty()) << messages.front();
    }
    const long entered = std::count_if(table.begin(), table.end(), [&](const ScoreEntry &e) {
      return e.played == waiting.played;
    });
    EXPECT_EQ(entered, c.enters ? 1 : 0);
    std::vector<std::string> expected = expected_files(table);
    if (c.kept_aside) {
      expected.push_back(DROPPED_REPLAYS_FOLDER);
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(std::distance(fs::directory_iterator(folder.file(DROPPED_REPLAYS_FOLDER)),
                              fs::directory_iterator()),
                1);
    }
    EXPECT_EQ(folder.files(), expected) << "a waiting game's file or replay is left";
  }
}

// --- the game's own use of the table ---------------------------------------

class Scores : public HeadlessTest {
protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    start_replays(folder.path);
    set_wall_clock([] { return std::int64_t{1766000000}; });
  }
  void TearDown() override { set_wall_clock(nullptr); }

  // A game from the title menu, flown by the pilot until `last_level`, then
  // Escape; with `below_best`, Escape waits until a click has cost the game
  // a point under the best score it had.
  GameResult play(unsigned seed, int last_level, bool below_best = false) {
    GameResult result{};
    int best = 0;
    const auto escape_after = [&](const Game &g, const autopilot::Flight &) {
      best = std::max(best, score);
      if (level_number(g.level) > last_level && (!below_best || score < best))
        harness::set_key(KEY_ESC, true);
    };
    autopilot::play_whole_game(seed, 17, escape_after, {}, [&](ScoreHint *hints) {
      hiscore = record;
      result = play_player_game(hints);
      record = hiscore;
    });
    harness::reset();
    return result;
  }

  // An entry of this game's version whose replay is no real game.
  void enter_fake(int score) {
    ScoreEntry e = game(score, 1766000000);
    e.version = GAME_VERSION;
    e.datafile = datafile_hash;
    enter(folder.path, e);
  }

  TableFolder folder;
  ScoreHint hints_[SCORE_HINT_COUNT];
  int record = 0;  // the high score the games played so far have set
};

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The player's games enter the table with their recorded score, level and
// length, and --scores --verify plays each one back to it; a forged entry
// does not verify, and one from another version stays listed, marked.
TEST_F(Scores, GamesEnterTheTableAndVerifyWhereAForgedOneDoesNot) {
  const GameResult better = play(5, 3);
  const GameResult worse = play(6, 1);
  ASSERT_GT(better.score, worse.score);
  ASSERT_GT(worse.score, 0);
  std::vector<ScoreRow> rows = score_rows(0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].score, better.score);
  EXPECT_EQ(rows[0].entry.level, better.level);
  EXPECT_EQ(rows[0].entry.frames, static_cast<std::uint32_t>(better.frames));
  EXPECT_GT(rows[0].entry.length_ms, 1000u);
  EXPECT_EQ(rows[0].entry.played, 1766000000);
  EXPECT_FALSE(rows[0].other_rules);
  const std::vector<std::string> names = folder.files();
  EXPECT_EQ(names.size(), 5u) << "last.gvr, best.gvr, the table and two entries' replays";

  ScoreEntry old = game(5, 10);
  old.version = "9.9.9";
  old.rules = RULES_VERSION + 1;
  enter(folder.path, old);
  old = read_quietly(folder.path).back();
  // The worse game forged: a higher score in its replay's header and its line.
  ScoreEntry forged = rows[1].entry;
  std::string bytes = read_text(folder.file(forged.replay));
  const std::size_t score_at = 34;
  forged.score = better.score + 100;
  forged.peak = forged.score;
  std::memcpy(&bytes[score_at], &forged.score, 4);
  seal_replay(reinterpret_cast<std::uint8_t *>(bytes.data()), bytes.size());
  write_text(folder.file(forged.replay), bytes);
  write_text(folder.file(SCORE_TABLE_NAME), format_score_table({forged, rows[0].entry, old}));

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = print_scores(0, /*verify=*/true);
  const std::vector<std::string> out = lines_of(testing::internal::GetCapturedStdout());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  ASSERT_EQ(out.size(), 3u) << err;
  const std::regex row(
      R"(^ ?\d+ +\d+ +(\d+|-) +(\d{4}-\d\d-\d\d|-) +(\d\d:\d\d|-) +(\d+:\d\d|-)( \S+)?$)");
  for (const std::string &line : out) EXPECT_TRUE(std::regex_match(line, row)) << line;
  EXPECT_NE(out[0].find(" NOT-verified"), std::string::npos) << out[0];
  EXPECT_NE(out[0].find(std::to_string(forged.score)), std::string::npos) << out[0];
  EXPECT_NE(out[1].find(" verified"), std::string::npos) << out[1];
  EXPECT_NE(out[2].find(" other-rules"), std::string::npos) << out[2];
  // The forged game's line, and the newer rules' game: this build cannot
  // verify it, so the table as a whole is not verified.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_NE(err.find("it was played by rules 3 (of version 9.9.9 of the game), which this build "
                     "does not know"),
            std::string::npos)
      << err;
}

// The program's version is only information: a game another version played
// by rules this build knows is proven, ranks with this build's games and
// verifies, both one of the rules recorded now and one of the platform's
// maths, as every table entry made before rules numbers was.
TEST_F(Scores, AGameOfAnotherVersionByRulesThisBuildKnowsVerifiesAndCounts) {
  play(5, 3);
  ScoreEntry now = score_rows(0).at(0).entry;
  std::string bytes = read_text(folder.file(now.replay));
  ASSERT_GT(bytes.size(), REPLAY_AT_VERSION + REPLAY_VERSION_BYTES);
  std::memcpy(&bytes[REPLAY_AT_VERSION], "0.9.0\0\0\0\0\0\0\0\0\0\0\0", REPLAY_VERSION_BYTES);
  seal_replay(reinterpret_cast<std::uint8_t *>(bytes.data()), bytes.size());
  write_text(folder.file(now.replay), bytes);
  now.version = "0.9.0";

  // A golden replay, of the second format: the platform's maths.
  const std::string golden = std::string(GYROVEL_GOLDEN_REPLAYS) + "/pilot-30fps-levels-1-9.gvr";
  const std::string old_bytes = read_text(golden);
  const Verdict v =
      verify_replay(reinterpret_cast<const std::uint8_t *>(old_bytes.data()), old_bytes.size());
  ASSERT_TRUE(v.matches());
  ASSERT_EQ(v.recorded.rules, RULES_PLATFORM_MATHS);
  ScoreEntry old;
  old.score = v.recorded.score;
  old.level = v.recorded.level;
  old.played = 1700000000;
  old.length_ms = static_cast<std::uint32_t>(v.length_ms);
  old.frames = v.recorded.frames;
  old.replay = "game-golden.gvr";
  old.version = v.recorded.version;
  old.datafile = v.recorded.datafile_hash;
  write_text(folder.file(old.replay), old_bytes);
  // And a game of newer rules with a higher score than either, which ranks
  // below both.
  ScoreEntry newer = game(2000000000, 10);
  newer.rules = RULES_VERSION + 1;
  newer.datafile = now.datafile;
  newer.replay = "game-newer.gvr";
  write_replay(folder, newer);
  write_text(folder.file(SCORE_TABLE_NAME), format_score_table({newer, old, now}));

  const std::vector<ScoreRow> rows = score_rows(0);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].score, newer.score);
  EXPECT_TRUE(rows[2].other_rules);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(rows[i].other_rules);
    EXPECT_FALSE(rows[i].other_datafile);
    EXPECT_EQ(rows[i].entry.rules,
              rows[i].entry.replay == old.replay ? RULES_PLATFORM_MATHS : RULES_VERSION);
  }
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(print_scores(0, /*verify=*/true), 1) << "the newer rules' game cannot be verified";
  const std::vector<std::string> out = lines_of(testing::internal::GetCapturedStdout());
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(out.size(), 3u) << err;
  EXPECT_NE(out[0].find(" verified"), std::string::npos) << out[0];
  EXPECT_NE(out[1].find(" verified"), std::string::npos) << out[1];
  EXPECT_NE(out[2].find(" other-rules"), std::string::npos) << out[2];
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A game that ends while another copy of the game holds the folder's lock
// for longer than the wait changes nothing of the folder but its own
// waiting file, says so in one line, and enters the table at the next game.
TEST_F(Scores, AGameEndedWhileAnotherCopyHoldsTheFolderWaitsAndEntersNextTime) {
  const ShortLockWait short_wait;
  const GameResult first = play(6, 1);
  const std::vector<std::string> before = folder.files();
  const std::string last_before = read_text(folder.file(LAST_REPLAY));
  GameResult locked_out{};
  std::string err;
  {
    OtherCopy other(folder.path);
    ASSERT_TRUE(other.held());
    testing::internal::CaptureStderr();
    locked_out = play(5, 3);
    err = testing::internal::GetCapturedStderr();
  }
  ASSERT_GT(locked_out.score, first.score);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  const std::string waiting = WAITING_GAME_PREFIX + std::to_string(process_id()) + "-0";
  EXPECT_NE(err.find("waits in " + folder.file(waiting)), std::string::npos) << err;
  EXPECT_NE(err.find("last.gvr and best.gvr stay as they were"), std::string::npos) << err;
  std::vector<std::string> with_waiting = before;
  with_waiting.push_back(waiting);
  std::sort(with_waiting.begin(), with_waiting.end());
  EXPECT_EQ(folder.files(), with_waiting);
  EXPECT_EQ(read_text(folder.file(LAST_REPLAY)), last_before);

  testing::internal::CaptureStderr();
  const GameResult next = play(7, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::vector<ScoreRow> rows = score_rows(0);
  std::vector<int> scores;
  for (const ScoreRow &row : rows) scores.push_back(row.score);
  std::vector<int> expected{first.score, locked_out.score, next.score};
  std::sort(expected.rbegin(), expected.rend());
  EXPECT_EQ(scores, expected);
  EXPECT_FALSE(fs::exists(folder.file(waiting)));
  testing::internal::CaptureStdout();
  EXPECT_EQ(print_scores(0, /*verify=*/true), 0) << "the waiting game entered as it was played";
  testing::internal::GetCapturedStdout();
}

// A game too long to keep whole enters as its replay stands at the cut, so
// its entry verifies instead of being dropped as a mismatch.
TEST_F(Scores, AGameCutAtTheLimitEntersAtItsCutAndVerifies) {
  const GameResult whole = play(5, 3);
  const std::size_t tape = last_recording().size() - REPLAY_HEADER_BYTES;
  limit_recordings(REPLAY_HEADER_BYTES + tape * 3 / 4);
  testing::internal::CaptureStderr();
  const GameResult cut = play(5, 3);
  testing::internal::GetCapturedStderr();
  limit_recordings(MAX_REPLAY_BYTES);
  ASSERT_EQ(cut.score, whole.score) << "the game itself went on to its end";

  const std::vector<ScoreRow> rows = score_rows(0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].score, whole.score);
  EXPECT_GT(rows[1].score, 0);
  EXPECT_LT(rows[1].score, whole.score) << "entered at the cut's score, not the game's";
  EXPECT_LT(rows[1].entry.frames, static_cast<std::uint32_t>(cut.frames));

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = print_scores(0, /*verify=*/true);
  const std::vector<std::string> out = lines_of(testing::internal::GetCapturedStdout());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << err;
  ASSERT_EQ(out.size(), 2u) << err;
  for (const std::string &line : out) EXPECT_NE(line.find(" verified"), std::string::npos) << line;

  // The game went on after its cut: its line may claim a longer game and a
  // better moment than its replay holds, never a shorter one or a worse.
  const std::string bytes = read_text(folder.file(rows[1].entry.replay));
  const Verdict v =
      verify_replay(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
  ASSERT_TRUE(v.recorded.cut);
  ASSERT_LE(v.length_ms, rows[1].entry.length_ms);
  ASSERT_LE(v.played.peak, rows[1].entry.peak);
  const struct {
    std::uint32_t length_ms;
    std::int32_t peak;
    int status;
  } claims[] = {
      {static_cast<std::uint32_t>(v.length_ms), v.played.peak, 0},
      {static_cast<std::uint32_t>(v.length_ms) - 1, v.played.peak, 1},
      {static_cast<std::uint32_t>(v.length_ms), v.played.peak - 1, 1},
  };
  for (const auto &c : claims) {
    SCOPED_TRACE(testing::Message() << c.length_ms << " ms, best " << c.peak);
    ScoreEntry claimed = rows[1].entry;
    claimed.length_ms = c.length_ms;
    claimed.peak = c.peak;
    write_text(folder.file(SCORE_TABLE_NAME), format_score_table({rows[0].entry, claimed}));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(print_scores(0, /*verify=*/true), c.status);
    testing::internal::GetCapturedStdout();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.empty(), c.status == 0) << said;
  }
}

// What a line says that only playing its replay tells, its length and its
// best moment, is checked by --verify on both sides; a game this build
// cannot verify (one of newer rules) leaves the table not verified.
TEST_F(Scores, VerifyChecksTheLengthAndBestMomentALineClaims) {
  play(5, 3, /*below_best=*/true);
  const ScoreEntry played = score_rows(0).at(0).entry;
  ScoreEntry other = game(5, 10);
  other.rules = RULES_VERSION + 1;
  other.replay = "game-other.gvr";
  const struct {
    const char *name;
    std::function<void(ScoreEntry &)> edit;
    bool with_other;
    int status;
    const char *says;
  } cases[] = {
      {"as played", [](ScoreEntry &) {}, false, 0, ""},
      {"a millisecond longer", [](ScoreEntry &e) { ++e.length_ms; }, false, 1, "lasts"},
      {"a millisecond shorter", [](ScoreEntry &e) { --e.length_ms; }, false, 1, "lasts"},
      {"a point more at best", [](ScoreEntry &e) { ++e.peak; }, false, 1, "at best"},
      {"a point less at best", [](ScoreEntry &e) { e.peak = e.score; }, false, 1, "at best"},
      {"its best moment not known", [](ScoreEntry &e) { e.peak = 0; }, false, 0, ""},
      {"beside a game of newer rules", [](ScoreEntry &) {}, true, 1, "rules 3"},
  };
  ASSERT_GT(played.peak, played.score) << "the fixture needs a game that lost a point";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ScoreEntry e = played;
    c.edit(e);
    std::vector<ScoreEntry> lines{e};
    if (c.with_other) {
      lines.push_back(other);
      write_replay(folder, other);
    }
    write_text(folder.file(SCORE_TABLE_NAME), format_score_table(lines));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(print_scores(0, /*verify=*/true), c.status);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.status) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_NE(out.find(c.status == 0 || c.with_other ? " verified" : " NOT-verified"),
              std::string::npos)
        << out;
  }
}

// A record with no game behind it (set by hand, or from before the table)
// heads the table as a row of its own, ranked, with "-" for what it lacks,
// until a game reaches it; the rows stay ten.
TEST_F(Scores, ARecordWithNoGameBehindItHeadsTheTable) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(print_scores(0, false), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No games on the table yet.\n");

  testing::internal::CaptureStdout();
  EXPECT_EQ(print_scores(500, false), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " 1     500     -          -     -       -\n");

  for (int s = 100; s >= 10; s -= 10) enter_fake(s);
  std::vector<ScoreRow> rows = score_rows(500);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_FALSE(rows[0].game);
  EXPECT_EQ(rows[0].rank, 1);
  EXPECT_EQ(rows[1].score, 100);
  EXPECT_EQ(rows[1].rank, 2);
  EXPECT_EQ(rows[9].score, 20);
  // A game as good as the record is the game behind it.
  rows = score_rows(100);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_TRUE(rows[0].game);
  EXPECT_EQ(rows[9].score, 10);

  testing::internal::CaptureStdout();
  print_scores(100, false);
  const std::vector<std::string> out = lines_of(testing::internal::GetCapturedStdout());
  ASSERT_EQ(out.size(), 10u);
  EXPECT_TRUE(
      std::regex_match(out[9], std::regex(R"(^10      10 +\d+ \d{4}-\d\d-\d\d \d\d:\d\d +0:10$)")))
      << out[9];
}

// A record that a game of the table set is that game's, also when the game
// lost points after it (a click costs one): the record is the highest score
// reached, the table keeps the game's final one.
TEST_F(Scores, ARecordATableGameSetIsNoRowOfItsOwn) {
  const GameResult first = play(5, 3, /*below_best=*/true);
  const GameResult second = play(6, 1);
  ASSERT_GT(record, std::max(first.score, second.score))
      << "the fixture needs a game that lost points after its best moment";
  const std::vector<ScoreRow> rows = score_rows(record);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].game) << "a row for record " << rows[0].score << " with no game";
  EXPECT_EQ(rows[0].score, first.score);
  EXPECT_EQ(rows[0].entry.peak, record);
  // A record above every game's best moment still has no game behind it.
  EXPECT_FALSE(score_rows(record + 1)[0].game);

  // The best moment is the game's, as its replay plays back: a line that
  // claims another does not verify.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(print_scores(record, /*verify=*/true), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::GetCapturedStdout();
  ScoreEntry claimed = rows[0].entry;
  ++claimed.peak;
  write_text(folder.file(SCORE_TABLE_NAME), format_score_table({claimed, rows[1].entry}));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(print_scores(record, /*verify=*/true), 1);
  const std::vector<std::string> out = lines_of(testing::internal::GetCapturedStdout());
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(out.size(), 2u) << err;
  EXPECT_NE(out[0].find(" NOT-verified"), std::string::npos) << out[0];
  EXPECT_NE(err.find("reaches score " + std::to_string(record) + " at best"), std::string::npos)
      << err;
}

bool table_shown() {
  return script::shows_text_centred(screen, CENTRE_X, SCORES_TITLE_Y, SCORES_TITLE, score_colour);
}

// The screen: H on the title menu opens it, its rows in place; a game's
// number watches that game, a click on a row the row's, and the table comes
// back after each; any other key goes back to the menu.
TEST_F(Scores, HShowsTheTableANumberOrAClickWatchesAGameAndAnyKeyGoesBack) {
  const GameResult better = play(5, 3);
  const GameResult worse = play(6, 1);
  ASSERT_GT(better.score, worse.score);
  hiscore = better.score;

  enum class At { menu, table, replay } at = At::menu;
  std::vector<At> seen;
  int replay_score = -1;
  std::vector<int> replay_scores;
  long step = 0;
  bool rows_checked = false;
  harness::on_frame = [&] {
    const At now = current_game && current_game->replay ? At::replay
                   : table_shown()                      ? At::table
                                                        : At::menu;
    if (now == At::replay) replay_score = score;
    if (at == At::replay && now != At::replay) replay_scores.push_back(replay_score);
    if (seen.empty() || seen.back() != now) seen.push_back(now);
    at = now;
    ++step;
    // A fault that keeps the table from its rows fails the test rather than
    // hang it: far past the thousand frames the round takes, Escape out.
    constexpr long GIVE_UP_STEP = 100000;
    if (step == GIVE_UP_STEP) ADD_FAILURE() << "the round through the table never ended";
    if (step >= GIVE_UP_STEP) {
      harness::set_key(KEY_ESC, true);
      return;
    }
    if (now == At::table && !rows_checked) {
      rows_checked = true;
      const int y = SCORES_FIRST_ROW_Y + SCORES_ROW_STEP;
      const std::string second = std::to_string(worse.score);
      const int right = SCORE_COLUMNS[SCORES_SCORE].x;
      EXPECT_TRUE(script::shows_text(screen, right - text_length(game_font, second.c_str()), y,
                                     second.c_str(), text_colour));
      EXPECT_TRUE(script::shows_text(screen,
                                     SCORE_COLUMNS[SCORES_RANK].x - text_length(game_font, "2."), y,
                                     "2.", text_colour));
    }
    // Menu: H. Table: 2, then a click on the first row, then space. Menu: Escape.
    if (step % 5 != 0) return;
    const std::size_t tables = std::count(seen.begin(), seen.end(), At::table);
    if (now == At::menu && tables == 0) harness::tap_key(KEY_H);
    if (now == At::table && tables == 1) harness::tap_key(KEY_2);
    if (now == At::table && tables == 2) {
      harness::set_mouse(CENTRE_X, SCORES_FIRST_ROW_Y + 4, 0);
      harness::tap_button(MOUSE_FLAG_LEFT_DOWN);
    }
    if (now == At::table && tables == 3) harness::tap_key(KEY_SPACE);
    if (now == At::menu && tables == 3) harness::set_key(KEY_ESC, true);
  };
  menu_loop(hints_);
  EXPECT_EQ(seen, (std::vector<At>{At::menu, At::table, At::replay, At::table, At::replay,
                                   At::table, At::menu}));
  EXPECT_EQ(replay_scores, (std::vector<int>{worse.score, better.score}));
  EXPECT_TRUE(rows_checked);
  EXPECT_EQ(score, 0) << "the menu shows the player's score, not a replay's";
}

// Twelve games of the pilot's, entered on the table in the folder that
// GYROVEL_SCORES_FOLDER names, dated now, for a look with `gyrovel
// --scores`; run only on request, with --gtest_also_run_disabled_tests.
TEST_F(Scores, DISABLED_TwelveGamesIntoAFolder) {
  const char *where = std::getenv("GYROVEL_SCORES_FOLDER");
  ASSERT_NE(where, nullptr);
  start_replays(where);
  set_wall_clock(nullptr);
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const GameResult result = play(seed, 1 + static_cast<int>(seed % 6));
    std::printf("game %u: score %d, level %d, %ld frames\n", seed, result.score, result.level,
                result.frames);
  }
}

}  // namespace
