#include "app/best_games.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "app/replays.h"
#include "app/world_sending.h"
#include "assets/resources.h"
#include "base/rules_math.h"
#include "base/version.h"
#include "platform/platform.h"
#include "storage/paths.h"
#include "storage/replay_files.h"
#include "storage/settings.h"

namespace {

WallClock wall_clock = nullptr;

std::int64_t wall_now() {
  return wall_clock ? wall_clock() : static_cast<std::int64_t>(std::time(nullptr));
}

void tell(const std::vector<std::string> &messages) {
  for (const std::string &line : messages) std::fprintf(stderr, "gyrovel: %s\n", line.c_str());
}

// Whether the row's replay plays back to its recorded end; the reason on
// standard error when it does not.
bool plays_as_recorded(const ScoreRow &row) {
  const std::string path = row_replay_path(row);
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!load_replay_file(path, bytes, error)) {
    std::fprintf(stderr, "gyrovel: cannot verify %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  const Verdict v = verify_replay(bytes.data(), bytes.size());
  if (v.refused) {
    std::fprintf(stderr, "gyrovel: cannot verify %s: %s\n", path.c_str(), v.refused);
    return false;
  }
  if (!v.matches()) {
    std::fprintf(stderr,
                 "gyrovel: %s plays back to score %d, level %d, %ld frames; recorded: score %d, "
                 "level %d, %u frames\n",
                 path.c_str(), v.played.score, v.played.level, v.played.frames, v.recorded.score,
                 v.recorded.level, v.recorded.frames);
    return false;
  }
  // What the line says beside its replay's header: its length and its best
  // moment, which only playing tells. A cut replay holds the game only up to
  // its cut, and the game went on after it: its length and best moment are
  // then at least the cut's.
  const GameResult &played = v.played;
  const ScoreEntry &e = row.entry;
  if (v.recorded.score != e.score || v.recorded.level != e.level || v.recorded.frames != e.frames) {
    std::fprintf(stderr,
                 "gyrovel: %s records score %d, level %d, %u frames; the table says score %d, "
                 "level %d, %u frames\n",
                 path.c_str(), v.recorded.score, v.recorded.level, v.recorded.frames,
                 static_cast<int>(e.score), static_cast<int>(e.level), e.frames);
    return false;
  }
  const std::uint64_t length = std::min<std::uint64_t>(v.length_ms, UINT32_MAX);
  if (v.recorded.cut ? length > e.length_ms : length != e.length_ms) {
    std::fprintf(stderr, "gyrovel: %s lasts %llu ms%s; the table says %u\n", path.c_str(),
                 static_cast<unsigned long long>(length), v.recorded.cut ? " to its cut" : "",
                 e.length_ms);
    return false;
  }
  if (e.peak != 0 && (v.recorded.cut ? played.peak > e.peak : played.peak != e.peak)) {
    std::fprintf(stderr, "gyrovel: %s reaches score %d at best%s; the table says %d\n",
                 path.c_str(), played.peak, v.recorded.cut ? " to its cut" : "",
                 static_cast<int>(e.peak));
    return false;
  }
  return true;
}

// Saves the game and enters it on the table; its rank there, 0 for none.
int enter_finished_game(const std::string &folder, const ScoreEntry &entry,
                        const std::vector<std::uint8_t> &replay, int score) {
  // The replays and the table are saved under one hold of the folder's
  // lock; without it the game waits beside the table, and one line says so.
  const FolderLock lock(folder);
  if (!lock.held()) {
    std::string where;
    if (keep_waiting_game(folder, entry, replay, where)) {
      std::fprintf(stderr,
                   "gyrovel: cannot lock the folder %s (%s): the game of score %d waits in %s and "
                   "enters the score table at its next look; %s\n",
                   folder.c_str(), lock.why_not_held().c_str(), entry.score, where.c_str(),
                   REPLAYS_STAY);
    } else {
      std::fprintf(stderr,
                   "gyrovel: cannot lock the folder %s (%s): the game of score %d is lost, as it "
                   "cannot wait beside the score table: %s; %s\n",
                   folder.c_str(), lock.why_not_held().c_str(), entry.score, where.c_str(),
                   REPLAYS_STAY);
    }
    return 0;
  }
  save_finished_game(lock, this_build(), replay, score);
  std::vector<std::string> messages;
  const int rank = enter_score_table(lock, folder, this_build(), entry, replay, messages);
  tell(messages);
  return rank;
}

}  // namespace

void set_wall_clock(WallClock clock) { wall_clock = clock; }

std::int64_t wall_clock_now() { return wall_now(); }

GameResult play_player_game(ScoreHint *score_hints) {
  const std::int64_t played = wall_now();
  const std::string &folder = data_folder();
  const GameResult result = record_game(score_hints);
  // A game too long to keep whole enters as its replay stands at the cut:
  // the entry is what its replay verifies to.
  const std::vector<std::uint8_t> &replay = last_recording();
  ReplayHeader kept{};
  const std::uint8_t *tape = nullptr;
  std::size_t tape_size = 0;
  if (folder.empty() || replay.empty() ||
      read_replay(replay.data(), replay.size(), datafile_hash, kept, tape, tape_size) != nullptr ||
      kept.score <= 0 || !make_folders(folder)) {
    save_finished_game(this_build(), replay, last_recording_score());
    return result;
  }
  ScoreEntry entry;
  entry.score = kept.score;
  entry.peak = std::max(result.peak, kept.score);
  entry.level = kept.level;
  entry.played = played;
  entry.length_ms =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(last_recording_ms(), UINT32_MAX));
  entry.frames = kept.frames;
  entry.version = GAME_VERSION;
  entry.datafile = datafile_hash;
  entry.rules = kept.rules;
  // The name screen may come before the game is sent: the folder's lock
  // is let go first.
  if (enter_finished_game(folder, entry, replay, kept.score) > 0) send_to_world(replay);
  return result;
}

std::vector<ScoreRow> score_rows(int record) {
  std::vector<std::string> messages;
  const std::vector<ScoreEntry> entries = read_score_table(data_folder(), this_build(), messages);
  tell(messages);
  std::vector<ScoreRow> rows;
  // A record no game on the table reached, even at its best moment, was set
  // by hand, saved before the table was kept, or by a game gone from it.
  std::int32_t reached = 0;
  for (const ScoreEntry &e : entries) reached = std::max({reached, e.score, e.peak});
  if (record > reached) rows.push_back(ScoreRow{1, record, false, ScoreEntry{}, false, false});
  for (const ScoreEntry &e : entries) {
    if (static_cast<int>(rows.size()) >= SCORE_TABLE_SIZE) break;
    const int rank = static_cast<int>(rows.size()) + 1;
    rows.push_back(
        ScoreRow{rank, e.score, true, e, !rules_known(e.rules), e.datafile != datafile_hash});
  }
  return rows;
}

std::string row_replay_path(const ScoreRow &row) {
  return row.game ? data_folder() + PATH_SEPARATOR + row.entry.replay : "";
}

std::string length_text(std::int64_t ms) {
  char text[48];
  const long long seconds = ms / 1000;
  std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

RowTexts row_texts(const ScoreRow &row) {
  RowTexts t{"-", "-", "-", "-"};
  if (!row.game) return t;
  const std::time_t played = static_cast<std::time_t>(row.entry.played);
  if (const std::tm *local = std::localtime(&played)) {
    std::strftime(t.date, sizeof t.date, "%Y-%m-%d", local);
    std::strftime(t.time, sizeof t.time, "%H:%M", local);
  }
  std::snprintf(t.length, sizeof t.length, "%s", length_text(row.entry.length_ms).c_str());
  std::snprintf(t.level, sizeof t.level, "%d", static_cast<int>(row.entry.level));
  return t;
}

int print_scores(int record, bool verify) {
  const std::vector<ScoreRow> rows = score_rows(record);
  if (rows.empty()) {
    std::printf("No games on the table yet.\n");
    return 0;
  }
  int status = 0;
  for (const ScoreRow &row : rows) {
    const char *mark = "";
    if (row.other_rules || row.other_datafile) {
      mark = row.other_rules ? " other-rules" : " other-datafile";
      // Not verified, so the table as a whole is not: a line from elsewhere
      // could say anything.
      if (verify) {
        std::fprintf(
            stderr, "gyrovel: cannot verify %s: %s\n", row_replay_path(row).c_str(),
            row.other_rules
                ? ("it was played by rules " + std::to_string(row.entry.rules) + " (of version " +
                   row.entry.version + " of the game), which this build does not know")
                      .c_str()
                : "it was played with another gyrovel.dat");
        status = 1;
      }
    } else if (verify && !row.game) {
      mark = " -";
    } else if (verify) {
      // Printed as it goes: ten games take a while.
      std::fflush(stdout);
      const bool good = plays_as_recorded(row);
      mark = good ? " verified" : " NOT-verified";
      if (!good) status = 1;
    }
    const RowTexts t = row_texts(row);
    std::printf("%2d %7d %5s %10s %5s %7s%s\n", row.rank, row.score, t.level, t.date, t.time,
                t.length, mark);
  }
  return status;
}
