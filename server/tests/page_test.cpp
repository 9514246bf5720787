// The pages a person reads: what they show of the table and of a player.
#include <gtest/gtest.h>

#include <string>

#include "page.h"
#include "server_limits.h"
#include "test_database.h"
#include "verifier.h"

namespace {

using namespace server_test;

class Page : public Server {
protected:
  ApiResponse get(const std::string &target) {
    ApiResponse r;
    EXPECT_TRUE(handle_page(*db_, {"GET", target, "", "", ""}, r)) << target;
    return r;
  }
};

TEST_F(Page, TheTableAndAPlayersPageShowTheProvenGames) {
  EXPECT_NE(get("/").body.find("No proven games yet"), std::string::npos);
  std::string refusal;
  const auto ace = register_player(*db_, "Ace", refusal);
  const Bytes bytes = golden("pilot-60fps-levels-1-12-rules-2.gvr");
  const long long id = submit_replay(*db_, ace->id, bytes.data(), bytes.size()).id;
  // Queued is not proven: not on the page yet.
  EXPECT_EQ(get("/").body.find("/players/Ace"), std::string::npos);
  ASSERT_EQ(verify_queued(*db_, verifier_name(), LEASE_SECONDS), 1);
  const auto state = submission_state(*db_, id);

  const ApiResponse table = get("/");
  EXPECT_EQ(table.status, 200);
  EXPECT_EQ(table.content_type.rfind("text/html", 0), 0u);
  for (const std::string &seen :
       {std::string("<a href=\"/players/Ace\">Ace</a>"),
        "<td>" + std::to_string(state->score) + "</td>", std::string("proven by replay"),
        "/api/v1/replays/" + std::to_string(id) + "/bytes"})
    EXPECT_NE(table.body.find(seen), std::string::npos) << seen;

  const ApiResponse player = get("/players/ace");
  EXPECT_EQ(player.status, 200);
  EXPECT_NE(player.body.find("<title>Gyrovel: Ace</title>"), std::string::npos);
  EXPECT_NE(player.body.find("proven by replay"), std::string::npos);
  EXPECT_EQ(get("/players/nobody").status, 404);
  EXPECT_EQ(get("/players/%3Cscript%3E").status, 404);
  ApiResponse none;
  EXPECT_FALSE(handle_page(*db_, {"GET", "/api/v1/table", "", "", ""}, none));
  EXPECT_FALSE(handle_page(*db_, {"POST", "/", "", "", ""}, none));
}

}  // namespace
