#include "api.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "request.h"
#include "server_limits.h"
#include "store.h"

using nlohmann::json;

namespace {

ApiResponse answer(int status, const json &body) {
  return {status, "application/json", body.dump()};
}

// Every refusal: its status and a reason a person understands.
ApiResponse refuse(int status, const std::string &reason) {
  return answer(status, json{{"error", reason}});
}

ApiResponse register_name(Db &db, const std::string &body) {
  const std::optional<std::string> name = name_in_body(body);
  if (!name) return refuse(400, "send {\"name\": \"...\"}");
  std::string refusal;
  const auto player = register_player(db, *name, refusal);
  if (!player) return refuse(refusal == "that name is taken" ? 409 : 400, refusal);
  return answer(201, json{{"id", player->id}, {"name", player->name}, {"token", player->token}});
}

json state_json(long long id, const SubmissionState &s) {
  json j{{"id", id},           {"state", s.state},
         {"sha256", s.sha256}, {"player", s.player},
         {"date", s.date},     {"url", "/api/v1/replays/" + std::to_string(id)}};
  if (s.state == "verified") {
    j["score"] = s.score;
    j["level"] = s.level;
    j["frames"] = s.frames;
    j["length_ms"] = s.length_ms;
  }
  if (s.state == "rejected") j["reason"] = s.reason;
  return j;
}

ApiResponse submit(Db &db, const ApiRequest &request, const ServerLimits &limits) {
  const std::optional<std::string> token = bearer_token(request.authorization);
  if (!token) return refuse(401, "send the player's token as \"Authorization: Bearer TOKEN\"");
  const auto player = player_of_token(db, *token);
  if (!player) return refuse(401, "that token is no player's");
  if (request.body.size() > MAX_SUBMISSION_BYTES) return too_large();
  if (!within_rate(db, "player:" + std::to_string(*player), limits.player_submissions_per_minute))
    return refuse(429, "too many submissions from this player this minute; try again in a minute");
  if (!request.address.empty() &&
      !within_rate(db, "address:" + request.address, limits.address_submissions_per_minute))
    return refuse(429, "too many submissions from this address this minute; try again in a minute");
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(request.body.data());
  const Submitted s = submit_replay(db, *player, bytes, request.body.size());
  if (s.refused) return refuse(422, std::string("not a replay this server takes: ") + s.refused);
  const auto state = submission_state(db, s.id);
  return answer(202, state_json(s.id, *state));
}

ApiResponse table(Db &db, const std::string &query) {
  const bool every_game = query_value(query, "all") == "1";
  const std::optional<long long> asked = page_of(query);
  if (!asked) return refuse(400, "page is a number from 1");
  const long long page = *asked;
  // Best first, ties to the earlier submission; a player's best alone unless
  // every game is asked for: the players' best games up to this page's
  // last, read in order from the ones the database keeps.
  const std::string verified =
      every_game ? "SELECT * FROM replays WHERE state = 'verified'"
                 : "SELECT r.* FROM (SELECT replay_id FROM player_best"
                   " ORDER BY score DESC, received_at, replay_id LIMIT $1::bigint + $2::bigint) b"
                   " JOIN replays r ON r.id = b.replay_id";
  const Rows rows = db.query(
      std::string("SELECT p.name, r.score, r.level, ") + RECEIVED_DATE_SQL +
          ", r.length_ms, r.id, r.frames FROM (" + verified +
          ") r JOIN players p ON p.id = r.player_id ORDER BY r.score DESC, r.received_at, r.id"
          " LIMIT $1 OFFSET $2",
      {Param::number(TABLE_PAGE_SIZE), Param::number((page - 1) * TABLE_PAGE_SIZE)});
  json list = json::array();
  for (int i = 0; i < rows.size(); ++i) {
    list.push_back({{"rank", (page - 1) * TABLE_PAGE_SIZE + i + 1},
                    {"name", rows.text(i, 0)},
                    {"score", rows.number(i, 1)},
                    {"level", rows.number(i, 2)},
                    {"date", rows.text(i, 3)},
                    {"length_ms", rows.number(i, 4)},
                    {"replay", rows.number(i, 5)},
                    {"frames", rows.number(i, 6)}});
  }
  return answer(200, json{{"page", page}, {"page_size", TABLE_PAGE_SIZE}, {"rows", list}});
}

ApiResponse player_games(Db &db, const std::string &name) {
  if (name_refusal(name)) return refuse(404, "no player has that name");
  const Rows player =
      db.query("SELECT id, name FROM players WHERE lower(name) = lower($1)", {Param::text(name)});
  if (player.size() == 0) return refuse(404, "no player has that name");
  const Rows rows = db.query("SELECT id FROM replays WHERE player_id = $1 ORDER BY received_at, id",
                             {Param::number(player.number(0, 0))});
  json games = json::array();
  for (int i = 0; i < rows.size(); ++i) {
    const long long id = rows.number(i, 0);
    if (const auto state = submission_state(db, id)) games.push_back(state_json(id, *state));
  }
  return answer(200, json{{"name", player.text(0, 1)}, {"games", games}});
}

ApiResponse replay_bytes(Db &db, long long id) {
  const Rows rows = db.query_binary("SELECT bytes FROM replays WHERE id = $1", {Param::number(id)});
  if (rows.size() == 0) return refuse(404, "no replay has that id");
  return {200, "application/octet-stream", rows.text(0, 0)};
}

}  // namespace

ApiResponse too_large() {
  return refuse(413, "the body is larger than this server takes (" +
                         std::to_string(MAX_SUBMISSION_BYTES) + " bytes)");
}

ApiResponse handle_api(Db &db, const ApiRequest &request, const ServerLimits &limits) {
  const std::size_t question = request.target.find('?');
  const std::string path = request.target.substr(0, question);
  const std::string query =
      question == std::string::npos ? "" : request.target.substr(question + 1);
  const std::string prefix = "/api/v1/";
  if (path.compare(0, prefix.size(), prefix) != 0) return refuse(404, "no such path");
  const std::string rest = path.substr(prefix.size());
  const bool get = request.method == "GET", post = request.method == "POST";

  if (rest == "players") {
    if (!post) return refuse(405, "register with POST");
    return register_name(db, request.body);
  }
  const std::string players = "players/", games_suffix = "/replays";
  if (rest.compare(0, players.size(), players) == 0 && rest.size() > games_suffix.size() &&
      rest.compare(rest.size() - games_suffix.size(), games_suffix.size(), games_suffix) == 0) {
    if (!get) return refuse(405, "ask with GET");
    return player_games(
        db, rest.substr(players.size(), rest.size() - players.size() - games_suffix.size()));
  }
  if (rest == "replays") {
    if (!post) return refuse(405, "submit with POST");
    return submit(db, request, limits);
  }
  if (rest == "table") {
    if (!get) return refuse(405, "ask with GET");
    return table(db, query);
  }
  const std::string replays = "replays/";
  if (rest.compare(0, replays.size(), replays) == 0) {
    if (!get) return refuse(405, "ask with GET");
    std::string id_text = rest.substr(replays.size());
    const std::string bytes_suffix = "/bytes";
    const bool bytes = id_text.size() > bytes_suffix.size() &&
                       id_text.compare(id_text.size() - bytes_suffix.size(), bytes_suffix.size(),
                                       bytes_suffix) == 0;
    if (bytes) id_text.resize(id_text.size() - bytes_suffix.size());
    const auto id = id_of(id_text);
    if (!id) return refuse(404, "a replay's id is a number");
    if (bytes) return replay_bytes(db, *id);
    const auto state = submission_state(db, *id);
    if (!state) return refuse(404, "no replay has that id");
    return answer(200, state_json(*id, *state));
  }
  return refuse(404, "no such path");
}
