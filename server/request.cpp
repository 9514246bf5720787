#include "request.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "server_limits.h"

std::optional<long long> id_of(const std::string &text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const long long id = std::strtoll(text.c_str(), nullptr, 10);
  if (id <= 0) return std::nullopt;
  return id;
}

std::string query_value(const std::string &query, const std::string &key) {
  std::size_t at = 0;
  while (at <= query.size()) {
    std::size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(at, end - at);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) == key) return eq == std::string::npos ? "1" : pair.substr(eq + 1);
    at = end + 1;
  }
  return "";
}

std::optional<long long> page_of(const std::string &query) {
  const std::string text = query_value(query, "page");
  if (text.empty()) return 1;
  const auto page = id_of(text);
  if (!page || *page > MOST_PAGES) return std::nullopt;
  return page;
}

std::optional<std::string> bearer_token(const std::string &authorization) {
  // The scheme is a word in any case, then one space or more.
  const std::string scheme = "bearer";
  if (authorization.size() <= scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (ascii_lower(authorization[i]) != scheme[i]) return std::nullopt;
  std::size_t at = scheme.size();
  if (authorization[at] != ' ') return std::nullopt;
  while (at < authorization.size() && authorization[at] == ' ') ++at;
  if (at == authorization.size()) return std::nullopt;
  return authorization.substr(at);
}

std::optional<std::string> name_in_body(const std::string &body) {
  const nlohmann::json request = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!request.is_object()) return std::nullopt;
  const auto name = request.find("name");
  if (name == request.end() || !name->is_string()) return std::nullopt;
  return name->get<std::string>();
}
