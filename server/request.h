#pragma once
// What the API reads from a request before anything else is done with it:
// the target's parts, the Authorization header, a name and the JSON body
// that holds one. Bytes from outside, judged here apart from the database.
#include <optional>
#include <string>

// A name's rules (name_refusal), which the game checks too.
#include "world/world_api.h"

// A positive decimal id of at most 18 digits, or nothing.
std::optional<long long> id_of(const std::string &text);

// The value of `key` in a query ("a=1&b=2"): "" when it is absent, "1" when
// it is there without a value.
std::string query_value(const std::string &query, const std::string &key);

// The table's page in a query: 1 when none is asked for, nothing when the
// one asked for is no number from 1 to MOST_PAGES.
constexpr long long MOST_PAGES = 1000000;
std::optional<long long> page_of(const std::string &query);

// The credentials of an "Authorization: Bearer TOKEN" header (the scheme in
// any case), or nothing when the header is of another kind or empty.
std::optional<std::string> bearer_token(const std::string &authorization);

// The name in a registration's body, {"name": "..."}, or nothing when the
// body is no JSON object with a name that is text.
std::optional<std::string> name_in_body(const std::string &body);
