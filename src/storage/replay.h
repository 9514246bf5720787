#pragma once
// A game kept as the readings it took (the clock, the pointer, the keys that
// matter) and the random generator's starting state, in the small file that
// docs/replay-format.md describes. Fed the same, the game plays the same.
// Here the file: its header, and how its bytes are checked and sealed; the
// taps that write and read its readings are in storage/replay_tap.h.
#include <cstddef>
#include <cstdint>

#include "base/rules_math.h"

constexpr char REPLAY_MAGIC[4] = {'G', 'Y', 'R', 'V'};
// The format written. The older ones are read too: the first, whose header
// has no flags, and the second, which has no rules number; both were played
// by RULES_PLATFORM_MATHS.
constexpr std::uint16_t REPLAY_FORMAT = 3;
constexpr std::uint16_t FIRST_REPLAY_FORMAT = 1;
constexpr std::uint16_t FLAGS_REPLAY_FORMAT = 2;
constexpr std::size_t REPLAY_VERSION_BYTES = 16;  // the game's version, NUL-padded
constexpr std::size_t REPLAY_HEADER_BYTES = 64;
constexpr std::size_t FIRST_FORMAT_HEADER_BYTES = 58;
constexpr std::size_t FLAGS_FORMAT_HEADER_BYTES = 62;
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
constexpr std::size_t REPLAY_AT_RULES = REPLAY_AT_FLAGS + 4;     // from the third format on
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
  // Which rules it was played by (base/rules_math.h): what decides whether
  // this build can play it back.
  int rules;
  // Of the program that recorded it: only information, shown, never checked.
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

// Why `bytes` is no replay of this game (played with `datafile_hash`, by
// rules from FIRST_RULES to `newest_rules`), in a few words for a one-line
// message; nullptr when it is one, with its header and its readings
// (`tape`, inside `bytes`) given back. A replay of any version of the
// program is one, if its rules are known.
const char *read_replay(const std::uint8_t *bytes, std::size_t size, std::uint64_t datafile_hash,
                        ReplayHeader &header, const std::uint8_t *&tape, std::size_t &tape_size,
                        int newest_rules = RULES_VERSION);
// The rules a replay of another build may say it was played by, for a reader
// that keeps what it cannot play (the table of best games): any the header's
// two bytes hold, from FIRST_RULES on.
constexpr int ANY_NEWER_RULES = 0xffff;
static_assert(RULES_VERSION <= ANY_NEWER_RULES, "the rules number fits the header");

// Writes a header for `header` and `tape_size` bytes of readings into the
// first REPLAY_HEADER_BYTES of `file`, which holds the readings after it,
// and seals the whole with its checksum. Always in REPLAY_FORMAT.
void write_replay_header(std::uint8_t *file, const ReplayHeader &header, std::size_t tape_size);
// Seals `file` again after a change: its checksum made to fit its bytes.
void seal_replay(std::uint8_t *file, std::size_t size);
