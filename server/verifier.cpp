#include "verifier.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "app/replays.h"
#include "server_limits.h"
#include "sha256.h"

std::optional<Job> claim_job(Db &db, const std::string &owner, int lease_seconds) {
  // Given up on: claimed often enough that its verifiers must be dying on it.
  db.query(
      "UPDATE replays SET state = 'rejected', reason = 'it could not be played again here',"
      " decided_at = now(), lease_owner = NULL, lease_until = NULL"
      " WHERE state = 'queued' AND attempts >= $1 AND lease_until < now()",
      {Param::number(MAX_ATTEMPTS)});
  // Every column in binary, for the bytes: the id comes as text to be read
  // as text.
  const Rows rows = db.query_binary(
      "UPDATE replays SET lease_owner = $1, lease_until = now() + make_interval(secs => $2),"
      " attempts = attempts + 1"
      " WHERE id = (SELECT id FROM replays WHERE state = 'queued'"
      "   AND (lease_until IS NULL OR lease_until < now())"
      "   ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED)"
      " RETURNING id::text, bytes",
      {Param::text(owner), Param::number(lease_seconds)});
  if (rows.size() == 0) return std::nullopt;
  const std::string id = rows.text(0, 0);
  const std::string bytes = rows.text(0, 1);
  return Job{std::stoll(id), std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

Decision decide(const std::vector<std::uint8_t> &bytes) {
  const Verdict v = verify_replay(bytes.data(), bytes.size());
  Decision d{};
  if (v.matches()) {
    d.verified = true;
    d.score = v.played.score;
    d.level = v.played.level;
    d.frames = v.played.frames;
    d.length_ms = static_cast<long long>(v.length_ms);
    return d;
  }
  const char *why = v.why_not();
  if (why && *why) {
    d.reason = why;
  } else {
    // Played to its end, elsewhere than its header says: the header lies.
    char text[160];
    std::snprintf(text, sizeof text,
                  "played again, it ends with score %d, level %d after %ld frames, not as recorded",
                  v.played.score, v.played.level, v.played.frames);
    d.reason = text;
  }
  return d;
}

bool record_decision(Db &db, long long id, const std::string &owner, const Decision &d) {
  const Param none = Param::null();
  const Rows rows = db.query(
      "UPDATE replays SET state = $3, score = $4, level = $5, frames = $6, length_ms = $7,"
      " reason = $8, decided_at = now(), lease_owner = NULL, lease_until = NULL"
      " WHERE id = $1 AND state = 'queued' AND lease_owner = $2",
      {Param::number(id), Param::text(owner), Param::text(d.verified ? "verified" : "rejected"),
       d.verified ? Param::number(d.score) : none, d.verified ? Param::number(d.level) : none,
       d.verified ? Param::number(d.frames) : none, d.verified ? Param::number(d.length_ms) : none,
       d.verified ? none : Param::text(d.reason)});
  return rows.changed() == 1;
}

bool renew_lease(Db &db, long long id, const std::string &owner, int lease_seconds) {
  return db.query(
               "UPDATE replays SET lease_until = now() + make_interval(secs => $3)"
               " WHERE id = $1 AND state = 'queued' AND lease_owner = $2",
               {Param::number(id), Param::text(owner), Param::number(lease_seconds)})
             .changed() == 1;
}

namespace {

// Renews a lease on a thread of its own while the job is played on the
// verifier's: the connection is the keeper's alone until it is stopped,
// since the play uses none.
class LeaseKeeper {
public:
  LeaseKeeper(Db &db, long long id, const std::string &owner, int lease_seconds)
      : thread_([this, &db, id, &owner, lease_seconds] {
          const std::chrono::milliseconds every(lease_seconds * 1000 / 3);
          std::unique_lock<std::mutex> lock(mutex_);
          while (!stopped_.wait_for(lock, every, [this] { return stop_; })) {
            try {
              if (!renew_lease(db, id, owner, lease_seconds)) return;
            } catch (const std::exception &) {
              // The database went away: the verdict's write finds it so.
              return;
            }
          }
        }) {}
  ~LeaseKeeper() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_one();
    thread_.join();
  }
  LeaseKeeper(const LeaseKeeper &) = delete;
  LeaseKeeper &operator=(const LeaseKeeper &) = delete;

private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace

int verify_queued(Db &db, const std::string &owner, int lease_seconds, const Judge &judge) {
  int done = 0;
  while (const std::optional<Job> job = claim_job(db, owner, lease_seconds)) {
    std::optional<Decision> decision;
    {
      const LeaseKeeper keeper(db, job->id, owner, lease_seconds);
      decision = judge(job->bytes);
    }
    if (record_decision(db, job->id, owner, *decision)) ++done;
  }
  return done;
}

std::string verifier_name() {
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  std::uint8_t salt[8] = {};
  if (getrandom(salt, sizeof salt, 0) != sizeof salt) std::memset(salt, 0, sizeof salt);
  return std::string(host) + ":" + std::to_string(getpid()) + ":" + to_hex(salt, sizeof salt);
}
