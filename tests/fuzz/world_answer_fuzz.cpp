// The world table's answers on any bytes: the JSON reader and every answer's
// reader must refuse or take them without a fault, and what they take must
// hold to its checks (a name by the rules of a name, a token in hex, a
// reason printable and short, rows best first). The first byte picks the
// reader; the rest is the body.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "world/answers.h"
#include "world/json.h"
#include "world/world_api.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

void require_printable(const std::string &text) {
  require(text.size() <= MAX_REASON_BYTES);
  for (const char c : text) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

// Counts what a value holds, to walk every part of it.
std::size_t parts(const Json &value, int depth) {
  require(depth <= MAX_JSON_DEPTH);
  require(value.members.size() <= MAX_JSON_MEMBERS);
  std::size_t n = 1;
  for (const Json &item : value.items) n += parts(item, depth + 1);
  for (const auto &m : value.members) n += parts(m.second, depth + 1);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char *>(data) + 1, size - 1);
  std::string why;
  switch (data[0] % 5) {
    case 0: {
      Json value;
      if (parse_json(body, value, why))
        require(parts(value, 0) <= body.size());
      else
        require(!why.empty());
      break;
    }
    case 1: {
      WorldPlayer player;
      if (read_world_player(body, player, why)) {
        require(!name_refusal(player.name));
        require(player.token.size() == TOKEN_HEX_DIGITS);
      }
      break;
    }
    case 2: {
      WorldSubmission s;
      if (read_world_submission(body, s, why)) {
        require(!name_refusal(s.player));
        require_printable(s.reason);
      }
      break;
    }
    case 3: {
      WorldTable table;
      if (read_world_table(body, table, why)) {
        require(table.rows.size() <= static_cast<std::size_t>(TABLE_PAGE_SIZE));
        for (std::size_t i = 0; i < table.rows.size(); ++i) {
          require(!name_refusal(table.rows[i].name));
          require(table.rows[i].date.size() == 20);
          if (i > 0) require(table.rows[i].score <= table.rows[i - 1].score);
        }
      }
      break;
    }
    default: require_printable(refusal_reason(body)); break;
  }
  return 0;
}
