#include "page.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/inks.h"
#include "request.h"

using nlohmann::json;

namespace {

const char *const HTML = "text/html; charset=utf-8";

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

// A name as a path segment of a link: a name is only letters, digits, '-'
// and '_', but a link never trusts that.
std::string path_segment(const std::string &text) {
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// A game's length as a person reads it: 3:31, or 1:02:07 past the hour.
std::string length_text(long long ms) {
  const long long s = std::max(0LL, ms) / 1000;
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

// "2027-01-03T07:23:13Z" as "2027-01-03 07:23", the whole of it kept for
// machines in the element's datetime.
std::string date_cell(const std::string &date) {
  const bool iso = date.size() == 20 && date[10] == 'T' && date[19] == 'Z';
  const std::string shown = iso ? date.substr(0, 10) + " " + date.substr(11, 5) : date;
  return "<td><time datetime=\"" + escaped(date) + "\">" + escaped(shown) + "</time></td>";
}

std::string css_colour(const char *name, const Ink &ink) {
  return std::string("--") + name + ":rgb(" + std::to_string(ink.r) + "," + std::to_string(ink.g) +
         "," + std::to_string(ink.b) + ");";
}

// The game's own night sky, its white text, its orange scores and its gem
// green for the proof.
std::string stylesheet() {
  return ":root{" + css_colour("sky-top", SKY_TOP_INK) + css_colour("sky-bottom", SKY_BOTTOM_INK) +
         css_colour("text", TEXT_INK) + css_colour("score", SCORE_INK) +
         css_colour("gem", GEM_INK) +
         "}"
         "html{min-height:100%;background:linear-gradient(var(--sky-top),var(--sky-bottom)) fixed;"
         "background-color:var(--sky-top)}"
         "body{color:var(--text);font:16px/1.5 'DejaVu Sans Mono',monospace;max-width:64em;"
         "margin:0 auto;padding:1.5em 1em 3em}"
         "header{display:flex;align-items:baseline;gap:1em;border-bottom:1px solid var(--score);"
         "padding-bottom:.5em}"
         ".game{color:var(--score);font-weight:bold;font-size:1.6em;letter-spacing:.3em;"
         "text-decoration:none}"
         "h1{font-size:1.3em;margin:1.2em 0 .3em;letter-spacing:.05em}"
         "p{margin:.4em 0 1em;opacity:.85}"
         "a{color:var(--text)}a:hover,a:focus{color:var(--gem)}"
         "table{border-collapse:collapse;width:100%;margin:.5em 0 1em}"
         "th,td{padding:.35em .7em;text-align:left;white-space:nowrap}"
         "th{color:var(--score);font-weight:normal;border-bottom:2px solid var(--score)}"
         "tbody tr:nth-child(even){background:rgba(255,255,255,.06)}"
         "tbody tr:hover{background:rgba(255,255,255,.12)}"
         ".n{text-align:right;font-variant-numeric:tabular-nums}"
         ".score{color:var(--score);font-weight:bold}"
         ".proof{color:var(--gem)}"
         "nav{display:flex;gap:1.5em;margin:.8em 0}nav span{color:var(--score)}"
         ".none{opacity:.7;font-style:italic}"
         ".foot{font-size:.85em;opacity:.7}code{color:var(--score)}";
}

std::string page(const std::string &title, const std::string &heading, const std::string &body) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         escaped(title) + "</title><style>" + stylesheet() +
         "</style></head><body>\n<header><a class=\"game\" href=\"/\">GYROVEL</a>"
         "<span>the world table</span></header>\n<main><h1>" +
         escaped(heading) + "</h1>\n" + body + "</main></body></html>\n";
}

ApiResponse plain(int status, const std::string &heading, const std::string &words) {
  return {status, HTML,
          page("Gyrovel: " + heading, heading,
               "<p>" + escaped(words) + "</p>\n<p><a href=\"/\">The world table</a></p>\n")};
}

const char *const PROVEN =
    "<td class=\"proof\" title=\"the server played this replay again with the game's own "
    "rules and reached this score\">&#10003; proven by replay</td>";

std::string replay_cell(long long id) {
  const std::string text = std::to_string(id);
  return "<td><a href=\"/api/v1/replays/" + text + "/bytes\" download=\"gyrovel-" + text +
         ".gvr\">replay</a></td>";
}

std::string number_cell(long long n, const char *extra = "") {
  return std::string("<td class=\"n") + extra + "\">" + std::to_string(n) + "</td>";
}

// A proven game's cells from its score on: the same on the table and on a
// player's page.
std::string game_cells(const json &game, long long id) {
  return number_cell(game.value("score", 0LL), " score") + number_cell(game.value("level", 0LL)) +
         date_cell(game.value("date", "")) + "<td class=\"n\">" +
         length_text(game.value("length_ms", 0LL)) + "</td>" + PROVEN + replay_cell(id);
}

const char *const GAME_HEADINGS =
    "<th class=\"n\">Score</th><th class=\"n\">Level</th><th>Date (UTC)</th>"
    "<th class=\"n\">Length</th><th>Proof</th><th>Replay</th>";

ApiResponse table_page(Db &db, const std::string &query) {
  const bool every_game = query_value(query, "all") == "1";
  const std::string page_text = query_value(query, "page");
  const std::string all = every_game ? "&all=1" : "";
  const auto ask = [&](const std::string &page_asked) {
    return handle_api(db, {"GET", "/api/v1/table?page=" + page_asked + all, "", "", ""});
  };
  const ApiResponse api = ask(page_text.empty() ? "1" : page_text);
  if (api.status != 200)
    return plain(api.status == 400 ? 400 : 404, "No such page", "Pages are numbered from 1.");
  const json answer = json::parse(api.body);
  const long long page_number = answer["page"].get<long long>();
  const json &rows = answer["rows"];
  // A full page may have another after it; only asking tells.
  const bool more = static_cast<long long>(rows.size()) >= answer["page_size"].get<long long>() &&
                    !json::parse(ask(std::to_string(page_number + 1)).body)["rows"].empty();
  if (rows.empty() && page_number > 1)
    return plain(404, "No such page", "The table has fewer pages than that.");

  std::string body =
      "<p>Every score here is proven: the server played the game's replay again with the "
      "game's own rules and reached the same score.</p>\n<nav>";
  body += every_game ? "<a href=\"/\">Each player's best</a><span>Every game</span>"
                     : "<span>Each player's best</span><a href=\"/?all=1\">Every game</a>";
  body += "</nav>\n";
  if (rows.empty()) {
    body += "<p class=\"none\">No proven games yet.</p>\n";
  } else {
    body += "<table><thead><tr><th class=\"n\">Rank</th><th>Name</th>" +
            std::string(GAME_HEADINGS) + "</tr></thead><tbody>\n";
    for (const json &row : rows) {
      const std::string name = row.value("name", "");
      body += "<tr>" + number_cell(row.value("rank", 0LL)) + "<td><a href=\"/players/" +
              path_segment(name) + "\">" + escaped(name) + "</a></td>" +
              game_cells(row, row.value("replay", 0LL)) + "</tr>\n";
    }
    body += "</tbody></table>\n";
  }
  if (page_number > 1 || more) {
    body += "<nav class=\"pages\">";
    if (page_number > 1)
      body += "<a rel=\"prev\" href=\"/?page=" + std::to_string(page_number - 1) + all +
              "\">&larr; Previous page</a>";
    body += "<span>Page " + std::to_string(page_number) + "</span>";
    if (more)
      body += "<a rel=\"next\" href=\"/?page=" + std::to_string(page_number + 1) + all +
              "\">Next page &rarr;</a>";
    body += "</nav>\n";
  }
  if (!rows.empty())
    body +=
        "<p class=\"foot\">A replay is the game's own file: <code>gyrovel --replay FILE</code> "
        "plays it again, in the game.</p>\n";
  return {200, HTML, page("Gyrovel: the world table", "The world table", body)};
}

ApiResponse player_page(Db &db, const std::string &name) {
  const ApiResponse api =
      handle_api(db, {"GET", "/api/v1/players/" + name + "/replays", "", "", ""});
  if (api.status != 200) return plain(404, "No such player", "No player has that name.");
  const json answer = json::parse(api.body);
  std::vector<json> proven, unproven;
  for (const json &game : answer["games"])
    (game.value("state", "") == "verified" ? proven : unproven).push_back(game);
  // Best first, ties to the earlier, as on the table; the API gives them oldest first.
  std::stable_sort(proven.begin(), proven.end(), [](const json &a, const json &b) {
    return a.value("score", 0LL) > b.value("score", 0LL);
  });

  std::string body;
  if (proven.empty()) {
    body += "<p class=\"none\">No proven games yet.</p>\n";
  } else {
    const std::size_t n = proven.size();
    body += "<p>" + std::to_string(n) + (n == 1 ? " proven game" : " proven games") +
            ", best first.</p>\n<table><thead><tr>" + GAME_HEADINGS + "</tr></thead><tbody>\n";
    for (const json &game : proven)
      body += "<tr>" + game_cells(game, game.value("id", 0LL)) + "</tr>\n";
    body += "</tbody></table>\n";
  }
  if (!unproven.empty()) {
    body +=
        "<h1>Not proven</h1>\n<table><thead><tr><th>Date (UTC)</th><th>State</th>"
        "<th>Replay</th></tr></thead><tbody>\n";
    for (const json &game : unproven) {
      const std::string state = game.value("state", "") == "queued"
                                    ? "waiting to be played again"
                                    : "refused: " + game.value("reason", "");
      body += "<tr>" + date_cell(game.value("date", "")) + "<td>" + escaped(state) + "</td>" +
              replay_cell(game.value("id", 0LL)) + "</tr>\n";
    }
    body += "</tbody></table>\n";
  }
  body += "<p><a href=\"/\">&larr; The world table</a></p>\n";
  const std::string shown = answer.value("name", "");
  return {200, HTML, page("Gyrovel: " + shown, shown, body)};
}

}  // namespace

bool handle_page(Db &db, const ApiRequest &request, ApiResponse &response) {
  const std::size_t question = request.target.find('?');
  const std::string path = request.target.substr(0, question);
  const std::string query =
      question == std::string::npos ? "" : request.target.substr(question + 1);
  const std::string players = "/players/";
  if (request.method != "GET") return false;
  if (path == "/") {
    response = table_page(db, query);
    return true;
  }
  if (path.compare(0, players.size(), players) == 0) {
    response = player_page(db, path.substr(players.size()));
    return true;
  }
  return false;
}
