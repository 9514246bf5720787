#pragma once
// A game kept as the readings it took (the clock, the pointer, the keys that
// matter) and the random generator's starting state, in the small file that
// docs/replay-format.md describes. Fed the same, the game plays the same.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/readings.h"

constexpr char REPLAY_MAGIC[4] = {'G', 'Y', 'R', 'V'};
// The format written; the first one, whose header has no flags, is read too.
constexpr std::uint16_t REPLAY_FORMAT = 2;
constexpr std::uint16_t FIRST_REPLAY_FORMAT = 1;
constexpr std::size_t REPLAY_VERSION_BYTES = 16;  // the game's version, NUL-padded
constexpr std::size_t REPLAY_HEADER_BYTES = 62;
constexpr std::size_t FIRST_FORMAT_HEADER_BYTES = 58;
// Where each field of the header starts; little-endian throughout. Tests
// and tools that look into a file as it lies read them here.
constexpr std::size_t REPLAY_AT_FORMAT = 4;
constexpr std::size_t REPLAY_AT_VERSION = 6;
constexpr std::size_t REPLAY_AT_DATAFILE = REPLAY_AT_VERSION + REPLAY_VERSION_BYTES;
constexpr std::size_t REPLAY_AT_SEED = REPLAY_AT_DATAFILE + 8;
constexpr std::size_t REPLAY_AT_SCORE = REPLAY_AT_SEED + 4;
constexpr std::size_t REPLAY_AT_LEVEL = REPLAY_AT_SCORE + 4;
constexpr std::size_t REPLAY_AT_FRAMES = REPLAY_AT_LEVEL + 4;
constexpr std::size_t REPLAY_AT_TAPE_SIZE = REPLAY_AT_FRAMES + 4;
constexpr std::size_t REPLAY_AT_CHECKSUM = REPLAY_AT_TAPE_SIZE + 4;
constexpr std::size_t REPLAY_AT_FLAGS = REPLAY_AT_CHECKSUM + 8;  // from the second format on
// The header's flags.
constexpr std::uint32_t REPLAY_CUT = 1;  // the game outgrew MAX_REPLAY_BYTES: kept up to there
// Days of play at 60 frames a second fit, and hours unpaced; the cap bounds
// the work a crafted file can ask of a verifier, since every reading takes
// at least one bit. A longer game is kept up to it, marked as cut.
constexpr std::size_t MAX_REPLAY_BYTES = std::size_t{16} << 20;
// A longer jump of the clock (a stopped process) is recorded as this much:
// no reading of the clock can throw the game's sums out of range.
constexpr std::uint64_t MAX_CLOCK_STEP_MS = 3600000;
// A clock read before this is no uptime a machine has.
constexpr std::uint64_t MAX_CLOCK_START_MS = std::uint64_t{1} << 40;

// FNV-1a, 64 bits: the file's checksum and the datafile's fingerprint.
constexpr std::uint64_t FNV_START = 14695981039346656037ull;
std::uint64_t fnv1a(const void *bytes, std::size_t size, std::uint64_t hash = FNV_START);

// What the file says of its game.
struct ReplayHeader {
  char version[REPLAY_VERSION_BYTES + 1];  // NUL-terminated
  std::uint64_t datafile_hash;
  std::uint32_t seed;  // the random generator's state when the game began
  std::int32_t score;
  std::int32_t level;
  std::uint32_t frames;  // frames of play
  // Cut at the size limit: score, level and frames are the game's where its
  // readings end, and the game played back ends there.
  bool cut;
};

// Why `bytes` is no replay of this game (`version`, `datafile_hash`), in a
// few words for a one-line message; nullptr when it is one, with its header
// and its readings (`tape`, inside `bytes`) given back.
const char *read_replay(const std::uint8_t *bytes, std::size_t size, const char *version,
                        std::uint64_t datafile_hash, ReplayHeader &header,
                        const std::uint8_t *&tape, std::size_t &tape_size);

// Writes a header for `header` and `tape_size` bytes of readings into the
// first REPLAY_HEADER_BYTES of `file`, which holds the readings after it,
// and seals the whole with its checksum. Always in REPLAY_FORMAT.
void write_replay_header(std::uint8_t *file, const ReplayHeader &header, std::size_t tape_size);
// Seals `file` again after a change: its checksum made to fit its bytes.
void seal_replay(std::uint8_t *file, std::size_t size);

// Keeps every reading as it passes. Nothing is allocated per reading: the
// buffer is reserved when it is made and grows, rarely, by doubling.
class ReplayRecorder final : public ReadingTap {
public:
  explicit ReplayRecorder(std::size_t reserve);
  // Cuts recordings at `bytes` instead of MAX_REPLAY_BYTES (tests: no test
  // plays for hours).
  void limit_to(std::size_t bytes) { limit_ = bytes < MAX_REPLAY_BYTES ? bytes : MAX_REPLAY_BYTES; }

  // A new game, whose random numbers start from `seed`.
  void start(std::uint32_t seed);
  std::uint64_t clock_ms(std::uint64_t live) override;
  Input input(const Input &live) override;
  bool signal(Signal which, bool live) override;
  // The whole file, header first. A game that outgrew MAX_REPLAY_BYTES keeps
  // its readings up to there and is marked as cut; `score`, `level` and
  // `frames` are then the game's at the reading that did not fit.
  const std::vector<std::uint8_t> &finish(const char *version, std::uint64_t datafile_hash,
                                          int score, int level, long frames);
  // From the first reading that did not fit on: the readings are cut there.
  bool too_long() const { return too_long_; }
  // How long the game lasted on its own clock: from its first reading to its last.
  std::uint64_t clock_span_ms() const { return last_ms_ - first_ms_; }

private:
  void put_bit(bool bit);
  void put_unsigned(std::uint64_t value);
  void put_signed(std::int64_t value);

  std::vector<std::uint8_t> bytes_;  // the header's room, then the readings
  int bits_in_last_ = 8;             // of the last byte; 8: full
  std::uint32_t seed_ = 0;
  bool too_long_ = false;
  bool clock_seen_ = false;
  std::uint64_t last_ms_ = 0;
  std::uint64_t first_ms_ = 0;
  std::int64_t last_step_ = 0;
  Input last_input_{};
  std::size_t limit_ = MAX_REPLAY_BYTES;
};

// How a played-back game keeps to its recorded pace, given by whoever plays
// it: the player only reads the tape, and asks these for the live time, a
// sleep and the viewer's wish to stop, never the game's clock or input.
struct ReplayPace {
  std::uint64_t (*live_ms)();  // a clock that is no part of the game
  void (*rest)(unsigned ms);
  bool (*viewer_stops)();  // the viewer asked to end the playing
};

// Answers every reading from a recording. When the readings run out (or
// break), the game is told Escape and a close, so it ends at once.
class ReplayPlayer final : public ReadingTap {
public:
  // With a `pace`, each reading of the clock waits until the live clock has
  // come as far since the start as the recorded one had, and the viewer may
  // end the playing; without one the game runs as fast as it goes.
  ReplayPlayer(const std::uint8_t *tape, std::size_t size, const ReplayPace *pace);

  std::uint64_t clock_ms(std::uint64_t live) override;
  Input input(const Input &live) override;
  bool signal(Signal which, bool live) override;

  // The game asked for more than the recording holds, or it held a reading
  // no game takes.
  bool ran_out() const { return ran_out_; }
  // The viewer ended it.
  bool stopped() const { return stopped_; }
  // Readings the game never asked for: more than the last byte's padding.
  bool left_over() const;
  // How much of the recording has been read, 0 to 1.
  double progress() const;

private:
  bool over();
  bool get_bit();
  bool get_unsigned(std::uint64_t &value);
  bool get_signed(std::int64_t &value);
  void viewer_check();

  const std::uint8_t *tape_;
  std::size_t size_bits_;
  std::size_t at_bit_ = 0;
  const ReplayPace *pace_;
  bool ran_out_ = false;
  bool stopped_ = false;
  bool clock_seen_ = false;
  std::uint64_t last_ms_ = 0;
  std::int64_t last_step_ = 0;
  Input last_input_{};
  std::uint64_t live_start_ = 0;  // the live clock at the first reading
  std::uint64_t taped_start_ = 0;
};
