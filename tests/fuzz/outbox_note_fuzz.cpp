// The outbox's notes beside its games on any bytes: a sent game's id and
// server, and a refusal's reason, both files the player may have edited.
// What is taken must hold to what the screens and the requests rely on: an
// id above 0, an address of one line, a reason of printable ASCII and
// bounded length. The first byte picks the reader; the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "world/answers.h"
#include "world/outbox.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0 || size > MAX_OUTBOX_NOTE_BYTES + 1) return 0;
  const std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    std::int64_t id = -1;
    std::string server;
    if (read_sent_note(bytes, id, server)) {
      require(id > 0);
      require(!server.empty() && server.find('\n') == std::string::npos);
    }
  } else {
    const std::string line = reason_line(bytes);
    require(!line.empty() && line.size() <= MAX_REASON_BYTES);
    for (const char c : line) require(c >= ' ' && c <= '~');
  }
  return 0;
}
