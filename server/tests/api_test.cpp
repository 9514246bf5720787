// The API's paths and refusals, through the same handler the HTTP front end
// calls, against a real database.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "api.h"
#include "server_limits.h"
#include "storage/replay.h"
#include "test_database.h"
#include "verifier.h"

namespace {

using namespace server_test;
using nlohmann::json;

class Api : public Server {
protected:
  ApiResponse call(const std::string &method, const std::string &target,
                   const std::string &body = "", const std::string &token = "") {
    return handle_api(*db_,
                      {method, target, token.empty() ? "" : "Bearer " + token, address_, body});
  }
  static json parsed(const ApiResponse &r) { return json::parse(r.body); }
  std::string token_of(const std::string &name) {
    const ApiResponse r = call("POST", "/api/v1/players", json{{"name", name}}.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    return parsed(r).value("token", "");
  }
  static std::string text(const Bytes &b) { return std::string(b.begin(), b.end()); }
  std::string address_ = "192.0.2.1";
};

TEST_F(Api, RegisterSubmitVerifyAndTheTable) {
  const std::string ace = token_of("Ace"), bob = token_of("bob");
  const Bytes best = golden("pilot-60fps-levels-1-12-rules-2.gvr");
  const Bytes lesser = golden("pilot-unpaced-levels-1-4.gvr");
  const Bytes other = golden("pilot-30fps-levels-1-9.gvr");

  const ApiResponse submitted = call("POST", "/api/v1/replays", text(best), ace);
  ASSERT_EQ(submitted.status, 202) << submitted.body;
  const json s = parsed(submitted);
  EXPECT_EQ(s["state"], "queued");
  const std::string url = s["url"];
  ASSERT_EQ(call("POST", "/api/v1/replays", text(lesser), ace).status, 202);
  ASSERT_EQ(call("POST", "/api/v1/replays", text(other), bob).status, 202);
  // Until a verifier has played them, the table has nothing.
  EXPECT_TRUE(parsed(call("GET", "/api/v1/table"))["rows"].empty());

  EXPECT_EQ(verify_queued(*db_, verifier_name(), LEASE_SECONDS), 3);
  const json state = parsed(call("GET", url));
  EXPECT_EQ(state["state"], "verified");
  EXPECT_GT(state["score"].get<int>(), 0);

  // One row a player, their best; every game on request; best first.
  const json table = parsed(call("GET", "/api/v1/table"))["rows"];
  ASSERT_EQ(table.size(), 2u);
  const json all = parsed(call("GET", "/api/v1/table?all=1"))["rows"];
  ASSERT_EQ(all.size(), 3u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i]["rank"], i + 1);
    if (i) {
      EXPECT_GE(all[i - 1]["score"], all[i]["score"]);
    }
  }
  for (const json &row : table) {
    for (const char *field : {"rank", "name", "score", "level", "date", "length_ms", "replay"})
      EXPECT_TRUE(row.contains(field)) << field;
  }
  // A replay's bytes come back as they were sent.
  const ApiResponse bytes = call("GET", url + "/bytes");
  EXPECT_EQ(bytes.status, 200);
  EXPECT_EQ(bytes.body, text(best));
}

// A player's row is their best game whatever order the verdicts come in:
// a better one takes it, a worse one does not, and of two games of one
// score the one sent first keeps it; the rows of a page are its own.
TEST_F(Api, TheTableOfOneRowAPlayerHoldsEachPlayersBest) {
  const std::string ace = token_of("Ace"), bob = token_of("bob");
  const Bytes lesser = golden("pilot-unpaced-levels-1-4.gvr");
  const Bytes best = golden("pilot-60fps-levels-1-12-rules-2.gvr");
  Bytes tie = best;  // the same game, other bytes: sent later
  tie[REPLAY_AT_VERSION] ^= 0x01;
  seal_replay(tie.data(), tie.size());
  const Bytes middle = golden("pilot-30fps-levels-1-9.gvr");
  const auto send = [&](const Bytes &b, const std::string &token) {
    const ApiResponse r = call("POST", "/api/v1/replays", text(b), token);
    EXPECT_EQ(r.status, 202) << r.body;
    return parsed(r)["id"].get<long long>();
  };
  const auto rows = [&](const std::string &target) { return parsed(call("GET", target))["rows"]; };
  send(lesser, ace);
  EXPECT_EQ(verify_queued(*db_, verifier_name(), LEASE_SECONDS), 1);
  const long long best_id = send(best, ace);
  const long long tie_id = send(tie, ace);
  send(middle, ace);
  const long long bobs = send(middle, bob);  // the same bytes: ace's game already
  EXPECT_EQ(verify_queued(*db_, verifier_name(), LEASE_SECONDS), 3);
  json table = rows("/api/v1/table");
  ASSERT_EQ(table.size(), 1u) << table.dump();
  EXPECT_EQ(table[0]["replay"], best_id);
  EXPECT_EQ(table[0]["name"], "Ace");
  EXPECT_EQ(rows("/api/v1/table?all=1").size(), 4u);

  // Bob's own game, and a page past the rows.
  Bytes his = lesser;
  his[REPLAY_AT_VERSION] ^= 0x02;
  seal_replay(his.data(), his.size());
  const long long his_id = send(his, bob);
  EXPECT_NE(his_id, bobs);
  EXPECT_EQ(verify_queued(*db_, verifier_name(), LEASE_SECONDS), 1);
  table = rows("/api/v1/table");
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0]["replay"], best_id);
  EXPECT_EQ(table[1]["replay"], his_id);
  EXPECT_EQ(table[1]["rank"], 2);
  EXPECT_TRUE(rows("/api/v1/table?page=2").empty());

  // A best that goes (pruned, or a cheat removed) leaves the best of what
  // is left: the same score, sent later.
  db_->query("DELETE FROM replays WHERE id = $1", {Param::number(best_id)});
  table = rows("/api/v1/table");
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0]["replay"], tie_id);
  EXPECT_EQ(table[1]["replay"], his_id);
}

// Every refusal is a 4xx with a reason, never a 500 and never a stored row.
TEST_F(Api, RefusalsSayWhy) {
  const std::string ace = token_of("Ace");
  const std::string good = text(golden("pilot-unpaced-levels-1-4.gvr"));
  std::string other_token = token_of("bob");
  other_token[5] = other_token[5] == 'a' ? 'b' : 'a';
  const struct {
    const char *what;
    std::string method, target, body, token;
    int status;
  } cases[] = {
      {"no name", "POST", "/api/v1/players", "{}", "", 400},
      {"not JSON", "POST", "/api/v1/players", "{\"name\":", "", 400},
      {"name not text", "POST", "/api/v1/players", R"({"name": 12345})", "", 400},
      {"name too long", "POST", "/api/v1/players", R"({"name": "abcdefghijklmnopq"})", "", 400},
      {"control character", "POST", "/api/v1/players", R"({"name": "ab\u0007cd"})", "", 400},
      {"SQL", "POST", "/api/v1/players", R"({"name": "a'; DROP TABLE players;--"})", "", 400},
      {"name taken in another case", "POST", "/api/v1/players", R"({"name": "ACE"})", "", 409},
      {"no token", "POST", "/api/v1/replays", good, "", 401},
      {"a token no player has", "POST", "/api/v1/replays", good, other_token, 401},
      {"garbage", "POST", "/api/v1/replays", "garbage, not a replay", ace, 422},
      {"cut", "POST", "/api/v1/replays", good.substr(0, good.size() / 2), ace, 422},
      {"over the limit", "POST", "/api/v1/replays", std::string(MAX_SUBMISSION_BYTES + 1, 'x'), ace,
       413},
      {"unknown replay", "GET", "/api/v1/replays/999", "", "", 404},
      {"id not a number", "GET", "/api/v1/replays/1%20OR%201=1", "", "", 404},
      {"bytes of none", "GET", "/api/v1/replays/999/bytes", "", "", 404},
      {"bad page", "GET", "/api/v1/table?page=-1", "", "", 400},
      {"wrong method", "GET", "/api/v1/players", "", "", 405},
      {"no such path", "GET", "/api/v2/table", "", "", 404},
  };
  for (const auto &c : cases) {
    const ApiResponse r = call(c.method, c.target, c.body, c.token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    EXPECT_FALSE(parsed(r).value("error", "").empty()) << c.what;
  }
  EXPECT_EQ(db_->query("SELECT count(*) FROM replays").number(0, 0), 0);
  EXPECT_EQ(db_->query("SELECT count(*) FROM players").number(0, 0), 2);
}

// Counted whether or not the bytes were new: sending the same game over and
// over is what a limit is for.
TEST_F(Api, SubmissionsAreLimitedAMinuteByPlayerAndByAddress) {
  const std::string replay = text(golden("pilot-unpaced-levels-1-4.gvr"));
  const std::string ace = token_of("Ace");
  for (int i = 0; i < SUBMISSIONS_PER_PLAYER_MINUTE; ++i)
    ASSERT_EQ(call("POST", "/api/v1/replays", replay, ace).status, 202) << i;
  const ApiResponse refused = call("POST", "/api/v1/replays", replay, ace);
  EXPECT_EQ(refused.status, 429);
  EXPECT_NE(parsed(refused).value("error", "").find("player"), std::string::npos);

  // Other players from the same address, until the address has sent its
  // share; another address is not held back by it.
  int sent = SUBMISSIONS_PER_PLAYER_MINUTE;
  for (int p = 0; sent < SUBMISSIONS_PER_ADDRESS_MINUTE; ++p) {
    const std::string token = token_of("player" + std::to_string(p));
    for (int i = 0; i < SUBMISSIONS_PER_PLAYER_MINUTE && sent < SUBMISSIONS_PER_ADDRESS_MINUTE;
         ++i, ++sent)
      ASSERT_EQ(call("POST", "/api/v1/replays", replay, token).status, 202) << sent;
  }
  const std::string late = token_of("late");
  const ApiResponse from_address = call("POST", "/api/v1/replays", replay, late);
  EXPECT_EQ(from_address.status, 429);
  EXPECT_NE(parsed(from_address).value("error", "").find("address"), std::string::npos);
  address_ = "198.51.100.7";
  EXPECT_EQ(call("POST", "/api/v1/replays", replay, late).status, 202);
}

// An operator's limits in place of the constants: lower ones hold back
// sooner, a raised one lets more through.
TEST_F(Api, SubmissionsAreLimitedByTheLimitsGiven) {
  const std::string replay = text(golden("pilot-unpaced-levels-1-4.gvr"));
  const std::string ace = token_of("Ace"), bee = token_of("Bee");
  ServerLimits low;
  low.player_submissions_per_minute = 2;
  low.address_submissions_per_minute = 3;
  const auto send = [&](const std::string &token, const ServerLimits &limits) {
    return handle_api(*db_, {"POST", "/api/v1/replays", "Bearer " + token, address_, replay},
                      limits)
        .status;
  };
  EXPECT_EQ(send(ace, low), 202);
  EXPECT_EQ(send(ace, low), 202);
  EXPECT_EQ(send(ace, low), 429);  // the player's third
  EXPECT_EQ(send(bee, low), 202);  // the address's third, the ace's refused one uncounted
  EXPECT_EQ(send(bee, low), 429);  // the address's fourth

  address_ = "198.51.100.7";
  const std::string cee = token_of("Cee");
  ServerLimits high;
  high.player_submissions_per_minute = SUBMISSIONS_PER_PLAYER_MINUTE + 5;
  for (int i = 0; i < high.player_submissions_per_minute; ++i) ASSERT_EQ(send(cee, high), 202) << i;
  EXPECT_EQ(send(cee, high), 429);
}

TEST_F(Api, APlayersOwnGames) {
  const std::string ace = token_of("Ace");
  const Bytes one = golden("pilot-unpaced-levels-1-4.gvr");
  const Bytes two = golden("pilot-30fps-levels-1-9.gvr");
  ASSERT_EQ(call("POST", "/api/v1/replays", text(one), ace).status, 202);
  ASSERT_EQ(call("POST", "/api/v1/replays", text(two), ace).status, 202);
  token_of("bob");
  // Asked for in any case, as names are.
  const ApiResponse r = call("GET", "/api/v1/players/aCE/replays");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(parsed(r)["name"], "Ace");
  EXPECT_EQ(parsed(r)["games"].size(), 2u);
  EXPECT_TRUE(parsed(call("GET", "/api/v1/players/bob/replays"))["games"].empty());
  EXPECT_EQ(call("GET", "/api/v1/players/nobody/replays").status, 404);
  EXPECT_EQ(call("GET", "/api/v1/players/a%27b/replays").status, 404);
}

}  // namespace
