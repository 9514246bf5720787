#include "store.h"

#include <sys/random.h>

#include <cerrno>

#include "assets/resources.h"
#include "server_limits.h"
#include "sha256.h"
#include "storage/replay.h"

namespace {

// 32 bytes from the system's random source, as hex: the token.
std::string new_token() {
  std::uint8_t bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw DbError("no random bytes for a token");
    }
    got += static_cast<std::size_t>(n);
  }
  return to_hex(bytes, sizeof bytes);
}

// The header's version as text the database takes and a page shows: its
// printable ASCII, anything else a '?'. It is only information.
std::string printable(const char *version) {
  std::string text;
  for (const char *c = version; *c; ++c) text += *c >= 0x20 && *c < 0x7f ? *c : '?';
  return text;
}

Param hash_param(const std::string &token) {
  const Sha256 h = sha256(token);
  return Param::bytes(h.data(), h.size());
}

}  // namespace

std::optional<Registered> register_player(Db &db, const std::string &name, std::string &refusal) {
  if (const char *why = name_refusal(name)) {
    refusal = why;
    return std::nullopt;
  }
  const std::string token = new_token();
  const Rows rows = db.query(
      "INSERT INTO players (name, token_hash) VALUES ($1, $2) ON CONFLICT DO NOTHING RETURNING id",
      {Param::text(name), hash_param(token)});
  if (rows.size() == 0) {
    refusal = "that name is taken";
    return std::nullopt;
  }
  return Registered{rows.number(0, 0), name, token};
}

std::optional<long long> player_of_token(Db &db, const std::string &token) {
  // A token is 64 hex digits; anything else is no one's, unasked.
  if (token.size() != 64) return std::nullopt;
  const Rows rows = db.query("SELECT id FROM players WHERE token_hash = $1", {hash_param(token)});
  if (rows.size() == 0) return std::nullopt;
  return rows.number(0, 0);
}

Submitted submit_replay(Db &db, long long player, const std::uint8_t *bytes, std::size_t size) {
  if (size > MAX_SUBMISSION_BYTES) return {"the replay is larger than this server takes", 0, false};
  ReplayHeader header{};
  const std::uint8_t *tape = nullptr;
  std::size_t tape_size = 0;
  if (const char *why = read_replay(bytes, size, datafile_hash, header, tape, tape_size))
    return {why, 0, false};
  if (header.frames > MAX_SUBMISSION_FRAMES)
    return {"the game is longer than this server plays again", 0, false};
  const Sha256 id = sha256(bytes, size);
  const Param id_param = Param::bytes(id.data(), id.size());
  const Rows added = db.query(
      "INSERT INTO replays (sha256, bytes, player_id, rules, version, recorded_score,"
      " recorded_level, recorded_frames, cut) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"
      " ON CONFLICT (sha256) DO NOTHING RETURNING id",
      {id_param, Param::bytes(bytes, size), Param::number(player), Param::number(header.rules),
       Param::text(printable(header.version)), Param::number(header.score),
       Param::number(header.level), Param::number(header.frames),
       Param::text(header.cut ? "true" : "false")});
  if (added.size() == 1) return {nullptr, added.number(0, 0), true};
  const Rows known = db.query("SELECT id FROM replays WHERE sha256 = $1", {id_param});
  if (known.size() == 0) throw DbError("a replay both present and missing");
  return {nullptr, known.number(0, 0), false};
}

std::optional<SubmissionState> submission_state(Db &db, long long id) {
  const Rows rows = db.query(
      "SELECT r.state, encode(r.sha256, 'hex'), p.name, coalesce(r.score, 0),"
      " coalesce(r.level, 0), coalesce(r.frames, 0), coalesce(r.length_ms, 0),"
      " coalesce(r.reason, '') FROM replays r JOIN players p ON p.id = r.player_id"
      " WHERE r.id = $1",
      {Param::number(id)});
  if (rows.size() == 0) return std::nullopt;
  SubmissionState s;
  s.state = rows.text(0, 0);
  s.sha256 = rows.text(0, 1);
  s.player = rows.text(0, 2);
  s.score = static_cast<int>(rows.number(0, 3));
  s.level = static_cast<int>(rows.number(0, 4));
  s.frames = rows.number(0, 5);
  s.length_ms = rows.number(0, 6);
  s.reason = rows.text(0, 7);
  return s;
}

bool within_rate(Db &db, const std::string &key, int per_minute) {
  const Rows rows = db.query(
      "INSERT INTO submission_counts (key, minute, count) VALUES ($1, date_trunc('minute', now()), "
      "1)"
      " ON CONFLICT (key, minute) DO UPDATE SET count = submission_counts.count + 1"
      " RETURNING count",
      {Param::text(key)});
  // The minutes gone by are no one's business: cleared now and then.
  if (rows.number(0, 0) == 1)
    db.query(
        "DELETE FROM submission_counts WHERE key = $1 AND minute < date_trunc('minute', now())",
        {Param::text(key)});
  return rows.number(0, 0) <= per_minute;
}
