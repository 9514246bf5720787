#include "app/world_page.h"

#include "app/world_layout.h"
#include "assets/resources.h"
#include "base/ascii.h"
#include "storage/replay.h"
#include "world/tokens.h"
#include "world/world_api.h"

namespace {

// Names are one player's whatever their case, as the server compares them.
bool same_name(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace

WorldFetch fetch_standing(WorldClient &client, const std::string &name) {
  WorldFetch fetch;
  fetch.standing.name = name;
  for (int page = 1; page <= MOST_RANK_PAGES; ++page) {
    WorldTable table;
    fetch.call = client.table_page(page, table);
    if (fetch.call.reply != Reply::done) return fetch;
    for (const WorldRow &row : table.rows) {
      if (static_cast<int>(fetch.standing.best.size()) < WORLD_ROWS)
        fetch.standing.best.push_back(row);
      if (!name.empty() && fetch.standing.rank == 0 && same_name(row.name, name)) {
        fetch.standing.rank = row.rank;
        fetch.standing.best_score = row.score;
      }
    }
    const bool last = static_cast<int>(table.rows.size()) < TABLE_PAGE_SIZE;
    if (last || name.empty() || fetch.standing.rank != 0) return fetch;
  }
  fetch.standing.beyond = true;
  return fetch;
}

WorldFetch fetch_own_standing(WorldClient &client) {
  KeptName kept;
  std::string error;
  kept_name(client.server(), kept, error);
  return fetch_standing(client, kept.name);
}

WorldReplay fetch_replay(WorldClient &client, const WorldRow &row) {
  WorldReplay replay;
  std::string bytes;
  replay.call = client.replay_bytes(row.replay, bytes);
  if (replay.call.reply != Reply::done) return replay;
  replay.bytes.assign(bytes.begin(), bytes.end());
  ReplayHeader header{};
  const std::uint8_t *tape = nullptr;
  std::size_t size = 0;
  const char *refused =
      read_replay(replay.bytes.data(), replay.bytes.size(), datafile_hash, header, tape, size);
  std::string why;
  if (refused)
    why = refused;
  else if (static_cast<int>(header.score) != row.score ||
           static_cast<int>(header.level) != row.level ||
           static_cast<std::int64_t>(header.frames) != row.frames)
    why = "it is not the game the table shows";
  if (!why.empty()) {
    replay.call = WorldCall{Reply::refused, replay.call.status, why};
    replay.bytes.clear();
  }
  return replay;
}
