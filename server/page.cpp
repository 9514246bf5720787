#include "page.h"

#include <cstdio>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

std::string escaped(const std::string &text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string minutes(long long ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", ms / 60000, ms / 1000 % 60);
  return text;
}

std::string page(const std::string &title, const std::string &body) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width\">"
         "<title>" +
         escaped(title) +
         "</title><style>body{font-family:sans-serif;margin:2em}"
         "table{border-collapse:collapse}td,th{padding:.3em .8em;text-align:left}"
         "tr:nth-child(even){background:#eee}.proof{color:#070}</style></head><body><h1>" +
         escaped(title) + "</h1>\n" + body + "</body></html>\n";
}

const char *PROVEN =
    "<span class=\"proof\" title=\"proven by replay: the server played it again "
    "and reached this score\">&#10003; proven by replay</span>";

std::string row_cells(const json &row, bool with_name) {
  const std::string id = std::to_string(row.value("replay", row.value("id", 0LL)));
  std::string cells;
  if (row.contains("rank"))
    cells += "<td>" + std::to_string(row["rank"].get<long long>()) + "</td>";
  if (with_name) {
    const std::string name = row.value("name", row.value("player", ""));
    cells += "<td><a href=\"/players/" + escaped(name) + "\">" + escaped(name) + "</a></td>";
  }
  cells += "<td>" + std::to_string(row.value("score", 0)) + "</td><td>" +
           std::to_string(row.value("level", 0)) + "</td>";
  if (row.contains("date")) cells += "<td>" + escaped(row["date"].get<std::string>()) + "</td>";
  cells += "<td>" + minutes(row.value("length_ms", 0LL)) + "</td><td>" + PROVEN +
           "</td><td><a href=\"/api/v1/replays/" + id + "/bytes\">replay</a></td>";
  return cells;
}

ApiResponse table_page(Db &db) {
  const ApiResponse api = handle_api(db, {"GET", "/api/v1/table", "", "", ""});
  const json rows = json::parse(api.body)["rows"];
  std::string body;
  if (rows.empty()) {
    body = "<p>No proven games yet.</p>\n";
  } else {
    body =
        "<table><tr><th>Rank</th><th>Name</th><th>Score</th><th>Level</th><th>Date</th>"
        "<th>Length</th><th>Proof</th><th>Replay</th></tr>\n";
    for (const json &row : rows) body += "<tr>" + row_cells(row, true) + "</tr>\n";
    body += "</table>\n";
  }
  return {200, "text/html; charset=utf-8", page("Gyrovel: the world table", body)};
}

ApiResponse player_page(Db &db, const std::string &name) {
  const ApiResponse api =
      handle_api(db, {"GET", "/api/v1/players/" + name + "/replays", "", "", ""});
  if (api.status != 200)
    return {404, "text/html; charset=utf-8",
            page("No such player", "<p>No player has that name.</p>")};
  const json answer = json::parse(api.body);
  std::string body = "<p><a href=\"/\">The world table</a></p>\n";
  std::string proven;
  for (const json &game : answer["games"]) {
    if (game["state"] == "verified") proven += "<tr>" + row_cells(game, false) + "</tr>\n";
  }
  if (proven.empty()) {
    body += "<p>No proven games yet.</p>\n";
  } else {
    body +=
        "<table><tr><th>Score</th><th>Level</th><th>Length</th><th>Proof</th>"
        "<th>Replay</th></tr>\n" +
        proven + "</table>\n";
  }
  return {200, "text/html; charset=utf-8",
          page("Gyrovel: " + answer["name"].get<std::string>(), body)};
}

}  // namespace

bool handle_page(Db &db, const ApiRequest &request, ApiResponse &response) {
  const std::string path = request.target.substr(0, request.target.find('?'));
  const std::string players = "/players/";
  if (request.method != "GET") return false;
  if (path == "/") {
    response = table_page(db);
    return true;
  }
  if (path.compare(0, players.size(), players) == 0) {
    response = player_page(db, path.substr(players.size()));
    return true;
  }
  return false;
}
