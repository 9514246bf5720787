// The table of the ten best games: its order, its ties and its cut at ten,
// each entry's replay kept while the entry is on the table, a save stopped
// or failing at any step, damaged entries and files, two copies saving at
// once; and the game's own use of it: games from the menu enter it, the
// screen shows it and watches an entry, --scores prints and verifies it.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <allegro.h>
#include <gtest/gtest.h>

#include "app/menu_loop.h"
#include "app/replays.h"
#include "app/score_screen.h"
#include "app/scores.h"
#include "assets/resources.h"
#include "autopilot.h"
#include "game_script.h"
#include "harness.h"
#include "platform/platform.h"
#include "play/levels.h"
#include "storage/replay.h"
#include "storage/score_table.h"
#include "storage/settings.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A folder of the test's own, removed with everything in it.
class TableFolder {
public:
  TableFolder() : path(script::scratch_path("gyrovel-scores").string()) {
    fs::create_directory(path);
  }
  ~TableFolder() {
    start_scores("");
    start_replays("");
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  TableFolder(const TableFolder &) = delete;
  TableFolder &operator=(const TableFolder &) = delete;

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto &item : fs::directory_iterator(path))
      names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string file(const std::string &name) const { return path + "/" + name; }
  std::string table() const { return read_text(file(SCORE_TABLE_NAME)); }

  std::string path;
};

// A replay file that says it is the game `e`: a header and a few readings,
// sealed, its seed the game's start (two games are never one). Enough for
// the table, which reads headers; never played.
std::vector<std::uint8_t> replay_of(const ScoreEntry &e) {
  constexpr std::size_t TAPE = 6;
  std::vector<std::uint8_t> file(REPLAY_HEADER_BYTES + TAPE, 0x5a);
  ReplayHeader header{};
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
  return e;
}

// The build the games of game() are from: it proves them.
const ThisBuild BUILD{"9.9.9", 0x1234};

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

// --- the game's own use of the table ---------------------------------------

class Scores : public HeadlessTest {
protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    start_replays(folder.path);
    start_scores(folder.path);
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
  EXPECT_FALSE(rows[0].other_version);
  const std::vector<std::string> names = folder.files();
  EXPECT_EQ(names.size(), 5u) << "last.gvr, best.gvr, the table and two entries' replays";

  ScoreEntry old = game(5, 10);
  old.version = "0.0.1";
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
  EXPECT_NE(out[2].find(" other-version"), std::string::npos) << out[2];
  // The forged game's line, and the other version's: this build cannot
  // verify it, so the table as a whole is not verified.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_NE(err.find("it was played by version 0.0.1 of the game"), std::string::npos) << err;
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
  start_scores(where);
  set_wall_clock(nullptr);
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const GameResult result = play(seed, 1 + static_cast<int>(seed % 6));
    std::printf("game %u: score %d, level %d, %ld frames\n", seed, result.score, result.level,
                result.frames);
  }
}

}  // namespace
