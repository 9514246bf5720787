#pragma once
// What the world table's server will spend its time and space on; the API's
// documentation (docs/world-api.md) states the same numbers.
#include <cstddef>
#include <cstdint>

// The limits the game knows too: a name's, a submission's size.
#include "world/world_api.h"

// The longest game it plays again: two hours at 60 frames a second.
constexpr std::uint32_t MAX_SUBMISSION_FRAMES = 2 * 60 * 60 * 60;
// How long a verifier holds a job before another may take it over.
constexpr int LEASE_SECONDS = 120;
// A job whose verifier died this many times is given up, rejected.
constexpr int MAX_ATTEMPTS = 3;
// Submissions a minute that one player, and one address, may send.
constexpr int SUBMISSIONS_PER_PLAYER_MINUTE = 10;
constexpr int SUBMISSIONS_PER_ADDRESS_MINUTE = 30;

// The limits an operator may set on the command line (gyrovel-server
// --help), each the constant above unless told otherwise: a load test, or
// a service behind a proxy that limits on its own, raises them.
struct ServerLimits {
  int player_submissions_per_minute = SUBMISSIONS_PER_PLAYER_MINUTE;
  int address_submissions_per_minute = SUBMISSIONS_PER_ADDRESS_MINUTE;
  int lease_seconds = LEASE_SECONDS;
};
