#include "storage/replay.h"

#include <algorithm>
#include <cstring>

namespace {

static_assert(REPLAY_AT_FLAGS == FIRST_FORMAT_HEADER_BYTES,
              "the first format's fields fill its header");
static_assert(REPLAY_AT_FLAGS + 4 == FLAGS_FORMAT_HEADER_BYTES,
              "the second format's fields fill its header");
static_assert(REPLAY_AT_RULES + 2 == REPLAY_HEADER_BYTES, "the header's fields fill it");

std::size_t header_bytes_of(std::uint64_t format) {
  switch (format) {
    case FIRST_REPLAY_FORMAT: return FIRST_FORMAT_HEADER_BYTES;
    case FLAGS_REPLAY_FORMAT: return FLAGS_FORMAT_HEADER_BYTES;
    case REPLAY_FORMAT: return REPLAY_HEADER_BYTES;
    default: return 0;
  }
}

// Lowest byte first, and bits above the given width are dropped: 0x1234 in two bytes becomes 34
// 12.
void put_le(std::uint8_t *at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t get_le(const std::uint8_t *at, int bytes) {
  std::uint64_t value = 0;
  // The byte is widened before the shift, because a plain int could not take shifts of 32 bits and
  // more.
  for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
  return value;
}

}  // namespace

// Passing an earlier result as `hash` continues that sum, so separate ranges are hashed as if they
// were joined.
std::uint64_t fnv1a(const void *bytes, std::size_t size, std::uint64_t hash) {
  const auto *p = static_cast<const std::uint8_t *>(bytes);
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= p[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

const char *read_replay(const std::uint8_t *bytes, std::size_t size, std::uint64_t datafile_hash,
                        ReplayHeader &header, const std::uint8_t *&tape, std::size_t &tape_size,
                        int newest_rules) {
  if (size < sizeof REPLAY_MAGIC || std::memcmp(bytes, REPLAY_MAGIC, sizeof REPLAY_MAGIC) != 0)
    return "it is not a Gyrovel replay";
  if (size < FIRST_FORMAT_HEADER_BYTES) return "it is cut short";
  const std::uint64_t format = get_le(bytes + REPLAY_AT_FORMAT, 2);
  const std::size_t header_bytes = header_bytes_of(format);
  if (header_bytes == 0) return "it is in another replay format than this game reads";
  const std::uint64_t tape_bytes = get_le(bytes + REPLAY_AT_TAPE_SIZE, 4);
  if (size < header_bytes + tape_bytes) return "it is cut short";
  if (size > header_bytes + tape_bytes) return "it has bytes after its end";
  if (size > MAX_REPLAY_BYTES) return "it is longer than any replay this game writes";
  std::uint64_t sum = fnv1a(bytes, REPLAY_AT_CHECKSUM);
  sum = fnv1a(bytes + REPLAY_AT_FLAGS, size - REPLAY_AT_FLAGS, sum);
  if (sum != get_le(bytes + REPLAY_AT_CHECKSUM, 8))
    return "it is damaged: its checksum does not match";
  const std::uint64_t flags =
      header_bytes > REPLAY_AT_FLAGS ? get_le(bytes + REPLAY_AT_FLAGS, 4) : 0;
  if (flags & ~std::uint64_t{REPLAY_CUT}) return "it is marked in a way this game does not know";
  // Before the rules had numbers, every game was played by the platform's maths.
  const std::uint64_t rules =
      header_bytes > REPLAY_AT_RULES ? get_le(bytes + REPLAY_AT_RULES, 2) : RULES_PLATFORM_MATHS;
  if (rules < FIRST_RULES || rules > static_cast<std::uint64_t>(newest_rules))
    return "it was played by rules this build does not know";

  header.rules = static_cast<int>(rules);
  std::memcpy(header.version, bytes + REPLAY_AT_VERSION, REPLAY_VERSION_BYTES);
  header.version[REPLAY_VERSION_BYTES] = '\0';
  header.datafile_hash = get_le(bytes + REPLAY_AT_DATAFILE, 8);
  header.seed = static_cast<std::uint32_t>(get_le(bytes + REPLAY_AT_SEED, 4));
  header.score = static_cast<std::int32_t>(get_le(bytes + REPLAY_AT_SCORE, 4));
  header.level = static_cast<std::int32_t>(get_le(bytes + REPLAY_AT_LEVEL, 4));
  header.frames = static_cast<std::uint32_t>(get_le(bytes + REPLAY_AT_FRAMES, 4));
  header.cut = (flags & REPLAY_CUT) != 0;
  if (header.datafile_hash != datafile_hash) return "it was recorded with another gyrovel.dat";
  tape = bytes + header_bytes;
  tape_size = static_cast<std::size_t>(tape_bytes);
  return nullptr;
}

void write_replay_header(std::uint8_t *file, const ReplayHeader &header, std::size_t tape_size) {
  std::memcpy(file, REPLAY_MAGIC, sizeof REPLAY_MAGIC);
  put_le(file + REPLAY_AT_FORMAT, REPLAY_FORMAT, 2);
  std::memset(file + REPLAY_AT_VERSION, 0, REPLAY_VERSION_BYTES);
  std::memcpy(file + REPLAY_AT_VERSION, header.version,
              std::min(std::strlen(header.version), REPLAY_VERSION_BYTES));
  put_le(file + REPLAY_AT_DATAFILE, header.datafile_hash, 8);
  put_le(file + REPLAY_AT_SEED, header.seed, 4);
  put_le(file + REPLAY_AT_SCORE, static_cast<std::uint32_t>(header.score), 4);
  put_le(file + REPLAY_AT_LEVEL, static_cast<std::uint32_t>(header.level), 4);
  put_le(file + REPLAY_AT_FRAMES, header.frames, 4);
  put_le(file + REPLAY_AT_TAPE_SIZE, tape_size, 4);
  put_le(file + REPLAY_AT_FLAGS, header.cut ? REPLAY_CUT : 0, 4);
  put_le(file + REPLAY_AT_RULES, static_cast<std::uint16_t>(header.rules), 2);
  seal_replay(file, REPLAY_HEADER_BYTES + tape_size);
}

// Everything but the checksum's own bytes: in the first format the
// readings follow it, in the others the flags (and the rules) and then the
// readings.
void seal_replay(std::uint8_t *file, std::size_t size) {
  if (size < REPLAY_AT_FLAGS) return;
  std::uint64_t sum = fnv1a(file, REPLAY_AT_CHECKSUM);
  sum = fnv1a(file + REPLAY_AT_FLAGS, size - REPLAY_AT_FLAGS, sum);
  put_le(file + REPLAY_AT_CHECKSUM, sum, 8);
}
