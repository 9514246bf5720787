// The pages a person reads: what they show of the table and of a player,
// how a long table is paged, and that nothing from outside reaches them as
// markup.
#include <gtest/gtest.h>

#include <string>

#include "page.h"
#include "server_limits.h"
#include "test_database.h"
#include "verifier.h"

namespace {

using namespace server_test;

bool has(const std::string &body, const std::string &seen) {
  return body.find(seen) != std::string::npos;
}

class Page : public Server {
protected:
  ApiResponse get(const std::string &target) {
    ApiResponse r;
    EXPECT_TRUE(handle_page(*db_, {"GET", target, "", "", ""}, r)) << target;
    return r;
  }
  // Proven games as a verifier would leave them, without playing any: one
  // player each, named `prefix` and a number, scores falling from `top`.
  void proven_games(int count, const std::string &prefix, int top, long long length_ms = 1000) {
    db_->query(
        "INSERT INTO players (name, token_hash) SELECT $1 || i, sha256(($1 || i)::bytea)"
        " FROM generate_series(1, $2) i",
        {Param::text(prefix), Param::number(count)});
    db_->query(
        "INSERT INTO replays (sha256, bytes, player_id, rules, version, recorded_score,"
        " recorded_level, recorded_frames, cut, state, score, level, frames, length_ms)"
        " SELECT sha256(p.name::bytea), '\\x00', p.id, 2, 'test', 0, 1, 60, false, 'verified',"
        " $2 - substr(p.name, length($1) + 1)::int, 1, 60, $3"
        " FROM players p WHERE p.name ~ ('^' || $1 || '[0-9]+$')",
        {Param::text(prefix), Param::number(top), Param::number(length_ms)});
  }
};

TEST_F(Page, TheTableAndAPlayersPageShowTheProvenGames) {
  EXPECT_TRUE(has(get("/").body, "No proven games yet"));
  std::string refusal;
  const auto ace = register_player(*db_, "Ace", refusal);
  const Bytes bytes = golden("pilot-60fps-levels-1-12-rules-2.gvr");
  const long long id = submit_replay(*db_, ace->id, bytes.data(), bytes.size()).id;
  // Queued is not proven: not on the table yet, and waiting on the player's page.
  EXPECT_FALSE(has(get("/").body, "/players/Ace"));
  EXPECT_TRUE(has(get("/players/Ace").body, "waiting to be played again"));
  ASSERT_EQ(verify_queued(*db_, verifier_name(), LEASE_SECONDS), 1);
  const auto state = submission_state(*db_, id);
  ASSERT_TRUE(state);

  const ApiResponse table = get("/");
  EXPECT_EQ(table.status, 200);
  EXPECT_EQ(table.content_type.rfind("text/html", 0), 0u);
  // Readable without scripts: there are none.
  EXPECT_FALSE(has(table.body, "<script"));
  const std::string length = std::to_string(state->length_ms / 60000) + ":" +
                             std::to_string(state->length_ms / 10000 % 6) +
                             std::to_string(state->length_ms / 1000 % 10);
  const std::string row = "<tr><td class=\"n\">1</td><td><a href=\"/players/Ace\">Ace</a></td>";
  for (const std::string &seen :
       {row, "<td class=\"n score\">" + std::to_string(state->score) + "</td>",
        "<td class=\"n\">" + std::to_string(state->level) + "</td>",
        "<time datetime=\"" + state->date + "\">" + state->date.substr(0, 10) + " " +
            state->date.substr(11, 5) + "</time>",
        "<td class=\"n\">" + length + "</td>", std::string("proven by replay"),
        "href=\"/api/v1/replays/" + std::to_string(id) + "/bytes\""})
    EXPECT_TRUE(has(table.body, seen)) << seen;
  // One page: no paging.
  EXPECT_FALSE(has(table.body, "rel=\"next\""));
  EXPECT_FALSE(has(table.body, "rel=\"prev\""));

  const ApiResponse player = get("/players/ace");
  EXPECT_EQ(player.status, 200);
  EXPECT_TRUE(has(player.body, "<title>Gyrovel: Ace</title>"));
  EXPECT_TRUE(has(player.body, "proven by replay"));
  EXPECT_TRUE(has(player.body, "<td class=\"n score\">" + std::to_string(state->score)));
  EXPECT_FALSE(has(player.body, "waiting to be played again"));

  for (const char *nobody :
       {"/players/nobody", "/players/%3Cscript%3E", "/players/", "/players/a/b"}) {
    const ApiResponse missing = get(nobody);
    EXPECT_EQ(missing.status, 404) << nobody;
    EXPECT_EQ(missing.content_type.rfind("text/html", 0), 0u) << nobody;
    EXPECT_TRUE(has(missing.body, "No player has that name")) << nobody;
  }
  ApiResponse none;
  EXPECT_FALSE(handle_page(*db_, {"GET", "/api/v1/table", "", "", ""}, none));
  EXPECT_FALSE(handle_page(*db_, {"POST", "/", "", "", ""}, none));
}

TEST_F(Page, ALongTableIsPagedWithLinksBothWays) {
  proven_games(2 * TABLE_PAGE_SIZE + 1, "p", 100000);
  const std::string last = std::to_string(2 * TABLE_PAGE_SIZE + 1);
  struct Case {
    std::string target;
    int status;
    const char *previous;  // the link's target, or nullptr for none
    const char *next;
    std::string first_rank;
  } cases[] = {
      {"/", 200, nullptr, "/?page=2", "1"},
      {"/?page=1", 200, nullptr, "/?page=2", "1"},
      {"/?page=2", 200, "/?page=1", "/?page=3", std::to_string(TABLE_PAGE_SIZE + 1)},
      {"/?page=3", 200, "/?page=2", nullptr, last},
      {"/?page=3&all=1", 200, "/?page=2&all=1", nullptr, last},
      {"/?all=1", 200, nullptr, "/?page=2&all=1", "1"},
      {"/?page=4", 404, nullptr, nullptr, ""},
      {"/?page=0", 400, nullptr, nullptr, ""},
      {"/?page=two", 400, nullptr, nullptr, ""},
  };
  for (const Case &c : cases) {
    const ApiResponse r = get(c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.content_type.rfind("text/html", 0), 0u) << c.target;
    EXPECT_EQ(has(r.body, "rel=\"prev\""), c.previous != nullptr) << c.target;
    EXPECT_EQ(has(r.body, "rel=\"next\""), c.next != nullptr) << c.target;
    for (const char *link : {c.previous, c.next}) {
      if (link) {
        EXPECT_TRUE(has(r.body, std::string("href=\"") + link + "\"")) << c.target;
      }
    }
    if (!c.first_rank.empty()) {
      EXPECT_TRUE(has(r.body, "<tbody>\n<tr><td class=\"n\">" + c.first_rank + "</td>"))
          << c.target;
    }
    if (c.status != 200) {
      EXPECT_TRUE(has(r.body, "No such page")) << c.target;
    }
  }
  // A page exactly full has no next page.
  db_->query("DELETE FROM replays WHERE player_id = (SELECT id FROM players WHERE name = $1)",
             {Param::text("p" + last)});
  EXPECT_FALSE(has(get("/?page=2").body, "rel=\"next\""));
}

TEST_F(Page, LengthsReadAsAPersonReadsThem) {
  const struct {
    long long ms;
    const char *shown;
  } cases[] = {
      {0, "0:00"}, {59999, "0:59"}, {211889, "3:31"}, {3599999, "59:59"}, {3723000, "1:02:03"}};
  int n = 0;
  for (const auto &c : cases) proven_games(1, "len" + std::to_string(n++) + "x", 100, c.ms);
  const std::string body = get("/").body;
  for (const auto &c : cases)
    EXPECT_TRUE(has(body, std::string("<td class=\"n\">") + c.shown + "</td>")) << c.ms;
}

TEST_F(Page, NothingFromOutsideReachesThePageAsMarkup) {
  // Names the server registers cannot hold markup; one that came in some
  // other way (an older server, a hand in the database) must still be text.
  const std::string name = "<i>O'Hare\" & co</i>";
  proven_games(1, name, 500);
  const std::string shown = "&lt;i&gt;O&#39;Hare&quot; &amp; co&lt;/i&gt;1";
  const std::string table = get("/").body;
  EXPECT_TRUE(has(table, ">" + shown + "</a>"));
  EXPECT_TRUE(has(table, "href=\"/players/%3Ci%3EO%27Hare%22%20%26%20co%3C%2Fi%3E1\""));
  EXPECT_FALSE(has(table, "<i>"));

  // A refusal's reason, and whatever a client put in the address.
  std::string refusal;
  const auto ace = register_player(*db_, "Ace", refusal);
  const Bytes bytes = golden("pilot-unpaced-levels-1-4.gvr");
  const long long id = submit_replay(*db_, ace->id, bytes.data(), bytes.size()).id;
  db_->query("UPDATE replays SET state = 'rejected', reason = $1 WHERE id = $2",
             {Param::text("<script>alert(1)</script>"), Param::number(id)});
  const std::string player = get("/players/Ace").body;
  EXPECT_TRUE(has(player, "refused: &lt;script&gt;alert(1)&lt;/script&gt;"));
  EXPECT_FALSE(has(player, "<script"));
  for (const char *target : {"/players/<b>x</b>", "/?page=<b>1</b>", "/?all=<b>"}) {
    const std::string body = get(target).body;
    EXPECT_FALSE(has(body, "<b>")) << target;
  }
}

}  // namespace
