// A forger's tool for the server's tests: a replay with fields of its header
// changed, sealed again with the game's own checksum, so that only playing
// it again can tell it from an honest one.
//   replay_edit IN OUT [score+N] [version=TEXT] [datafile] [rules=N]
//               [frames=N] [unsealed]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "storage/replay.h"

namespace {

void put_le(std::vector<std::uint8_t> &file, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) file.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t get_le(const std::vector<std::uint8_t> &file, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint64_t{file.at(at + i)} << (8 * i);
  return value;
}

bool starts(const std::string &text, const char *prefix, std::string &rest) {
  const std::size_t n = std::strlen(prefix);
  if (text.compare(0, n, prefix) != 0) return false;
  rest = text.substr(n);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: replay_edit IN OUT [EDIT...]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::uint8_t> file(std::istreambuf_iterator<char>(in), {});
  if (file.size() < REPLAY_HEADER_BYTES) {
    std::fprintf(stderr, "replay_edit: %s is no replay\n", argv[1]);
    return 1;
  }
  bool sealed = true;
  for (int i = 3; i < argc; ++i) {
    const std::string edit = argv[i];
    std::string value;
    if (starts(edit, "score+", value)) {
      put_le(file, REPLAY_AT_SCORE, get_le(file, REPLAY_AT_SCORE, 4) + std::stoul(value), 4);
    } else if (starts(edit, "version=", value)) {
      for (std::size_t b = 0; b < REPLAY_VERSION_BYTES; ++b)
        file[REPLAY_AT_VERSION + b] = b < value.size() ? static_cast<std::uint8_t>(value[b]) : 0;
    } else if (edit == "datafile") {
      put_le(file, REPLAY_AT_DATAFILE, ~get_le(file, REPLAY_AT_DATAFILE, 8), 8);
    } else if (starts(edit, "rules=", value)) {
      put_le(file, REPLAY_AT_RULES, std::stoul(value), 2);
    } else if (starts(edit, "frames=", value)) {
      put_le(file, REPLAY_AT_FRAMES, std::stoul(value), 4);
    } else if (edit == "unsealed") {
      sealed = false;
    } else {
      std::fprintf(stderr, "replay_edit: unknown edit %s\n", edit.c_str());
      return 2;
    }
  }
  if (sealed) seal_replay(file.data(), file.size());
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
  return out ? 0 : 1;
}
