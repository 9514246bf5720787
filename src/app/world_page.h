#pragma once
// What the world table's page beside the table of best games shows, each
// fetched by one call that blocks, for a thread beside the screen's
// (world/errand.h): the best ten with the player's own rank and best, and
// a row's replay, downloaded and checked.
#include <cstdint>
#include <string>
#include <vector>

#include "world/answers.h"
#include "world/world_client.h"

// The API gives the table a page at a time and no rank of a player's own:
// the player's row is looked for page by page, up to this many.
constexpr int MOST_RANK_PAGES = 20;

struct WorldStanding {
  std::vector<WorldRow> best;  // at most WORLD_ROWS, best first
  std::string name;            // the player's name kept for the server, "" for none
  int rank = 0;                // the player's, 0 when not found
  int best_score = 0;
  bool beyond = false;  // not found in MOST_RANK_PAGES pages, and the table goes on
};
struct WorldFetch {
  WorldCall call;  // the first that failed, or the last done
  WorldStanding standing;
};
// The table's best and where `name` stands on it ("": nobody's).
WorldFetch fetch_standing(WorldClient &client, const std::string &name);
// fetch_standing for the name kept for the server (world/tokens.h).
WorldFetch fetch_own_standing(WorldClient &client);

// A world row's replay, downloaded and read as a local one is before it
// is watched, and found to be the game the row says.
struct WorldReplay {
  WorldCall call;
  std::vector<std::uint8_t> bytes;  // when call.reply is done
};
WorldReplay fetch_replay(WorldClient &client, const WorldRow &row);
