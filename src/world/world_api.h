#pragma once
// What the world table's server and the game agree on, beside the API's
// documentation (docs/world-api.md): the rules of a name, the limits of a
// submission and of what the server answers, and the paths of the API.
#include <cstddef>
#include <cstdint>
#include <string>

// A name: this many letters, digits, '-' or '_'.
constexpr std::size_t MIN_NAME_LENGTH = 3;
constexpr std::size_t MAX_NAME_LENGTH = 16;
// Why `name` cannot be a player's, or nullptr when it can.
const char *name_refusal(const std::string &name);

// The largest replay the server takes: far more than an hour of play.
constexpr std::size_t MAX_SUBMISSION_BYTES = std::size_t{4} << 20;
// A player's secret: 32 random bytes, in lower-case hex.
constexpr std::size_t TOKEN_HEX_DIGITS = 64;
// The most rows a page of the table has.
constexpr int TABLE_PAGE_SIZE = 50;

// The API's paths, after the server's address.
constexpr const char *API_PLAYERS = "/api/v1/players";
constexpr const char *API_REPLAYS = "/api/v1/replays";
constexpr const char *API_TABLE = "/api/v1/table";
