#pragma once
// The game's side of the world table's API (docs/world-api.md): a name
// registered, a replay sent, where its proof stands, the table. Each call
// is one request through the platform's HTTP (platform.h), blocking, and
// says what came of it in a way the caller can act on: done, refused by the
// server, or not to be had now.
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "world/answers.h"

enum class Reply {
  done,         // answered, and the answer read
  refused,      // a 4xx: the server will not, and says why
  unavailable,  // no answer, a 5xx, or one that could not be read: later, perhaps
};

struct WorldCall {
  Reply reply = Reply::unavailable;
  int status = 0;   // the HTTP status, 0 when there was no answer
  std::string why;  // unless done: a line for the player
};

// Whether a refused submission is refused for good: the game itself is not
// taken (no replay, too large, over the server's limits...), and sending it
// again would be refused again. Not so a name the server does not know
// (401: a name registered anew sends it), an address that is no API (404),
// a request too slow (408) or too many of them (429).
bool refused_for_good(const WorldCall &call);

// The request's user agent: the game's version and the rules it plays,
// "gyrovel/1.0.0 (rules 2)", which tells the server what the sender can
// play back.
std::string world_user_agent();

// How a request travels: http_exchange, or a test's.
using HttpTransport = HttpAnswer (*)(const HttpRequest &);

// The longest answer read: a page of the table is a few kilobytes.
constexpr std::size_t MAX_WORLD_ANSWER_BYTES = 65536;
// How long a request may take, and one that carries a replay's bytes.
constexpr int WORLD_TIMEOUT_MS = 15000;
constexpr int WORLD_SUBMIT_TIMEOUT_MS = 60000;

class WorldClient {
public:
  // `server` as the setting holds it (storage/settings.h).
  explicit WorldClient(const std::string &server, HttpTransport transport = http_exchange);
  WorldCall register_name(const std::string &name, WorldPlayer &player);
  WorldCall submit(const std::string &token, const std::string &bytes, WorldSubmission &submission);
  WorldCall submission(std::int64_t id, WorldSubmission &submission);
  WorldCall table(WorldTable &table);
  // The table's page `page`, from 1.
  WorldCall table_page(int page, WorldTable &table);
  // A replay's bytes as it was sent, at most MAX_SUBMISSION_BYTES.
  WorldCall replay_bytes(std::int64_t id, std::string &bytes);
  // The server's address without a trailing '/'.
  const std::string &server() const { return server_; }

private:
  WorldCall exchange(HttpRequest request, std::string &body,
                     std::size_t limit = MAX_WORLD_ANSWER_BYTES, bool json = true);
  // exchange, its JSON answer read into `answer` by `read`.
  template <typename Answer>
  WorldCall read_call(HttpRequest request, Answer &answer,
                      bool (*read)(const std::string &, Answer &, std::string &));
  std::string server_;
  HttpTransport transport_;
};
