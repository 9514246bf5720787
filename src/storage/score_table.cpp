#include "storage/score_table.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "platform/platform.h"
#include "storage/replay.h"
#include "storage/safe_write.h"

namespace {

namespace fs = std::filesystem;

constexpr int ENTRY_FIELDS = 10;
constexpr int FIRST_FORMAT_FIELDS = 9;              // no peak
constexpr std::int64_t LAST_PLAYED = 253402300799;  // s: 9999-12-31 23:59:59 UTC
constexpr std::int64_t MOST_LEVELS = 1000;          // far beyond any level table
constexpr int MOST_NAME_TRIES = 100;                // replays of one score begun in one second
// An unreadable table goes, with the replays it may name, into a folder of its own.
constexpr const char *SET_ASIDE_PREFIX = "scores.unreadable-";
const std::string UTF8_BOM = "\xEF\xBB\xBF";
constexpr const char *LINE_END_BLANKS = " \t\r";

std::string header_line(int format = SCORE_TABLE_FORMAT) {
  return std::string(SCORE_TABLE_MAGIC) + " " + std::to_string(format);
}

std::string hex64(std::uint64_t value) {
  // Sixteen digits and the NUL. The zero padding matters: read_hex64 takes exactly 16 digits, so
  // 255 has to be written as 00000000000000ff.
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

// The line's fields before its check, as written.
std::string entry_fields(const ScoreEntry &e) {
  return std::to_string(e.score) + " " + std::to_string(e.peak) + " " + std::to_string(e.level) +
         " " + std::to_string(e.played) + " " + std::to_string(e.length_ms) + " " +
         std::to_string(e.frames) + " " + e.replay + " " + e.version + " " + hex64(e.datafile);
}

std::uint64_t line_check(const std::string &fields) { return fnv1a(fields.data(), fields.size()); }

// A number as the game writes one: decimal digits, no sign, no leading zero.
bool read_number(const std::string &text, std::int64_t most, std::int64_t &value) {
  // "0" passes, "007" and "" do not. `value` is set only on success.
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
  std::int64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
    // Tested after each digit, so `n` is never above `most` when it is multiplied again. With the
    // largest limit used here, LAST_PLAYED, it peaks near 2.5e12, far inside 64 bits.
    if (n > most) return false;
  }
  value = n;
  return true;
}

bool read_hex64(const std::string &text, std::uint64_t &value) {
  if (text.size() != 16) return false;
  std::uint64_t n = 0;
  for (const char c : text) {
    // Lower case only, as hex64 writes it; anything else becomes -1 and refuses the text.
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    n = n << 4 | static_cast<unsigned>(digit);
  }
  value = n;
  return true;
}

bool is_version(const std::string &text) {
  // The length is what a replay's header has room for. The characters below leave out the space,
  // which would split the field in two.
  if (text.empty() || text.size() > REPLAY_VERSION_BYTES) return false;
  for (const char c : text) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c == '.' || c == '+' || c == '~' || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

// Gives one field more than there are spaces: "a  b" becomes "a", "" and "b". Doubled or trailing
// spaces therefore show up as a wrong count or an empty field and are not skipped over.
std::vector<std::string> split_fields(const std::string &line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    const std::size_t space = line.find(' ', at);
    fields.push_back(line.substr(at, space == std::string::npos ? std::string::npos : space - at));
    if (space == std::string::npos) return fields;
    at = space + 1;
  }
}

// Why `line`, in table format `format`, is no entry, or nullptr with the entry read.
const char *read_entry(const std::string &line, int format, ScoreEntry &e) {
  std::vector<std::string> f = split_fields(line);
  const bool first_format = format == SCORE_TABLE_FIRST_FORMAT;
  if (f.size() != static_cast<std::size_t>(first_format ? FIRST_FORMAT_FIELDS : ENTRY_FIELDS))
    return "it is cut short or has fields added";
  std::uint64_t check = 0;
  if (!read_hex64(f.back(), check) || check != line_check(line.substr(0, line.rfind(' '))))
    return "it is damaged: its check does not match";
  // The first format's fields are the same but for the peak, unknown there.
  if (first_format) f.insert(f.begin() + 1, "0");
  std::int64_t score = 0, peak = 0, level = 0, played = 0, length = 0, frames = 0;
  if (!read_number(f[0], INT32_MAX, score) || score <= 0 || !read_number(f[1], INT32_MAX, peak) ||
      (peak != 0 && peak < score) || !read_number(f[2], MOST_LEVELS, level) || level <= 0 ||
      !read_number(f[3], LAST_PLAYED, played) || !read_number(f[4], UINT32_MAX, length) ||
      !read_number(f[5], UINT32_MAX, frames) || !is_entry_replay_name(f[6]) || !is_version(f[7]) ||
      !read_hex64(f[8], e.datafile))
    return "it holds a value no game writes";
  e.score = static_cast<std::int32_t>(score);
  e.peak = static_cast<std::int32_t>(peak);
  e.level = static_cast<std::int32_t>(level);
  e.played = played;
  e.length_ms = static_cast<std::uint32_t>(length);
  e.frames = static_cast<std::uint32_t>(frames);
  e.replay = f[6];
  e.version = f[7];
  return nullptr;
}

bool by_score(const ScoreEntry &a, const ScoreEntry &b) {
  return a.score > b.score || (a.score == b.score && a.played < b.played);
}

std::string name_in(const std::string &folder, const std::string &name) {
  return folder + PATH_SEPARATOR + name;
}

// Days since 1970-01-01 as a civil date (the proleptic Gregorian calendar).
// The names in `folder` that `wanted` takes, sorted: a list made before any
// of them is moved or read.
std::vector<std::string> names_in(const std::string &folder,
                                  bool (*wanted)(const std::string &name)) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto &item : fs::directory_iterator(fs::u8path(folder), ignored)) {
    const std::string name = item.path().filename().u8string();
    if (wanted(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Days since 1970-01-01 as a civil date (the proleptic Gregorian calendar).
void civil_from_days(std::int64_t days, int &year, int &month, int &day) {
  // Counts from 0000-03-01 instead. With years that begin in March the leap day is the last of its
  // year, and month lengths follow one formula. Day 0 becomes 719468: era 4, day 135080 of the
  // era, year 369 of it, day 306 of that year, month 10 from March, which comes out as 1970-01-01.
  days += 719468;
  // An era is 400 years, 146097 days. The adjustment makes the division round down for negative
  // days too, so `doe` stays within 0 to 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  // Takes out the leap days before dividing by 365; without that the last days of an era would
  // land in a year too many.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months from March, 0 to 11: every five of them from March on have 153 days.
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close a year that began in March, so they belong to the next calendar
  // year.
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// game-YYYYMMDD-HHMMSS-SCORE.gvr in UTC, the same on every machine and
// sorted by time; "-2" and on after a name that is taken.
std::string replay_name(const ScoreEntry &e, int attempt) {
  // A time before 1970 is named as 1970-01-01 00:00:00, since a negative remainder would put minus
  // signs into the fields.
  const std::int64_t played = std::max<std::int64_t>(0, e.played);
  int year = 0, month = 0, day = 0;
  civil_from_days(played / 86400, year, month, day);
  const std::int64_t second = played % 86400;
  char name[MAX_ENTRY_REPLAY_NAME];
  // Score 1200 played at 90061 gives 19700102-010101-1200 between prefix and suffix; attempt 1
  // adds "-2" after the score. The temporary string behind c_str() lives until the whole call is
  // done.
  std::snprintf(name, sizeof name, "%s%04d%02d%02d-%02d%02d%02d-%d%s%s%s", ENTRY_REPLAY_PREFIX,
                year, month, day, static_cast<int>(second / 3600),
                static_cast<int>(second / 60 % 60), static_cast<int>(second % 60),
                static_cast<int>(e.score), attempt > 0 ? "-" : "",
                attempt > 0 ? std::to_string(attempt + 1).c_str() : "", ENTRY_REPLAY_SUFFIX);
  return name;
}

std::string describe(const ScoreEntry &e) {
  return "the game of score " + std::to_string(e.score) + " (" + e.replay + ")";
}

// What an entry replay file of the folder holds, read once however many
// lines name it or are matched against it.
struct ReplaySeen {
  std::string fault;  // why it is no replay at all; "": it is one
  ReplayHeader header{};
  std::uint64_t game = 0;  // its bytes' fingerprint: one game, under any name
};

// A replay's bytes, judged against the datafile and any rules it names
// itself, which are then matched against the entry's: a game from another
// build stays on the table, as that build's.
void see_bytes(const std::string &bytes, ReplaySeen &seen) {
  std::uint64_t datafile = 0;
  if (bytes.size() >= REPLAY_AT_DATAFILE + 8) {
    for (int i = 7; i >= 0; --i)
      datafile = datafile << 8 | static_cast<std::uint8_t>(bytes[REPLAY_AT_DATAFILE + i]);
  }
  const std::uint8_t *tape = nullptr;
  std::size_t tape_size = 0;
  const char *refused =
      read_replay(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), datafile,
                  seen.header, tape, tape_size, ANY_NEWER_RULES);
  if (refused) seen.fault = std::string("its replay cannot be used: ") + refused;
  seen.game = fnv1a(bytes.data(), bytes.size());
}

ReplaySeen see_replay(const std::string &path) {
  ReplaySeen seen;
  std::string error;
  const FileKind kind = file_kind_of(path, error);
  if (kind == FileKind::missing) {
    seen.fault = "its replay is missing";
    return seen;
  }
  if (kind == FileKind::unknown) {
    seen.fault = "its replay cannot be looked at: " + error;
    return seen;
  }
  if (kind != FileKind::regular) {
    seen.fault = std::string("its replay is ") + file_kind_name(kind);
    return seen;
  }
  std::string bytes;
  const FileRead read = read_regular_file(path, MAX_REPLAY_BYTES, bytes, error);
  if (read == FileRead::too_long) {
    seen.fault = "its replay is longer than any replay this game writes";
    return seen;
  }
  if (read != FileRead::read) {
    seen.fault = "its replay cannot be read: " + error;
    return seen;
  }
  see_bytes(bytes, seen);
  return seen;
}

// Why the replay `seen` is not the game `e` says it is; "" when it is.
std::string mismatch(const ReplaySeen &seen, const ScoreEntry &e) {
  if (!seen.fault.empty()) return seen.fault;
  if (seen.header.version != e.version)
    return "its replay is of another version of the game than the entry says";
  if (seen.header.datafile_hash != e.datafile)
    return "its replay was played with another gyrovel.dat than the entry says";
  if (seen.header.score != e.score || seen.header.level != e.level ||
      seen.header.frames != e.frames)
    return "its replay is of another game";
  return "";
}

// The folder's table as it stands, checked; what is to be moved from the
// folder once the table without it is written.
struct Look {
  bool usable = true;    // false: an unreadable table could not be set aside
  bool rewrite = false;  // the file holds entries that were dropped, cut or put right
  std::vector<ScoreEntry> entries;
  // Files to remove once the table is written, by name: the waiting games
  // it took in and the replays of proven games that fell off it.
  std::vector<std::string> gone;
  // Entry replays the table no longer names (by name), and those of them
  // that no message has named yet.
  std::vector<std::string> aside;
  std::set<std::string> untold;
};

// Moves the unreadable table, and every entry replay beside it (which may be
// its), into a new folder scores.unreadable-N.
bool set_aside(const std::string &folder, const std::string &table, const char *why,
               ScoreFiles &files, std::vector<std::string> &messages) {
  std::string aside;
  for (int n = 1; n < 1000 && aside.empty(); ++n) {
    const std::string candidate = name_in(folder, SET_ASIDE_PREFIX + std::to_string(n));
    if (file_kind_of(candidate) == FileKind::missing) aside = candidate;
  }
  std::string error = "there are too many set aside already";
  if (aside.empty() || !make_folders(aside) ||
      !files.set_aside(table, name_in(aside, SCORE_TABLE_NAME), error)) {
    messages.push_back("the score table " + table + " cannot be read (" + why +
                       ") nor set aside: " + error);
    return false;
  }
  for (const std::string &name : names_in(folder, is_entry_replay_name))
    files.set_aside(name_in(folder, name), name_in(aside, name), error);
  messages.push_back("the score table " + table + " cannot be read (" + why + "): kept in " +
                     aside + ", and a new table starts");
  return true;
}

// The files of the data folder that the game saves by renaming a new file
// into place: the table, the waiting games and the replays, whose names all
// end as an entry's does.
bool is_saved_in_data_folder(const std::string &name) {
  const std::string suffix = ENTRY_REPLAY_SUFFIX;
  const std::string waiting = WAITING_GAME_PREFIX;
  return name == SCORE_TABLE_NAME || name.compare(0, waiting.size(), waiting) == 0 ||
         (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0);
}

// Whether `name` is a waiting game's file, whole: the prefix and PID-N.
bool is_waiting_game_name(const std::string &name) {
  const std::string prefix = WAITING_GAME_PREFIX;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  int dashes = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] == '-' && i > prefix.size() && name[i - 1] != '-') {
      ++dashes;
    } else if (name[i] < '0' || name[i] > '9') {
      return false;
    }
  }
  return dashes == 1 && name.back() != '-';
}

Look look_at(const std::string &folder, const ThisBuild &build, ScoreFiles &files,
             std::vector<std::string> &messages) {
  Look look;
  const std::string table = name_in(folder, SCORE_TABLE_NAME);
  // Left behind by saves killed before their rename, once their processes
  // ended: the table's, the replays' (last.gvr, best.gvr) and the waiting games'.
  remove_dead_savers_files_in(folder, is_saved_in_data_folder);
  std::string error;
  const FileKind kind = file_kind_of(table, error);
  if (kind == FileKind::missing) return look;
  std::string text;
  const char *unreadable = nullptr;
  const FileRead read = kind == FileKind::regular
                            ? read_regular_file(table, MAX_SCORE_TABLE_BYTES, text, error)
                            : FileRead::read;
  if (kind == FileKind::unknown || read == FileRead::failed) {
    // A file that cannot be read now may be readable later: it stays as it is.
    messages.push_back("cannot read the score table " + table + ": " + error);
    look.usable = false;
    return look;
  }
  ParsedTable parsed;
  if (kind != FileKind::regular) {
    unreadable = "it is not a regular file";
  } else if (read == FileRead::too_long) {
    unreadable = "it is longer than any table this game writes";
  } else {
    parsed = parse_score_table(text);
    unreadable = parsed.unreadable;
  }
  if (unreadable) {
    look.usable = set_aside(folder, table, unreadable, files, messages);
    return look;
  }
  look.rewrite = !parsed.dropped.empty();
  std::vector<std::string> told;  // of the entries, after the lines' own

  // Every entry replay in the folder, read when an entry needs it.
  const std::vector<std::string> here = names_in(folder, is_entry_replay_name);
  std::map<std::string, ReplaySeen> seen;
  const auto see = [&](const std::string &name) -> const ReplaySeen & {
    auto found = seen.find(name);
    if (found == seen.end()) found = seen.emplace(name, see_replay(name_in(folder, name))).first;
    return found->second;
  };
  // What can be kept aside, told without reading it.
  const auto is_file = [&](const std::string &name) {
    return file_kind_of(name_in(folder, name)) == FileKind::regular;
  };

  std::vector<ScoreEntry> ranked = parsed.entries;
  // Which of them this build can prove is told by their replays' rules.
  for (ScoreEntry &e : ranked) e.rules = see(e.replay).header.rules;
  std::stable_sort(ranked.begin(), ranked.end(), [&](const ScoreEntry &a, const ScoreEntry &b) {
    return ranks_above(a, b, build);
  });
  std::set<std::string> named;         // by the entries kept
  std::set<std::uint64_t> games_kept;  // their replays' fingerprints
  const std::string aside_folder = name_in(folder, DROPPED_REPLAYS_FOLDER);
  for (ScoreEntry &e : ranked) {
    std::string fault;
    bool copy = false;  // its game is on the table already
    if (look.entries.size() >= SCORE_TABLE_SIZE) {
      fault = build.proves(e) ? "ten better games are on it"
                              : "ten games on it rank above it (this build cannot prove it)";
    } else if (named.count(e.replay)) {
      fault = "another entry has its replay";
    } else {
      fault = mismatch(see(e.replay), e);
      copy = fault.empty() && games_kept.count(see(e.replay).game) > 0;
      if (copy) fault = "its replay is a copy of another entry's game";
    }
    // Its game may be in another file of the folder: two replays swapped or
    // renamed by hand.
    if (!fault.empty() && !copy && look.entries.size() < SCORE_TABLE_SIZE) {
      for (const std::string &name : here) {
        if (name == e.replay || named.count(name)) continue;
        const ReplaySeen &other = see(name);
        if (!mismatch(other, e).empty() || games_kept.count(other.game)) continue;
        told.push_back(describe(e) + " on the score table: " + fault + "; its game is in " + name +
                       ", which the table names now");
        e.replay = name;
        e.rules = other.header.rules;
        fault.clear();
        look.rewrite = true;
        break;
      }
    }
    if (!fault.empty()) {
      // The replay stays with the entry that has it, or goes aside.
      const bool kept_aside =
          !named.count(e.replay) &&
          std::find(look.aside.begin(), look.aside.end(), e.replay) == look.aside.end() &&
          is_file(e.replay);
      told.push_back("dropped " + describe(e) + " from the score table: " + fault +
                     (kept_aside ? "; the replay is kept in " + aside_folder : ""));
      if (kept_aside) look.aside.push_back(e.replay);
      look.rewrite = true;
      continue;
    }
    named.insert(e.replay);
    games_kept.insert(see(e.replay).game);
    look.entries.push_back(e);
  }
  // A replay kept aside for a dropped entry may have gone to another that
  // found its game in it.
  look.aside.erase(std::remove_if(look.aside.begin(), look.aside.end(),
                                  [&](const std::string &name) { return named.count(name) > 0; }),
                   look.aside.end());
  const auto aside_already = [&](const std::string &name) {
    return std::find(look.aside.begin(), look.aside.end(), name) != look.aside.end();
  };
  for (std::size_t i = 0; i < parsed.dropped.size(); ++i) {
    const std::string &name = parsed.dropped_replays[i];
    const bool kept_aside = !name.empty() && !named.count(name) && !aside_already(name) &&
                            std::binary_search(here.begin(), here.end(), name) && is_file(name);
    messages.push_back(parsed.dropped[i] +
                       (kept_aside ? "; its replay " + name + " is kept in " + aside_folder : ""));
    if (kept_aside) look.aside.push_back(name);
  }
  messages.insert(messages.end(), told.begin(), told.end());
  // And every other entry replay the table does not name: one whose line
  // was lost, or the game of a save cut short.
  for (const std::string &name : here) {
    if (named.count(name) || aside_already(name) || !is_file(name)) continue;
    look.aside.push_back(name);
    look.untold.insert(name);
  }
  return look;
}

// Writes `entry`'s replay under a name of its own, set in entry.replay.
// False, with the reason, when it cannot be written.
bool write_entry_replay(const std::string &folder, ScoreEntry &entry, const std::string &replay,
                        ScoreFiles &files, std::string &error) {
  NewFile made = NewFile::exists;
  for (int attempt = 0; made == NewFile::exists && attempt < MOST_NAME_TRIES; ++attempt) {
    entry.replay = replay_name(entry, attempt);
    made = files.write_new(name_in(folder, entry.replay), replay, error);
  }
  return made == NewFile::written;
}

// Puts `entry` at `place` among look.entries. The proven games that fall
// off go with their replays once the table is written; one this build
// cannot prove keeps its replay aside, for the version that can.
void place_entry(const std::string &folder, const ThisBuild &build, Look &look,
                 const ScoreEntry &entry, std::size_t place, std::vector<std::string> &messages) {
  look.entries.insert(look.entries.begin() + static_cast<long>(place), entry);
  while (look.entries.size() > SCORE_TABLE_SIZE) {
    const ScoreEntry &fallen = look.entries.back();
    if (build.proves(fallen)) {
      look.gone.push_back(fallen.replay);
    } else {
      look.aside.push_back(fallen.replay);
      messages.push_back(describe(fallen) +
                         " fell off the score table; this build cannot prove it, so its replay "
                         "is kept in " +
                         name_in(folder, DROPPED_REPLAYS_FOLDER));
    }
    look.entries.pop_back();
  }
}

bool same_game(const ScoreEntry &a, const ScoreEntry &b) {
  return a.score == b.score && a.peak == b.peak && a.level == b.level && a.played == b.played &&
         a.length_ms == b.length_ms && a.frames == b.frames && a.version == b.version &&
         a.datafile == b.datafile;
}

// Enters the games waiting beside the table into `look`. Their files go
// with what the table drops, once it is written: a waiting game on it
// already (its file outlived the save that entered it) or not among the ten
// best goes all the same, and a damaged one with a line.
void take_waiting_games(const std::string &folder, const ThisBuild &build, Look &look,
                        ScoreFiles &files, std::vector<std::string> &messages) {
  if (!look.usable) return;
  for (const std::string &name : names_in(folder, is_waiting_game_name)) {
    const std::string path = name_in(folder, name);
    std::string bytes, error;
    const FileRead read =
        read_regular_file(path, MAX_SCORE_TABLE_BYTES + MAX_REPLAY_BYTES, bytes, error);
    if (read == FileRead::failed) {
      messages.push_back("cannot read the game waiting in " + path + ": " + error);
      continue;
    }
    const std::size_t header_end = bytes.find('\n');
    const std::size_t line_end =
        header_end == std::string::npos ? header_end : bytes.find('\n', header_end + 1);
    const ParsedTable line = parse_score_table(
        read == FileRead::read && line_end != std::string::npos ? bytes.substr(0, line_end + 1)
                                                                : "");
    look.gone.push_back(name);
    if (line.entries.size() != 1) {
      messages.push_back("removed the game waiting in " + path + ": it is damaged");
      continue;
    }
    ScoreEntry entry = line.entries[0];
    ReplaySeen waiting;
    see_bytes(bytes.substr(line_end + 1), waiting);
    entry.rules = waiting.header.rules;
    const std::size_t place = place_in_table(look.entries, entry, build);
    const bool on_table =
        std::any_of(look.entries.begin(), look.entries.end(),
                    [&entry](const ScoreEntry &e) { return same_game(e, entry); });
    if (on_table || place >= SCORE_TABLE_SIZE) continue;
    if (!write_entry_replay(folder, entry, bytes.substr(line_end + 1), files, error)) {
      look.gone.pop_back();  // it waits on
      messages.push_back("cannot enter the game waiting in " + path +
                         " on the score table: cannot write its replay: " + error);
      continue;
    }
    const std::string fault = mismatch(see_replay(name_in(folder, entry.replay)), entry);
    if (!fault.empty()) {
      // Its replay is kept as a dropped entry's is: the player may want it.
      look.aside.push_back(entry.replay);
      messages.push_back("did not enter the game waiting in " + path + ": " + fault +
                         "; the replay is kept in " + name_in(folder, DROPPED_REPLAYS_FOLDER));
      continue;
    }
    place_entry(folder, build, look, entry, place, messages);
    look.rewrite = true;
  }
}

bool write_table(const std::string &folder, const std::vector<ScoreEntry> &entries,
                 ScoreFiles &files, std::string &error) {
  return files.replace(name_in(folder, SCORE_TABLE_NAME), format_score_table(entries), error);
}

// A free name in `aside` for the replay `name`: itself, or with -2 and on
// before its suffix; "" when the first thousand are taken.
std::string free_aside_name(const std::string &aside, const std::string &name) {
  const std::string stem = name.substr(0, name.size() - std::string(ENTRY_REPLAY_SUFFIX).size());
  for (int n = 1; n <= 1000; ++n) {
    const std::string candidate =
        name_in(aside, n == 1 ? name : stem + "-" + std::to_string(n) + ENTRY_REPLAY_SUFFIX);
    if (file_kind_of(candidate) == FileKind::missing) return candidate;
  }
  return "";
}

// Moves the replays `names` into DROPPED_REPLAYS_FOLDER, never over one kept
// there before; one that cannot be moved stays where it is, said so.
void keep_aside(const std::string &folder, const std::vector<std::string> &names,
                const std::set<std::string> &untold, ScoreFiles &files,
                std::vector<std::string> &messages) {
  if (names.empty()) return;
  const std::string aside = name_in(folder, DROPPED_REPLAYS_FOLDER);
  const bool made = make_folders(aside);
  for (const std::string &name : names) {
    const std::string to = made ? free_aside_name(aside, name) : "";
    std::string error = made ? "there are too many kept there already" : "it cannot be made";
    if (to.empty() || !files.set_aside(name_in(folder, name), to, error)) {
      messages.push_back("cannot keep the replay " + name + " in " + aside + " (" + error +
                         "): it stays in " + folder);
    } else if (untold.count(name)) {
      messages.push_back("the score table names no game in " + name + ": it is kept in " + aside);
    }
  }
}

void remove_gone(const std::string &folder, const std::vector<std::string> &gone,
                 ScoreFiles &files) {
  // A replay that could not be removed stays unnamed by the table, so a later look_at lists it
  // again.
  for (const std::string &name : gone) files.remove(name_in(folder, name));
}

// Writes the table again without what was dropped, then keeps aside the
// replays it no longer names.
void mend(const std::string &folder, const Look &look, ScoreFiles &files,
          std::vector<std::string> &messages) {
  if (!look.usable) return;
  std::string error;
  if (look.rewrite && !write_table(folder, look.entries, files, error)) {
    messages.push_back("cannot write the score table in " + folder + ": " + error);
    return;
  }
  remove_gone(folder, look.gone, files);
  keep_aside(folder, look.aside, look.untold, files, messages);
}

}  // namespace

std::string format_score_table(const std::vector<ScoreEntry> &entries) {
  std::string text = header_line() + "\n";
  for (const ScoreEntry &e : entries) {
    const std::string fields = entry_fields(e);
    // The check is taken without the space in front of it, just as read_entry cuts the line.
    text += fields + " " + hex64(line_check(fields)) + "\n";
  }
  return text;
}

ParsedTable parse_score_table(const std::string &text) {
  ParsedTable parsed;
  std::vector<std::string> lines;
  // Notepad's "UTF-8 with BOM" puts a byte-order mark before the first line.
  std::size_t at = text.compare(0, UTF8_BOM.size(), UTF8_BOM) == 0 ? UTF8_BOM.size() : 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // An editor on Windows may have saved it with CR LF, and a hand edit may
    // leave blanks at a line's end: the check covers only what is before.
    line.erase(line.find_last_not_of(LINE_END_BLANKS) + 1);
    lines.push_back(line);
    at = end + 1;
  }
  const std::string magic = SCORE_TABLE_MAGIC;
  if (lines.empty() || lines[0].compare(0, magic.size() + 1, magic + " ") != 0) {
    parsed.unreadable = "it is not a Gyrovel score table";
    return parsed;
  }
  int format = SCORE_TABLE_FORMAT;
  if (lines[0] == header_line(SCORE_TABLE_FIRST_FORMAT)) {
    format = SCORE_TABLE_FIRST_FORMAT;
  } else if (lines[0] != header_line()) {
    parsed.unreadable = "it is in another table format than this game reads";
    return parsed;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    ScoreEntry e;
    if (const char *why = read_entry(lines[i], format, e)) {
      parsed.dropped.push_back("dropped line " + std::to_string(i + 1) +
                               " of the score table: " + why);
      std::string named;
      for (const std::string &field : split_fields(lines[i]))
        if (named.empty() && is_entry_replay_name(field)) named = field;
      parsed.dropped_replays.push_back(named);
      continue;
    }
    parsed.entries.push_back(e);
  }
  std::stable_sort(parsed.entries.begin(), parsed.entries.end(), by_score);
  return parsed;
}

bool is_entry_replay_name(const std::string &name) {
  const std::string prefix = ENTRY_REPLAY_PREFIX;
  const std::string suffix = ENTRY_REPLAY_SUFFIX;
  // At least one character must stand between prefix and suffix. The length test also comes first
  // because the suffix comparison and the loop below subtract from the size, which would wrap
  // around for a shorter name.
  if (name.size() > MAX_ENTRY_REPLAY_NAME || name.size() <= prefix.size() + suffix.size() ||
      name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  for (std::size_t i = prefix.size(); i < name.size() - suffix.size(); ++i) {
    const char c = name[i];
    // No dot, slash or space in the middle: the name cannot lead out of the folder, and it stays
    // one field in the table.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'))
      return false;
  }
  return true;
}

bool ranks_above(const ScoreEntry &a, const ScoreEntry &b, const ThisBuild &build) {
  const bool a_proven = build.proves(a), b_proven = build.proves(b);
  return a_proven != b_proven ? a_proven : by_score(a, b);
}

std::size_t place_in_table(const std::vector<ScoreEntry> &entries, const ScoreEntry &entry,
                           const ThisBuild &build) {
  std::size_t place = 0;
  while (place < entries.size() && !ranks_above(entry, entries[place], build)) ++place;
  return place;
}

NewFile ScoreFiles::write_new(const std::string &path, const std::string &bytes,
                              std::string &error) {
  return write_new_file(path, bytes, "", error);
}

bool ScoreFiles::replace(const std::string &path, const std::string &bytes, std::string &error) {
  return replace_file(path, bytes, error);
}

bool ScoreFiles::set_aside(const std::string &from, const std::string &to, std::string &error) {
  return move_over(from, to, error);
}

void ScoreFiles::remove(const std::string &path) { remove_file(path); }

ScoreFiles &platform_score_files() {
  static ScoreFiles files;
  return files;
}

namespace {

std::string locked_out(const std::string &folder, const FolderLock &lock) {
  return "cannot lock the folder " + folder + " of the score table (" + lock.why_not_held() + ")";
}

}  // namespace

std::vector<ScoreEntry> read_score_table(const std::string &folder, const ThisBuild &build,
                                         std::vector<std::string> &messages, ScoreFiles &files) {
  if (folder.empty() || file_kind_of(folder) != FileKind::directory) return {};
  FolderLock lock(folder);
  if (!lock.held()) {
    messages.push_back(locked_out(folder, lock) + ": it is not read this time");
    return {};
  }
  Look look = look_at(folder, build, files, messages);
  take_waiting_games(folder, build, look, files, messages);
  mend(folder, look, files, messages);
  return look.entries;
}

int enter_score_table(const std::string &folder, const ThisBuild &build, ScoreEntry entry,
                      const std::vector<std::uint8_t> &replay, std::vector<std::string> &messages,
                      ScoreFiles &files) {
  if (folder.empty() || entry.score <= 0 || replay.empty()) return 0;
  if (!make_folders(folder)) {
    messages.push_back("cannot make the folder " + folder + " for the score table");
    return 0;
  }
  const FolderLock lock(folder);
  if (lock.held()) return enter_score_table(lock, folder, build, entry, replay, messages, files);
  std::string where;
  if (keep_waiting_game(folder, entry, replay, where)) {
    messages.push_back(locked_out(folder, lock) + ": the game of score " +
                       std::to_string(entry.score) + " waits in " + where +
                       " and enters the table at its next look");
  } else {
    messages.push_back(locked_out(folder, lock) + ": the game of score " +
                       std::to_string(entry.score) +
                       " is lost, as it cannot wait beside it: " + where);
  }
  return 0;
}

int enter_score_table(const FolderLock &, const std::string &folder, const ThisBuild &build,
                      ScoreEntry entry, const std::vector<std::uint8_t> &replay,
                      std::vector<std::string> &messages, ScoreFiles &files) {
  if (folder.empty() || entry.score <= 0 || replay.empty()) return 0;
  Look look = look_at(folder, build, files, messages);
  if (!look.usable) return 0;
  take_waiting_games(folder, build, look, files, messages);
  const std::size_t place = place_in_table(look.entries, entry, build);
  if (place >= SCORE_TABLE_SIZE) {
    mend(folder, look, files, messages);
    return 0;
  }

  // The replay first, whole, under a name of its own; then the table that
  // names it; the games that fell off go after.
  const std::string bytes(replay.begin(), replay.end());
  std::string error;
  if (!write_entry_replay(folder, entry, bytes, files, error)) {
    messages.push_back("cannot keep the game of score " + std::to_string(entry.score) +
                       " on the score table: cannot write its replay in " + folder + ": " + error);
    return 0;
  }
  place_entry(folder, build, look, entry, place, messages);
  if (!write_table(folder, look.entries, files, error)) {
    files.remove(name_in(folder, entry.replay));
    messages.push_back("cannot keep the game of score " + std::to_string(entry.score) +
                       " on the score table: cannot write the table in " + folder + ": " + error);
    return 0;
  }
  remove_gone(folder, look.gone, files);
  keep_aside(folder, look.aside, look.untold, files, messages);
  return static_cast<int>(place) + 1;
}

bool keep_waiting_game(const std::string &folder, ScoreEntry entry,
                       const std::vector<std::uint8_t> &replay, std::string &where) {
  entry.replay = replay_name(entry, 0);
  // This process's own number keeps another copy's name apart; a name this
  // one gave an earlier game that still waits is left to it.
  std::string path;
  for (int n = 0; path.empty() && n < MOST_NAME_TRIES; ++n) {
    const std::string candidate = name_in(
        folder, WAITING_GAME_PREFIX + std::to_string(process_id()) + "-" + std::to_string(n));
    if (file_kind_of(candidate) == FileKind::missing && link_target(candidate).empty())
      path = candidate;
  }
  std::string error = "too many games wait already";
  if (path.empty() ||
      !replace_with_new_file(
          path, format_score_table({entry}) + std::string(replay.begin(), replay.end()), error)) {
    where = error;
    return false;
  }
  where = path;
  return true;
}
