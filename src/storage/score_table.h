#pragma once
// The table of the player's best games: the ten highest scores above 0, each
// kept as a replay of its own beside the table in the per-user data folder,
// in the small text file that docs/score-table.md describes.
//
// Every change to the folder is made under its lock, from the table as it
// is on the disk at that moment, so two copies of the game ending games
// together both get their entries. A replay is written whole before the
// table names it, and removed only once the table no longer does, so a save
// cut short at any step leaves the old table or the new one, each with all
// its replays; what a cut save left over is kept aside at the next change.
// Nothing is changed without the lock: a game whose save cannot take it in
// time (another copy's save is slow to reach the disk) waits beside the
// table, and the next look under the lock enters it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rules_math.h"
#include "platform/platform.h"

constexpr const char *SCORE_TABLE_NAME = "scores.txt";
constexpr const char *SCORE_TABLE_MAGIC = "Gyrovel scores";
constexpr int SCORE_TABLE_FORMAT = 2;
// The first format, read still: its lines have no peak.
constexpr int SCORE_TABLE_FIRST_FORMAT = 1;
constexpr int SCORE_TABLE_SIZE = 10;  // games kept
// A table this game writes is under 2 KB; a larger file is none of its.
constexpr std::size_t MAX_SCORE_TABLE_BYTES = 64 * 1024;
// What an entry's replay file is called: a prefix no other file of the
// folder has (last.gvr and best.gvr are never an entry's), at most this long.
constexpr const char *ENTRY_REPLAY_PREFIX = "game-";
constexpr const char *ENTRY_REPLAY_SUFFIX = ".gvr";
constexpr std::size_t MAX_ENTRY_REPLAY_NAME = 64;
// A game waiting to enter: PREFIX + PID-N, its table line then its replay.
constexpr const char *WAITING_GAME_PREFIX = "scores.waiting-";
// Where the replays of entries dropped on reading are kept, beside the table,
// for the player to watch or put back.
constexpr const char *DROPPED_REPLAYS_FOLDER = "scores.dropped";

// One game on the table.
struct ScoreEntry {
  std::int32_t score = 0;
  // The highest score the game reached, which the high score took from it;
  // 0: not known (a line of the first format).
  std::int32_t peak = 0;
  std::int32_t level = 0;       // of its last attempt
  std::int64_t played = 0;      // s since 1970-01-01 UTC: when the game began
  std::uint32_t length_ms = 0;  // of the game's own clock, from its start to its end
  std::uint32_t frames = 0;     // of play, as its replay's header says
  std::string replay;           // its replay's file name in the folder
  std::string version;          // of the game that played it: information only
  std::uint64_t datafile = 0;   // fingerprint of the datafile it was played with
  // The rules it was played by: not on its line but in its replay's header,
  // read with the replay; 0 until then.
  int rules = 0;
};

// The table's text for `entries`, best first.
std::string format_score_table(const std::vector<ScoreEntry> &entries);

// What a table file's text holds. An unreadable file (not a table, another
// format, too long) has `unreadable` set and no entries; a readable one may
// still have lines that were dropped, one message each. A byte-order mark
// before the first line, a CR before a line's LF and blanks at a line's end
// (an editor's) are no part of it.
struct ParsedTable {
  const char *unreadable = nullptr;  // why, in a few words; nullptr: read
  // Every good line, highest score first: which ten are kept is decided
  // once each is checked against its replay.
  std::vector<ScoreEntry> entries;
  std::vector<std::string> dropped;  // one line each: the lines left out, and why
  // The replay each dropped line names, as far as it can be told ("": none),
  // so that its game is kept aside with it.
  std::vector<std::string> dropped_replays;
};
ParsedTable parse_score_table(const std::string &text);

// Whether `name` is an entry replay's file name: the prefix, letters,
// digits and '-', the suffix; no path, nothing hidden.
bool is_entry_replay_name(const std::string &name);

// The game reading the table. An entry played by rules it knows, with its
// datafile, is one it can prove by its replay, whichever version of the
// program played it; any other could say anything, as far as this build can
// tell, so it ranks below every proven one and never pushes one off the
// table: it keeps only a place the proven games leave.
struct ThisBuild {
  int newest_rules = RULES_VERSION;  // it plays the rules from FIRST_RULES to these
  std::uint64_t datafile = 0;
  bool proves(const ScoreEntry &e) const {
    return e.rules >= FIRST_RULES && e.rules <= newest_rules && e.datafile == datafile;
  }
};

// Whether `a` ranks above `b`: a proven game above one that is not, then the
// higher score, then, of two equal, the one played earlier.
bool ranks_above(const ScoreEntry &a, const ScoreEntry &b, const ThisBuild &build);

// Where `entry` goes among `entries` (best first): after every entry that
// ranks above it and every equal one played no later, so the older of two
// equal games stays above. SCORE_TABLE_SIZE or more: it does not enter.
std::size_t place_in_table(const std::vector<ScoreEntry> &entries, const ScoreEntry &entry,
                           const ThisBuild &build);

// The steps that change the folder: the platform's own, or a test's that
// fails or stops one of them.
class ScoreFiles {
public:
  virtual ~ScoreFiles() = default;
  // A new file, never one that exists.
  virtual NewFile write_new(const std::string &path, const std::string &bytes, std::string &error);
  // The table, replaced whole or not at all.
  virtual bool replace(const std::string &path, const std::string &bytes, std::string &error);
  // An unreadable table moved to a name of its own.
  virtual bool set_aside(const std::string &from, const std::string &to, std::string &error);
  virtual void remove(const std::string &path);
};
ScoreFiles &platform_score_files();

// The table in `folder`, each entry checked against its replay: one whose
// replay is missing, damaged, of another game than the entry says (and
// that game's replay is nowhere else in the folder) or a copy of another
// entry's is dropped, as are those beyond the ten best. An unreadable table
// file is set aside in scores.unreadable-N/ and a new table starts. The
// table is written again without what was dropped, under the folder's lock;
// no replay is removed: a dropped entry's, and any the table does not name,
// go into DROPPED_REPLAYS_FOLDER. The games waiting beside it enter it.
// Each drop is one line in `messages`. Without the lock in time, nothing
// is read or changed, and one line says so.
std::vector<ScoreEntry> read_score_table(const std::string &folder, const ThisBuild &build,
                                         std::vector<std::string> &messages,
                                         ScoreFiles &files = platform_score_files());

// Enters the game `entry` (its replay's name is chosen here) with its
// replay's bytes, unless ten games as good are on the table already; the
// proven games that fall off take their replays with them (one this build
// cannot prove keeps its replay in DROPPED_REPLAYS_FOLDER, for the version
// that can). The rank it took, 1 to SCORE_TABLE_SIZE; 0 when it did not
// enter or could not be saved (one line in `messages`; the table stays as
// it was). Without the lock in time, the game waits beside the table
// (keep_waiting_game), in one line; the games waiting enter with it.
int enter_score_table(const std::string &folder, const ThisBuild &build, ScoreEntry entry,
                      const std::vector<std::uint8_t> &replay, std::vector<std::string> &messages,
                      ScoreFiles &files = platform_score_files());
// The same under `held`, the folder's lock the caller took, as the end of a
// game takes it once for its replays and the table.
int enter_score_table(const FolderLock &held, const std::string &folder, const ThisBuild &build,
                      ScoreEntry entry, const std::vector<std::uint8_t> &replay,
                      std::vector<std::string> &messages,
                      ScoreFiles &files = platform_score_files());

// Keeps `entry` and its replay beside the table in `folder` as a waiting
// game, WAITING_GAME_PREFIX + PID-N, written whole or not at all without the
// folder's lock, which another copy holds: no other file is touched. Its
// path in `where`; false, with the reason there, when it cannot be written.
bool keep_waiting_game(const std::string &folder, ScoreEntry entry,
                       const std::vector<std::uint8_t> &replay, std::string &where);
