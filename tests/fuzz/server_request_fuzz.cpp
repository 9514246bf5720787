// What the world table's server reads of a request from outside, on any
// bytes: the first line as the request's target, the second as its
// Authorization header, the rest as a body. Nothing may crash or hang; an
// id, a page and a token read are what their text says; a name the server
// takes is one every page and answer can show as it is; and a name read
// from a body can always be sent back in an answer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "request.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

void check_id(const std::string &text) {
  const auto id = id_of(text);
  if (!id) return;
  require(*id >= 1);
  const std::string written = std::to_string(*id);
  // Leading zeros aside, the same digits.
  require(text.size() >= written.size());
  require(text.compare(text.size() - written.size(), written.size(), written) == 0);
  require(text.find_first_not_of('0') == text.size() - written.size());
}

void check_name(const std::string &name) {
  if (name_refusal(name)) return;
  // Nothing to escape in HTML, JSON, a URL or SQL: shown and linked as it is.
  for (const char c : name) require(c > ' ' && c < 0x7f && !std::strchr("<>&\"'%/?#\\;", c));
}

void check_target(const std::string &target) {
  const std::size_t question = target.find('?');
  const std::string path = target.substr(0, question);
  const std::string query = question == std::string::npos ? "" : target.substr(question + 1);
  if (const auto page = page_of(query)) require(*page >= 1 && *page <= MOST_PAGES);
  for (const char *key : {"page", "all", ""}) {
    const std::string value = query_value(query, key);
    require(value == "1" || query.find(value) != std::string::npos);
  }
  const std::string replays = "/api/v1/replays/", players = "/api/v1/players/";
  if (path.compare(0, replays.size(), replays) == 0) check_id(path.substr(replays.size()));
  if (path.compare(0, players.size(), players) == 0) check_name(path.substr(players.size()));
  check_id(path);
}

void check_authorization(const std::string &authorization) {
  const auto token = bearer_token(authorization);
  if (!token) return;
  require(!token->empty() && token->front() != ' ');
  require(authorization.size() > token->size());
  require(authorization.compare(authorization.size() - token->size(), token->size(), *token) == 0);
}

void check_body(const std::string &body) {
  const auto name = name_in_body(body);
  if (!name) return;
  check_name(*name);
  // The parser takes only UTF-8, so the name can go back into JSON.
  const std::string answer = nlohmann::json{{"name", *name}}.dump();
  require(name_in_body(answer) == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const std::size_t first = bytes.find('\n');
  const std::size_t second = first == std::string::npos ? first : bytes.find('\n', first + 1);
  check_target(bytes.substr(0, first));
  if (first == std::string::npos) return 0;
  check_authorization(bytes.substr(first + 1, second - first - 1));
  if (second == std::string::npos) return 0;
  const std::string body = bytes.substr(second + 1);
  check_body(body);
  check_name(body);
  check_id(body);
  return 0;
}
