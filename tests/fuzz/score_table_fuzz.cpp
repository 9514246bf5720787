// Any bytes as the table of best games: the parser never crashes, keeps its
// good lines highest score first, each naming a replay in the folder and
// nowhere else, and names for a dropped line only such a replay; and what it
// keeps, written again, reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "storage/score_table.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

bool same(const ScoreEntry &a, const ScoreEntry &b) {
  return a.score == b.score && a.peak == b.peak && a.level == b.level && a.played == b.played &&
         a.length_ms == b.length_ms && a.frames == b.frames && a.replay == b.replay &&
         a.version == b.version && a.datafile == b.datafile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  const ParsedTable parsed = parse_score_table(text);
  if (parsed.unreadable) {
    require(parsed.entries.empty());
    return 0;
  }
  require(parsed.dropped_replays.size() == parsed.dropped.size());
  for (const std::string &name : parsed.dropped_replays)
    require(name.empty() || is_entry_replay_name(name));
  for (std::size_t i = 0; i < parsed.entries.size(); ++i) {
    const ScoreEntry &e = parsed.entries[i];
    require(e.score > 0 && (e.peak == 0 || e.peak >= e.score) && e.level > 0 &&
            is_entry_replay_name(e.replay));
    require(e.replay.find('/') == std::string::npos && e.replay.find('\\') == std::string::npos);
    if (i > 0)
      require(parsed.entries[i - 1].score > e.score ||
              (parsed.entries[i - 1].score == e.score && parsed.entries[i - 1].played <= e.played));
  }
  const ParsedTable again = parse_score_table(format_score_table(parsed.entries));
  require(!again.unreadable && again.dropped.empty());
  require(again.entries.size() == parsed.entries.size());
  for (std::size_t i = 0; i < again.entries.size(); ++i)
    require(same(again.entries[i], parsed.entries[i]));
  return 0;
}
