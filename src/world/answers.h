#pragma once
// The world table's answers as the game takes them: each read from JSON
// (world/json.h) and checked field by field, so that what reaches the
// screen or a file is what the API says it is (docs/world-api.md): a name
// by the rules of a name, numbers in their ranges, a date in its one form,
// a reason in printable text of a bounded length.
#include <cstdint>
#include <string>
#include <vector>

// A name registered: its token, given once.
struct WorldPlayer {
  std::int64_t id = 0;
  std::string name;
  std::string token;  // TOKEN_HEX_DIGITS lower-case hex digits
};

enum class ReplayState { queued, verified, rejected };

// A game sent, and where its proof stands.
struct WorldSubmission {
  std::int64_t id = 0;
  ReplayState state = ReplayState::queued;
  std::string player;
  // Once verified: what the server's own run of it reached.
  int score = 0;
  int level = 0;
  std::int64_t frames = 0;
  std::int64_t length_ms = 0;
  std::string reason;  // once rejected
};

// A row of the world table.
struct WorldRow {
  int rank = 0;
  std::string name;
  int score = 0;
  int level = 0;
  std::string date;  // "YYYY-MM-DDTHH:MM:SSZ", when the server received it
  std::int64_t length_ms = 0;
  std::int64_t frames = 0;
  std::int64_t replay = 0;  // the submission's id, for its bytes
};

// A checked date's seconds since 1970 (UTC), as std::time counts them.
std::int64_t utc_seconds(const std::string &date);

struct WorldTable {
  int page = 0;
  std::vector<WorldRow> rows;  // best first, at most TABLE_PAGE_SIZE
};

// Longer reasons are cut: a line for the player, not a page.
constexpr std::size_t MAX_REASON_BYTES = 200;

// Each false, with why, for bytes that are not such an answer.
bool read_world_player(const std::string &body, WorldPlayer &player, std::string &why);
bool read_world_submission(const std::string &body, WorldSubmission &submission, std::string &why);
bool read_world_table(const std::string &body, WorldTable &table, std::string &why);
// The reason a refusal's body gives ({"error": "..."}), printable and cut to
// MAX_REASON_BYTES; "" when the body gives none.
std::string refusal_reason(const std::string &body);
