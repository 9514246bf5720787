// The server's store and verifier against a real PostgreSQL, started by
// scripts/server_db.sh in a temporary folder of each test's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/startup.h"
#include "db.h"
#include "limits.h"
#include "schema.h"
#include "storage/replay.h"
#include "store.h"
#include "verifier.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string SOURCE = GYROVEL_SOURCE_DIR;

Bytes golden(const char *name) {
  std::ifstream in(SOURCE + "/tests/replays/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string run(const std::string &command) {
  std::string out;
  if (std::FILE *p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    if (pclose(p) != 0) out.clear();
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The datafile up once, as the server's verifier has it.
class Headless : public ::testing::Environment {
public:
  void SetUp() override { ASSERT_TRUE(start_headless()); }
  void TearDown() override { shut_down_headless(); }
};
const auto *const headless = ::testing::AddGlobalTestEnvironment(new Headless);

class Server : public ::testing::Test {
protected:
  void SetUp() override {
    char name[] = "/tmp/gyrovel-server-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    // The database's own user opens it.
    chmod(name, 0755);
    conninfo_ = run(SOURCE + "/scripts/server_db.sh start " + folder_);
    ASSERT_FALSE(conninfo_.empty()) << "the database did not start";
    db_ = std::make_unique<Db>(conninfo_);
    migrate(*db_);
  }
  void TearDown() override {
    db_.reset();
    if (!folder_.empty()) {
      run(SOURCE + "/scripts/server_db.sh stop " + folder_);
      std::filesystem::remove_all(folder_);
    }
  }
  long long player(const char *name) {
    std::string refusal;
    const auto p = register_player(*db_, name, refusal);
    EXPECT_TRUE(p) << refusal;
    return p ? p->id : 0;
  }
  std::string folder_, conninfo_;
  std::unique_ptr<Db> db_;
};

TEST_F(Server, GoldenReplaySubmittedIsVerifiedToItsScore) {
  std::string refusal;
  const auto ace = register_player(*db_, "Ace_1", refusal);
  ASSERT_TRUE(ace) << refusal;
  ASSERT_EQ(player_of_token(*db_, ace->token), ace->id);

  const Bytes bytes = golden("pilot-60fps-levels-1-12-rules-2.gvr");
  ASSERT_FALSE(bytes.empty());
  const Submitted s = submit_replay(*db_, ace->id, bytes.data(), bytes.size());
  ASSERT_EQ(s.refused, nullptr) << s.refused;
  EXPECT_TRUE(s.created);
  EXPECT_EQ(submission_state(*db_, s.id)->state, "queued");

  EXPECT_EQ(verify_queued(*db_, verifier_name(), LEASE_SECONDS), 1);
  const auto state = submission_state(*db_, s.id);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->state, "verified") << state->reason;
  // The server's own run reached what the file says.
  const Rows recorded = db_->query(
      "SELECT recorded_score, recorded_level, recorded_frames FROM replays WHERE id = $1",
      {Param::number(s.id)});
  EXPECT_GT(state->score, 0);
  EXPECT_EQ(state->score, recorded.number(0, 0));
  EXPECT_EQ(state->level, recorded.number(0, 1));
  EXPECT_EQ(state->frames, recorded.number(0, 2));
  EXPECT_EQ(state->player, "Ace_1");
  EXPECT_EQ(state->sha256.size(), 64u);
  // Nothing is left to do: a verdict is written once.
  EXPECT_EQ(verify_queued(*db_, verifier_name(), LEASE_SECONDS), 0);
}

}  // namespace
