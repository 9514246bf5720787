#include "world/world_client.h"

#include <utility>

#include "base/rules_math.h"
#include "base/version.h"
#include "world/world_api.h"

bool refused_for_good(const WorldCall &call) {
  return call.reply == Reply::refused && call.status != 401 && call.status != 404 &&
         call.status != 408 && call.status != 429;
}

std::string world_user_agent() {
  return std::string(PROGRAM_NAME) + "/" + GAME_VERSION + " (rules " +
         std::to_string(RULES_VERSION) + ")";
}

WorldClient::WorldClient(const std::string &server, HttpTransport transport)
    : server_(server), transport_(transport) {
  while (!server_.empty() && server_.back() == '/') server_.pop_back();
}

namespace {

WorldCall unreadable(int status, const std::string &why) {
  return {Reply::unavailable, status, "the server's answer could not be read: " + why};
}

}  // namespace

WorldCall WorldClient::exchange(HttpRequest request, std::string &body, std::size_t limit,
                                bool json) {
  request.user_agent = world_user_agent();
  request.answer_limit = limit;
  request.headers.push_back(json ? "Accept: application/json"
                                 : "Accept: application/octet-stream, application/json");
  const HttpAnswer answer = transport_(request);
  if (answer.status == 0)
    return {Reply::unavailable, 0, "no answer from " + server_ + ": " + answer.error};
  const int status = answer.status;
  if (status >= 200 && status < 300) {
    body = answer.body;
    return {Reply::done, status, ""};
  }
  std::string reason = refusal_reason(answer.body);
  if (reason.empty()) reason = "status " + std::to_string(status);
  if (status >= 400 && status < 500) return {Reply::refused, status, reason};
  return {Reply::unavailable, status, server_ + " answered: " + reason};
}

template <typename Answer>
WorldCall WorldClient::read_call(HttpRequest request, Answer &answer,
                                 bool (*read)(const std::string &, Answer &, std::string &)) {
  std::string body;
  const WorldCall call = exchange(std::move(request), body);
  std::string why;
  if (call.reply == Reply::done && !read(body, answer, why)) return unreadable(call.status, why);
  return call;
}

WorldCall WorldClient::register_name(const std::string &name, WorldPlayer &player) {
  if (const char *why = name_refusal(name)) return {Reply::refused, 0, why};
  HttpRequest request;
  request.method = "POST";
  request.url = server_ + API_PLAYERS;
  request.headers.push_back("Content-Type: application/json");
  // The name's characters need no escaping in JSON.
  request.body = "{\"name\": \"" + name + "\"}";
  request.timeout_ms = WORLD_TIMEOUT_MS;
  WorldCall call = read_call(std::move(request), player, read_world_player);
  if (call.reply == Reply::refused && call.status == 409)
    call.why = "the name " + name + " is taken";
  return call;
}

WorldCall WorldClient::submit(const std::string &token, const std::string &bytes,
                              WorldSubmission &submission) {
  HttpRequest request;
  request.method = "POST";
  request.url = server_ + API_REPLAYS;
  request.headers.push_back("Authorization: Bearer " + token);
  request.headers.push_back("Content-Type: application/octet-stream");
  request.body = bytes;
  request.timeout_ms = WORLD_SUBMIT_TIMEOUT_MS;
  return read_call(std::move(request), submission, read_world_submission);
}

WorldCall WorldClient::submission(std::int64_t id, WorldSubmission &submission) {
  HttpRequest request;
  request.url = server_ + API_REPLAYS + "/" + std::to_string(id);
  request.timeout_ms = WORLD_TIMEOUT_MS;
  const WorldCall call = read_call(std::move(request), submission, read_world_submission);
  if (call.reply == Reply::done && submission.id != id)
    return unreadable(call.status, "it names another replay");
  return call;
}

WorldCall WorldClient::table(WorldTable &table) { return table_page(1, table); }

WorldCall WorldClient::table_page(int page, WorldTable &table) {
  HttpRequest request;
  request.url = server_ + API_TABLE;
  if (page != 1) request.url += "?page=" + std::to_string(page);
  request.timeout_ms = WORLD_TIMEOUT_MS;
  const WorldCall call = read_call(std::move(request), table, read_world_table);
  if (call.reply == Reply::done && table.page != page)
    return unreadable(call.status, "it is another page");
  return call;
}

WorldCall WorldClient::replay_bytes(std::int64_t id, std::string &bytes) {
  HttpRequest request;
  request.url = server_ + API_REPLAYS + "/" + std::to_string(id) + "/bytes";
  request.timeout_ms = WORLD_SUBMIT_TIMEOUT_MS;
  return exchange(std::move(request), bytes, MAX_SUBMISSION_BYTES, /*json=*/false);
}
