#include "app/replays.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <allegro.h>

#include "assets/resources.h"
#include "base/clock.h"
#include "base/input.h"
#include "base/readings.h"
#include "fx/particles.h"
#include "objects/score_hint.h"
#include "platform/platform.h"
#include "storage/config_file.h"
#include "storage/paths.h"
#include "storage/settings.h"

namespace {

std::string folder;
std::string last_path;
std::string best_path;
int best_score = -1;  // of the best.gvr kept; -1: none

ReplayRecorder recorder(RECORDING_RESERVE);
const std::vector<std::uint8_t> no_recording;
const std::vector<std::uint8_t> *last_file = &no_recording;

// A replay's own score hints, so none of its numbers floats into the player's game.
ScoreHint replay_hints[SCORE_HINT_COUNT];

// The played-back game's random numbers, on a state of their own: the
// player's sequence goes on afterwards as if no replay had played.
unsigned long replay_random_state = 0;
int replay_rand() { return game_rand_from(replay_random_state); }

void no_rest(unsigned) {}

// Unwatched, the game draws into a picture of one pixel: the rules read no
// pixel, and every drawing call is clipped to nothing at once.
BITMAP *unseen_frame = nullptr;

// For the life of the object, back_buffer and screen are the unseen frame.
class Unseen {
public:
  explicit Unseen(bool unseen) : active_(unseen && make()) {
    if (!active_) return;
    back_ = back_buffer;
    screen_ = screen;
    back_buffer = screen = unseen_frame;
  }
  ~Unseen() {
    if (!active_) return;
    back_buffer = back_;
    screen = screen_;
  }
  Unseen(const Unseen &) = delete;
  Unseen &operator=(const Unseen &) = delete;

private:
  static bool make() {
    if (!unseen_frame) unseen_frame = create_bitmap(1, 1);
    return unseen_frame != nullptr;
  }
  bool active_;
  BITMAP *back_ = nullptr;
  BITMAP *screen_ = nullptr;
};

// The header of the replay at `path` when it is one of this game, else false.
bool read_header(const std::string &path, ReplayHeader &header) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  const std::uint8_t *tape = nullptr;
  std::size_t size = 0;
  return load_replay_file(path, bytes, error) &&
         !read_replay(bytes.data(), bytes.size(), GAME_VERSION, datafile_hash, header, tape, size);
}

void save(const std::string &path, const std::string &bytes) {
  std::string why;
  if (!replace_file(path, bytes, why))
    std::fprintf(stderr, "gyrovel: cannot save the replay to %s: %s\n", path.c_str(), why.c_str());
}

void keep(const std::vector<std::uint8_t> &file, int score) {
  if (folder.empty()) return;
  if (file.empty()) {
    std::fprintf(stderr, "gyrovel: the game was too long to keep as a replay\n");
    return;
  }
  if (!make_folders(folder)) {
    std::fprintf(stderr, "gyrovel: cannot make the folder %s for the replays: %s\n", folder.c_str(),
                 std::strerror(errno));
    return;
  }
  const std::string bytes(file.begin(), file.end());
  save(last_path, bytes);
  if (score > best_score) {
    save(best_path, bytes);
    best_score = score;
  }
}

// A watched replay keeps the pace of the live clock, and the viewer's
// Escape or the close button, live, end it.
std::uint64_t live_ms() { return std::llround(pace_seconds() * 1000.0); }
bool viewer_stops() { return key[KEY_ESC] || close_requested; }
constexpr ReplayPace VIEWER_PACE{live_ms, rest_ms, viewer_stops};

struct PlayedBack {
  GameResult result;
  bool ran_out;
  bool left_over;
};

// Plays the recording back with everything of the player's put aside and
// given back afterwards: score, high score, random numbers, frame rate.
PlayedBack play_back(const ReplayHeader &header, const std::uint8_t *tape, std::size_t size,
                     bool paced) {
  const int players_score = score;
  const int players_hiscore = hiscore;
  const int players_fps = settings.fps;
  // Paced by the recording's own clock, or not at all.
  settings.fps = 0;
  replay_random_state = header.seed;
  const RandomSource players_random = set_random_source(replay_rand);
  const RestHook players_rest = paced ? nullptr : set_rest_hook(no_rest);
  for (ScoreHint &hint : replay_hints) hint.active = false;

  ReplayPlayer player(tape, size, paced ? &VIEWER_PACE : nullptr);
  GameResult result{};
  {
    const Unseen unseen(!paced);
    reading_tap = &player;
    result = play_game(replay_hints, nullptr, /*replay=*/true);
    reading_tap = nullptr;
  }

  particles->clear();
  if (!paced) set_rest_hook(players_rest);
  set_random_source(players_random);
  settings.fps = players_fps;
  score = players_score;
  hiscore = players_hiscore;
  return PlayedBack{result, player.ran_out(), player.left_over()};
}

}  // namespace

void start_replays(const std::string &where) {
  folder = where;
  last_path = where.empty() ? "" : where + "/" + LAST_REPLAY;
  best_path = where.empty() ? "" : where + "/" + BEST_REPLAY;
  ReplayHeader header{};
  best_score = !best_path.empty() && read_header(best_path, header) ? header.score : -1;
}

std::string last_replay_path() { return last_path; }

GameResult play_recorded_game(ScoreHint *score_hints) {
  recorder.start(static_cast<std::uint32_t>(game_rand_state()));
  reading_tap = &recorder;
  const GameResult result = play_game(score_hints);
  reading_tap = nullptr;
  last_file =
      &recorder.finish(GAME_VERSION, datafile_hash, result.score, result.level, result.frames);
  keep(*last_file, result.score);
  return result;
}

const std::vector<std::uint8_t> &last_recording() { return *last_file; }

std::uint64_t last_recording_ms() { return recorder.clock_span_ms(); }

bool load_replay_file(const std::string &path, std::vector<std::uint8_t> &bytes,
                      std::string &error) {
  // Only a regular file is opened: a FIFO would keep the game waiting.
  const FileKind kind = file_kind_of(path, error);
  if (kind == FileKind::missing) {
    error = "there is no such file";
    return false;
  }
  if (kind == FileKind::unknown) return false;
  if (kind != FileKind::regular) {
    error = std::string("it is ") + file_kind_name(kind);
    return false;
  }
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  // Read up to one byte more than any replay may hold: a longer file is
  // told without reading all of it.
  bytes.clear();
  std::uint8_t chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() <= MAX_REPLAY_BYTES)
    bytes.insert(bytes.end(), chunk, chunk + got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = "it cannot be read";
    return false;
  }
  if (bytes.size() > MAX_REPLAY_BYTES) {
    error = "it is longer than any replay this game writes";
    return false;
  }
  return true;
}

bool watch_replay(const std::string &path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  ReplayHeader header{};
  const std::uint8_t *tape = nullptr;
  std::size_t size = 0;
  const char *refused = nullptr;
  if (path.empty()) {
    refused = "there is no folder for replays (neither XDG_DATA_HOME nor HOME is set)";
  } else if (!load_replay_file(path, bytes, error)) {
    refused = error.c_str();
  } else {
    refused =
        read_replay(bytes.data(), bytes.size(), GAME_VERSION, datafile_hash, header, tape, size);
  }
  if (refused) {
    std::fprintf(stderr, "gyrovel: cannot play %s: %s\n", path.c_str(), refused);
    return false;
  }
  play_back(header, tape, size, /*paced=*/true);
  return true;
}

bool Verdict::matches() const {
  return !refused && !ran_out && !left_over && played.score == recorded.score &&
         played.level == recorded.level && played.frames == static_cast<long>(recorded.frames);
}

Verdict verify_replay(const std::uint8_t *bytes, std::size_t size) {
  Verdict verdict{};
  const std::uint8_t *tape = nullptr;
  std::size_t tape_size = 0;
  verdict.refused =
      read_replay(bytes, size, GAME_VERSION, datafile_hash, verdict.recorded, tape, tape_size);
  if (verdict.refused) return verdict;
  const PlayedBack back = play_back(verdict.recorded, tape, tape_size, /*paced=*/false);
  verdict.played = back.result;
  verdict.ran_out = back.ran_out;
  verdict.left_over = back.left_over;
  return verdict;
}

int verify_replay_file(const char *path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!load_replay_file(path, bytes, error)) {
    std::fprintf(stderr, "gyrovel: cannot verify %s: %s\n", path, error.c_str());
    return 1;
  }
  const Verdict v = verify_replay(bytes.data(), bytes.size());
  if (v.refused) {
    std::fprintf(stderr, "gyrovel: cannot verify %s: %s\n", path, v.refused);
    return 1;
  }
  const char *why = v.ran_out     ? ": the game wanted more than was recorded"
                    : v.left_over ? ": the game ended before its recording"
                                  : "";
  if (v.matches()) {
    std::printf("%s: score %d, level %d, %ld frames: as recorded\n", path, v.played.score,
                v.played.level, v.played.frames);
  } else {
    std::printf(
        "%s: score %d, level %d, %ld frames; recorded: score %d, level %d, %u frames: "
        "NOT as recorded%s\n",
        path, v.played.score, v.played.level, v.played.frames, v.recorded.score, v.recorded.level,
        v.recorded.frames, why);
  }
  return v.matches() ? 0 : 1;
}
