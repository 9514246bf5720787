#pragma once
// A verifier: takes one queued replay at a time from the database, plays it
// again and writes what it found. Any number of them, on any machines, share
// one database; none waits on another's job.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db.h"

struct Job {
  long long id;
  std::vector<std::uint8_t> bytes;
};

// Claims the oldest queued replay nobody holds (or whose holder's lease ran
// out) for `owner`, for `lease_seconds`. A job claimed too often without a
// verdict (its verifiers died on it) is rejected here instead.
std::optional<Job> claim_job(Db &db, const std::string &owner, int lease_seconds);

// What playing it again decided.
struct Decision {
  bool verified;
  int score, level;
  long long frames, length_ms;
  std::string reason;  // why it was rejected
};
Decision decide(const std::vector<std::uint8_t> &bytes);

// Writes the decision if `owner` still holds the job: false when its lease
// ran out and another verifier took it (that one writes the verdict).
bool record_decision(Db &db, long long id, const std::string &owner, const Decision &d);

// Keeps `owner`'s lease on job `id` for `lease_seconds` from now: false
// when it no longer holds the job (another took it over, or it is decided).
bool renew_lease(Db &db, long long id, const std::string &owner, int lease_seconds);

// Claims, decides and records jobs until none is left: the number done.
// While a job is played its lease is renewed every third of the lease, so
// a game longer to play again than the lease is not taken over from a
// verifier still at work on it. `judge` decides: decide() but in tests.
using Judge = std::function<Decision(const std::vector<std::uint8_t> &)>;
int verify_queued(Db &db, const std::string &owner, int lease_seconds, const Judge &judge = decide);

// A name for this verifier's leases: its machine, its process and a random
// part, so that no two verifiers ever share one.
std::string verifier_name();
