// The server's store and verifier against a real PostgreSQL, started by
// scripts/server_db.sh in a temporary folder of each test's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/startup.h"
#include "db.h"
#include "schema.h"
#include "server_limits.h"
#include "storage/replay.h"
#include "store.h"
#include "test_database.h"
#include "verifier.h"

namespace {

using namespace server_test;

// The datafile up once, as the server's verifier has it.
class Headless : public ::testing::Environment {
public:
  void SetUp() override { ASSERT_TRUE(start_headless()); }
  void TearDown() override { shut_down_headless(); }
};
const auto *const headless = ::testing::AddGlobalTestEnvironment(new Headless);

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

TEST_F(Server, MigratingAgainAppliesNothing) {
  EXPECT_EQ(migrate(*db_), 0);
  const Rows steps = db_->query("SELECT count(*), max(step) FROM schema_migrations");
  EXPECT_EQ(steps.number(0, 0), newest_schema_step());
  EXPECT_EQ(steps.number(0, 1), newest_schema_step());
}

TEST_F(Server, NamesAreCheckedAndUniqueWhateverTheirCase) {
  const struct {
    const char *name;
    bool taken;
  } cases[] = {
      {"Ace", true},
      {"a-b_9", true},
      {"sixteen_letters_", true},
      {"ab", false},                 // too short
      {"seventeen_letters", false},  // too long
      {"ace", false},                // Ace's, in another case
      {"ACE", false},
      {"bad name", false},   // a space
      {"tab\there", false},  // a control character
      {"x'); DROP TABLE players;--", false},
      {"\xc3\xa9t\xc3\xa9", false},  // letters, but not of the ones taken
      {"", false},
  };
  for (const auto &c : cases) {
    std::string refusal;
    const auto p = register_player(*db_, c.name, refusal);
    EXPECT_EQ(bool(p), c.taken) << c.name;
    if (!p) {
      EXPECT_FALSE(refusal.empty()) << c.name;
    }
  }
  // The SQL in a name was a name, refused; the table is still there.
  EXPECT_EQ(db_->query("SELECT count(*) FROM players").number(0, 0), 3);
}

TEST_F(Server, OnlyTheTokensHashIsKeptAndEachTokenIsItsOwnPlayers) {
  std::string refusal;
  const auto a = register_player(*db_, "alpha", refusal);
  const auto b = register_player(*db_, "bravo", refusal);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->token, b->token);
  EXPECT_EQ(a->token.size(), 64u);
  EXPECT_EQ(player_of_token(*db_, a->token), a->id);
  EXPECT_EQ(player_of_token(*db_, b->token), b->id);
  std::string wrong = a->token;
  wrong[0] = wrong[0] == '0' ? '1' : '0';
  EXPECT_EQ(player_of_token(*db_, wrong), std::nullopt);
  EXPECT_EQ(player_of_token(*db_, ""), std::nullopt);
  EXPECT_EQ(player_of_token(*db_, "alpha"), std::nullopt);
  // No column of the players holds the token itself, in text or in bytes.
  const Rows rows = db_->query(
      "SELECT count(*) FROM players WHERE position($1 IN players::text) > 0"
      " OR position(convert_to($1, 'UTF8') IN token_hash) > 0",
      {Param::text(a->token)});
  EXPECT_EQ(rows.number(0, 0), 0);
}

TEST_F(Server, TheSameBytesSentTwiceAreOneGame) {
  const long long a = player("alpha"), b = player("bravo");
  const Bytes bytes = golden("pilot-30fps-levels-1-9.gvr");
  const Submitted first = submit_replay(*db_, a, bytes.data(), bytes.size());
  const Submitted again = submit_replay(*db_, a, bytes.data(), bytes.size());
  const Submitted other = submit_replay(*db_, b, bytes.data(), bytes.size());
  ASSERT_EQ(first.refused, nullptr);
  EXPECT_TRUE(first.created);
  EXPECT_FALSE(again.created);
  EXPECT_FALSE(other.created);
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(other.id, first.id);
  // It stays the first sender's.
  EXPECT_EQ(submission_state(*db_, first.id)->player, "alpha");
  EXPECT_EQ(db_->query("SELECT count(*) FROM replays").number(0, 0), 1);
}

// Refused at the door, before a verifier spends anything on them, and
// nothing kept of them.
TEST_F(Server, BytesThatAreNoReplayOfThisGameAreRefused) {
  const long long a = player("alpha");
  const Bytes good = golden("pilot-unpaced-levels-1-4.gvr");
  Bytes garbage(good.size(), 0x5a);
  Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  Bytes other_datafile = good;
  for (std::size_t i = 0; i < 8; ++i) other_datafile[REPLAY_AT_DATAFILE + i] ^= 0x11;
  seal_replay(other_datafile.data(), other_datafile.size());
  Bytes huge = good;
  huge.resize(MAX_SUBMISSION_BYTES + 1);
  const struct {
    const char *what;
    const Bytes &bytes;
  } cases[] = {
      {"garbage", garbage},          {"cut in half", cut}, {"of another datafile", other_datafile},
      {"over the size limit", huge}, {"empty", Bytes()},
  };
  for (const auto &c : cases) {
    const Submitted s = submit_replay(*db_, a, c.bytes.data(), c.bytes.size());
    EXPECT_NE(s.refused, nullptr) << c.what;
  }
  EXPECT_EQ(db_->query("SELECT count(*) FROM replays").number(0, 0), 0);
}

// A raised score with its checksum made to fit passes every check of the
// file: only playing it again finds it out.
TEST_F(Server, AReplayWhoseScoreWasRaisedIsRejectedByPlayingItAgain) {
  const long long a = player("alpha");
  Bytes bytes = golden("pilot-60fps-levels-1-12-rules-2.gvr");
  bytes[REPLAY_AT_SCORE + 1] ^= 0x10;  // plus or minus 4096
  seal_replay(bytes.data(), bytes.size());
  const Submitted s = submit_replay(*db_, a, bytes.data(), bytes.size());
  ASSERT_EQ(s.refused, nullptr) << s.refused;
  EXPECT_EQ(verify_queued(*db_, verifier_name(), LEASE_SECONDS), 1);
  const auto state = submission_state(*db_, s.id);
  EXPECT_EQ(state->state, "rejected");
  EXPECT_NE(state->reason.find("played again"), std::string::npos) << state->reason;
  EXPECT_EQ(state->score, 0);
}

TEST_F(Server, AJobHeldUnderALeaseIsNobodyElsesUntilItRunsOut) {
  const long long a = player("alpha");
  const Bytes bytes = golden("pilot-unpaced-levels-1-4.gvr");
  const Submitted s = submit_replay(*db_, a, bytes.data(), bytes.size());
  ASSERT_EQ(s.refused, nullptr);
  const std::string first = verifier_name(), second = verifier_name();
  ASSERT_NE(first, second);
  // The first verifier claims it and dies before its verdict.
  const auto job = claim_job(*db_, first, LEASE_SECONDS);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->id, s.id);
  EXPECT_EQ(job->bytes, bytes);
  EXPECT_FALSE(claim_job(*db_, second, LEASE_SECONDS));
  // Its lease runs out (moved back rather than waited for).
  db_->query("UPDATE replays SET lease_until = now() - interval '1 second' WHERE id = $1",
             {Param::number(s.id)});
  const auto taken_over = claim_job(*db_, second, LEASE_SECONDS);
  ASSERT_TRUE(taken_over);
  EXPECT_EQ(taken_over->id, s.id);
  // The first comes back to life with its verdict: too late, not written.
  const Decision d = decide(job->bytes);
  EXPECT_TRUE(d.verified) << d.reason;
  EXPECT_FALSE(record_decision(*db_, s.id, first, d));
  EXPECT_TRUE(record_decision(*db_, s.id, second, d));
  // Written once: the holder cannot write it a second time either.
  EXPECT_FALSE(record_decision(*db_, s.id, second, d));
  EXPECT_EQ(submission_state(*db_, s.id)->state, "verified");
}

// A game that takes longer to play again than the lease: the verifier at
// work on it keeps renewing its lease, so no other takes the job over
// meanwhile, and its verdict is written.
TEST_F(Server, ALeaseIsRenewedWhileItsJobIsPlayed) {
  const long long a = player("alpha");
  const Bytes bytes = golden("pilot-unpaced-levels-1-4.gvr");
  const long long id = submit_replay(*db_, a, bytes.data(), bytes.size()).id;
  Db other(conninfo_);
  const auto seconds = [&](const std::string &sql) {
    return std::stod(other.query(sql, {Param::number(id)}).text(0, 0));
  };
  const int lease = 2;
  bool taken_over = true;
  double renewed_past = 0;
  const Judge slow = [&](const Bytes &b) {
    // Played until the lease it was claimed with has run out.
    const double first =
        seconds("SELECT extract(epoch FROM lease_until) FROM replays WHERE id = $1");
    for (int i = 0; i < 3000; ++i) {
      if (std::stod(other.query("SELECT extract(epoch FROM now())").text(0, 0)) > first) break;
      usleep(10 * 1000);
    }
    taken_over = bool(claim_job(other, verifier_name(), lease));
    renewed_past =
        seconds("SELECT extract(epoch FROM lease_until - now()) FROM replays WHERE id = $1");
    return decide(b);
  };
  EXPECT_EQ(verify_queued(*db_, verifier_name(), lease, slow), 1);
  EXPECT_FALSE(taken_over);
  EXPECT_GT(renewed_past, 0);
  EXPECT_EQ(submission_state(*db_, id)->state, "verified");
}

// Two verifiers at once never wait on each other's job: the row one holds
// locked is passed over, not queued behind.
TEST_F(Server, AVerifierPassesOverARowAnotherHasLocked) {
  const long long a = player("alpha");
  const Bytes one = golden("pilot-unpaced-levels-1-4.gvr");
  const Bytes two = golden("pilot-30fps-levels-1-9.gvr");
  const long long first = submit_replay(*db_, a, one.data(), one.size()).id;
  const long long second = submit_replay(*db_, a, two.data(), two.size()).id;
  Db other(conninfo_);
  Transaction holding(other);
  other.query("SELECT id FROM replays WHERE id = $1 FOR UPDATE", {Param::number(first)});
  const auto job = claim_job(*db_, verifier_name(), LEASE_SECONDS);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->id, second);
}

// A job its verifiers keep dying on is given up, not claimed for ever.
TEST_F(Server, AJobClaimedTooOftenIsRejected) {
  const long long a = player("alpha");
  const Bytes bytes = golden("pilot-unpaced-levels-1-4.gvr");
  const long long id = submit_replay(*db_, a, bytes.data(), bytes.size()).id;
  for (int i = 0; i < MAX_ATTEMPTS; ++i) {
    ASSERT_TRUE(claim_job(*db_, verifier_name(), LEASE_SECONDS)) << i;
    db_->query("UPDATE replays SET lease_until = now() - interval '1 second' WHERE id = $1",
               {Param::number(id)});
  }
  EXPECT_FALSE(claim_job(*db_, verifier_name(), LEASE_SECONDS));
  const auto state = submission_state(*db_, id);
  EXPECT_EQ(state->state, "rejected");
  EXPECT_FALSE(state->reason.empty());
}

// A verifier waiting for work is woken by a new submission, whichever
// connection stored it, once however often it is woken after; the same
// bytes sent again are no new work.
TEST_F(Server, ANewSubmissionWakesAVerifierWaitingForWork) {
  Db verifier(conninfo_);
  verifier.run(std::string("LISTEN ") + QUEUE_CHANNEL);
  EXPECT_FALSE(verifier.wait_for_notification(50));
  const long long a = player("alpha");
  EXPECT_FALSE(verifier.wait_for_notification(50));
  const Bytes bytes = golden("pilot-unpaced-levels-1-4.gvr");
  ASSERT_TRUE(submit_replay(*db_, a, bytes.data(), bytes.size()).created);
  EXPECT_TRUE(verifier.wait_for_notification(60000));
  EXPECT_FALSE(verifier.wait_for_notification(50));
  ASSERT_FALSE(submit_replay(*db_, a, bytes.data(), bytes.size()).created);
  EXPECT_FALSE(verifier.wait_for_notification(50));
}

// The version in a header is only information, and any bytes: what is kept
// of it is text the database takes, and the game is still queued.
TEST_F(Server, AVersionOfAnyBytesIsKeptAsText) {
  const long long a = player("alpha");
  Bytes bytes = golden("pilot-unpaced-levels-1-4.gvr");
  bytes[REPLAY_AT_VERSION] = 0xff;
  bytes[REPLAY_AT_VERSION + 1] = 0x01;
  seal_replay(bytes.data(), bytes.size());
  const Submitted s = submit_replay(*db_, a, bytes.data(), bytes.size());
  ASSERT_EQ(s.refused, nullptr) << s.refused;
  EXPECT_EQ(submission_state(*db_, s.id)->state, "queued");
}

}  // namespace
