#include "app/replays.h"

#include <cmath>
#include <cstdio>

#include <allegro.h>

#include "assets/resources.h"
#include "base/clock.h"
#include "base/input.h"
#include "base/random.h"
#include "base/readings.h"
#include "base/rules_math.h"
#include "base/version.h"
#include "platform/platform.h"
#include "play/demo.h"
#include "play/levels.h"
#include "play/sandbox.h"
#include "storage/paths.h"
#include "storage/record.h"
#include "storage/replay_files.h"
#include "storage/replay_tap.h"
#include "storage/safe_write.h"
#include "storage/settings.h"

namespace {

// Where a game stands: its score, the level it is at and its frames of play so far.
struct Standing {
  int score;
  int level;
  long frames;
};

ReplayRecorder recorder(RECORDING_RESERVE);
const std::vector<std::uint8_t> no_recording;
const std::vector<std::uint8_t> *last_file = &no_recording;

// Where the game stands at a reading.
Standing standing_now() {
  const Game *game = current_game;
  return Standing{score, game ? level_number(game->level) : 1, game ? game->frames : 0};
}

// How far a long verification has come, on a terminal: nothing in its first
// second, then a line rewritten in place a few times a second.
class Progress {
public:
  Progress(std::FILE *out, const char *path, long frames)
      : out_(out), path_(path), frames_(frames), start_(pace_seconds()) {}
  ~Progress() {
    // The line goes, so the verdict after it stands alone.
    if (shown_) std::fprintf(out_, "\r%*s\r", width_, "");
  }
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  void show(long frame, double read) {
    const double now = pace_seconds();
    if (now - start_ < FIRST_AFTER_SECONDS || now - last_ < EVERY_SECONDS) return;
    last_ = now;
    shown_ = true;
    const int width = std::fprintf(out_, "\rverifying %s: frame %ld of %ld, %d%% of the readings",
                                   path_, frame, frames_, static_cast<int>(read * 100.0));
    if (width > width_) width_ = width;
    std::fflush(out_);
  }

private:
  static constexpr double FIRST_AFTER_SECONDS = 1.0;
  static constexpr double EVERY_SECONDS = 0.25;
  std::FILE *out_;
  const char *path_;
  long frames_;
  double start_;
  double last_ = 0.0;
  bool shown_ = false;
  int width_ = 0;
};

// Hands every reading on to a recorder or a player and notes where the game
// stood at the first reading the recording could not keep, or the first
// one a played-back recording could not give: on both sides the game has
// had the same readings until then, so it stands the same there. Besides
// the readings it reads the score and the current game (where the game
// stands) and the pace clock (for the progress line), none of them a
// reading: the game's clock and input are never read from here.
class EndWatch final : public ReadingTap {
public:
  explicit EndWatch(ReplayRecorder &recorder) : inner_(recorder), recorder_(&recorder) {}
  EndWatch(ReplayPlayer &player, Progress *progress)
      : inner_(player), player_(&player), progress_(progress) {}

  std::uint64_t clock_ms(std::uint64_t live) override {
    const std::uint64_t ms = inner_.clock_ms(live);
    // The game's length, as the recorder measured it: from its first
    // reading of the clock to its last, of those the recording gave.
    if (player_ && !player_->ran_out() && !player_->stopped()) {
      if (!clock_seen_) first_ms_ = ms;
      clock_seen_ = true;
      last_ms_ = ms;
    }
    look();
    return ms;
  }
  Input input(const Input &live) override {
    const Input in = inner_.input(live);
    look();
    return in;
  }
  bool signal(Signal which, bool live) override {
    const bool yes = inner_.signal(which, live);
    look();
    return yes;
  }

  bool ended() const { return ended_; }
  const Standing &at_end() const { return at_end_; }
  std::uint64_t clock_span_ms() const { return last_ms_ - first_ms_; }

private:
  // The progress is looked at every so many readings: a clock costs more than a reading.
  static constexpr long READS_PER_LOOK = 4096;

  void look() {
    if (!ended_ && (recorder_ ? recorder_->too_long() : player_->ran_out())) {
      ended_ = true;
      at_end_ = standing_now();
    }
    if (progress_ && ++reads_ % READS_PER_LOOK == 0)
      progress_->show(standing_now().frames, player_->progress());
  }

  ReadingTap &inner_;
  const ReplayRecorder *recorder_ = nullptr;
  const ReplayPlayer *player_ = nullptr;
  Progress *progress_ = nullptr;
  long reads_ = 0;
  bool ended_ = false;
  Standing at_end_{};
  bool clock_seen_ = false;
  std::uint64_t first_ms_ = 0;
  std::uint64_t last_ms_ = 0;
};

// A watched replay keeps the pace of the live clock, and the viewer's
// Escape or the close button, live, end it.
std::uint64_t live_ms() { return std::llround(pace_seconds() * 1000.0); }
bool viewer_stops() { return key[KEY_ESC] || close_requested; }
constexpr ReplayPace VIEWER_PACE{live_ms, rest_ms, viewer_stops};

struct PlayedBack {
  GameResult result;
  bool ran_out;
  bool left_over;
  Standing at_end;  // where the game stood when the readings ran out
  std::uint64_t length_ms;
};

// Plays the recording back as a game that is not the player's: on its own
// random numbers and its own pace, nothing of the player's changed.
PlayedBack play_back(const ReplayHeader &header, const std::uint8_t *tape, std::size_t size,
                     bool paced, Progress *progress = nullptr, const char *label = nullptr) {
  unsigned long random_state = header.seed;
  ReplayPlayer player(tape, size, paced ? &VIEWER_PACE : nullptr);
  EndWatch watch(player, progress);
  SandboxedGame how{};
  how.random_state = &random_state;
  how.tap = &watch;
  how.own_pace = true;
  how.unseen = !paced;
  how.label = label;
  how.rules = header.rules;
  const GameResult result = play_sandboxed(how);
  return PlayedBack{result, player.ran_out(), player.left_over(), watch.at_end(),
                    watch.clock_span_ms()};
}

void play_watched(const ReplayHeader &header, const std::uint8_t *tape, std::size_t size) {
  // A cut one says so from its start, and where it will end.
  static char label[64];
  if (header.cut) std::snprintf(label, sizeof label, "Replay, cut at frame %u", header.frames);
  play_back(header, tape, size, /*paced=*/true, nullptr, header.cut ? label : nullptr);
}

}  // namespace

ThisBuild this_build() { return ThisBuild{RULES_VERSION, datafile_hash}; }

GameResult record_game(ScoreHint *score_hints) {
  recorder.start(static_cast<std::uint32_t>(game_rand_state()));
  EndWatch watch(recorder);
  reading_tap = &watch;
  const GameResult result = play_game(score_hints);
  reading_tap = nullptr;
  // A game too long to keep whole is kept up to its cut, and stands there.
  const Standing kept =
      watch.ended() ? watch.at_end() : Standing{result.score, result.level, result.frames};
  last_file = &recorder.finish(GAME_VERSION, datafile_hash, kept.score, kept.level, kept.frames);
  if (watch.ended() && !data_folder().empty())
    std::fprintf(stderr,
                 "gyrovel: the game was too long to keep whole: its replay is cut at frame %ld, "
                 "score %d\n",
                 kept.frames, kept.score);
  return result;
}

GameResult play_recorded_game(ScoreHint *score_hints) {
  const GameResult result = record_game(score_hints);
  save_finished_game(this_build(), *last_file, last_recording_score());
  return result;
}

int last_recording_score() {
  ReplayHeader header{};
  const std::uint8_t *tape = nullptr;
  std::size_t size = 0;
  return read_replay(last_file->data(), last_file->size(), datafile_hash, header, tape, size)
             ? 0
             : header.score;
}

const std::vector<std::uint8_t> &last_recording() { return *last_file; }

void limit_recordings(std::size_t bytes) { recorder.limit_to(bytes); }

std::uint64_t last_recording_ms() { return recorder.clock_span_ms(); }

bool watch_replay(const std::string &path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  ReplayHeader header{};
  const std::uint8_t *tape = nullptr;
  std::size_t size = 0;
  const char *refused = nullptr;
  std::string no_folder;
  if (path.empty()) {
    no_folder =
        std::string("there is no folder for replays (") + PER_USER_PLACES.data_folder_unset + ")";
    refused = no_folder.c_str();
  } else if (!load_replay_file(path, bytes, error)) {
    refused = error.c_str();
  } else {
    refused = read_replay(bytes.data(), bytes.size(), datafile_hash, header, tape, size);
  }
  if (refused) {
    std::fprintf(stderr, "gyrovel: cannot play %s: %s\n", path.c_str(), refused);
    return false;
  }
  play_watched(header, tape, size);
  return true;
}

bool watch_replay_bytes(const std::vector<std::uint8_t> &bytes, const std::string &name) {
  ReplayHeader header{};
  const std::uint8_t *tape = nullptr;
  std::size_t size = 0;
  if (const char *refused =
          read_replay(bytes.data(), bytes.size(), datafile_hash, header, tape, size)) {
    std::fprintf(stderr, "gyrovel: cannot play %s: %s\n", name.c_str(), refused);
    return false;
  }
  play_watched(header, tape, size);
  return true;
}

bool Verdict::matches() const {
  // A cut recording runs out at its cut, and a whole one never.
  return !refused && ran_out == recorded.cut && !left_over && played.score == recorded.score &&
         played.level == recorded.level && played.frames == static_cast<long>(recorded.frames);
}

const char *Verdict::why_not() const {
  if (refused) return refused;
  if (matches()) return nullptr;
  if (ran_out && !recorded.cut) return "the game wanted more than was recorded";
  if (left_over || (recorded.cut && !ran_out)) return "the game ended before its recording";
  return "";
}

Verdict verify_replay(const std::uint8_t *bytes, std::size_t size, std::FILE *progress,
                      const char *name) {
  Verdict verdict{};
  // A machine whose doubles round otherwise plays another game than the
  // one recorded: its verdict would say nothing.
  verdict.refused = rules_arithmetic_fault();
  if (verdict.refused) return verdict;
  const std::uint8_t *tape = nullptr;
  std::size_t tape_size = 0;
  verdict.refused = read_replay(bytes, size, datafile_hash, verdict.recorded, tape, tape_size);
  if (verdict.refused) return verdict;
  PlayedBack back{};
  {
    Progress shown(progress, name, static_cast<long>(verdict.recorded.frames));
    back =
        play_back(verdict.recorded, tape, tape_size, /*paced=*/false, progress ? &shown : nullptr);
  }
  verdict.played = back.result;
  verdict.ran_out = back.ran_out;
  verdict.left_over = back.left_over;
  verdict.length_ms = back.length_ms;
  // A cut recording is the game up to where its readings run out.
  if (verdict.recorded.cut && back.ran_out)
    verdict.played =
        GameResult{back.at_end.score, back.at_end.level, back.at_end.frames, back.result.peak};
  return verdict;
}

int verify_replay_file(const char *path, std::FILE *progress) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!load_replay_file(path, bytes, error)) {
    std::fprintf(stderr, "gyrovel: cannot verify %s: %s\n", path, error.c_str());
    return 1;
  }
  const Verdict v = verify_replay(bytes.data(), bytes.size(), progress, path);
  if (v.refused) {
    std::fprintf(stderr, "gyrovel: cannot verify %s: %s\n", path, v.refused);
    return 1;
  }
  // Where a cut recording ends, and that what follows was not kept.
  const char *cut = v.recorded.cut ? " (cut there: the game was too long to keep whole)" : "";
  if (v.matches()) {
    std::printf("%s: score %d, level %d, %ld frames, rules %d%s: as recorded\n", path,
                v.played.score, v.played.level, v.played.frames, v.recorded.rules, cut);
  } else {
    const char *why = v.why_not();
    std::printf(
        "%s: score %d, level %d, %ld frames, rules %d; recorded: score %d, level %d, %u "
        "frames%s: NOT as recorded%s%s\n",
        path, v.played.score, v.played.level, v.played.frames, v.recorded.rules, v.recorded.score,
        v.recorded.level, v.recorded.frames, cut, *why ? ": " : "", why);
  }
  return v.matches() ? 0 : 1;
}
