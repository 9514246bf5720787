#pragma once
// Players and their submissions, as the front end keeps them.
#include <cstdint>
#include <optional>
#include <string>

#include "db.h"
#include "world/world_api.h"

struct Registered {
  long long id;
  std::string name;
  std::string token;  // given to the player once; only its hash is kept
};
// A new player, or nothing with the reason in `refusal` (a bad name, or one
// taken, whatever its case).
std::optional<Registered> register_player(Db &db, const std::string &name, std::string &refusal);
// The player whose token this is.
std::optional<long long> player_of_token(Db &db, const std::string &token);

struct Submitted {
  const char *refused;  // why it was not taken; nullptr when it was
  long long id;         // the replay's, new or of the same bytes sent before
  bool created;         // false: these bytes were sent before
};
// Judges the bytes by their size and header before anything else is done
// with them, then queues them for a verifier.
Submitted submit_replay(Db &db, long long player, const std::uint8_t *bytes, std::size_t size);

struct SubmissionState {
  std::string state;  // queued, verified or rejected
  std::string sha256;
  std::string player;
  int score = 0, level = 0;
  long long frames = 0, length_ms = 0;
  std::string reason;
};
std::optional<SubmissionState> submission_state(Db &db, long long id);

// Counts one submission against `key` ("player:ID", "address:A.B.C.D") in
// this minute: false when that makes more than `per_minute`.
bool within_rate(Db &db, const std::string &key, int per_minute);
