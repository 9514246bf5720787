#pragma once
// The HTTP API under /api/v1/ (docs/world-api.md), apart from the sockets:
// a request in, a response out, so that every path and refusal is tested
// against the database without a network in between.
#include <string>

#include "db.h"
#include "server_limits.h"

struct ApiRequest {
  std::string method;  // GET, POST, ...
  std::string target;  // the path with its query, as sent
  std::string authorization;
  std::string address;  // the client's, as the front end sees it
  std::string body;
};

struct ApiResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

ApiResponse handle_api(Db &db, const ApiRequest &request, const ServerLimits &limits = {});
// The answer for a body over the limit, which the server stops reading.
ApiResponse too_large();
