#pragma once
// A reader of JSON, for the world table's answers: bytes from outside, read
// whole, strictly (RFC 8259), never deeper than MAX_JSON_DEPTH, every string
// valid UTF-8. What the game takes from an answer is then checked field by
// field (world/answers.h).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Deeper nesting than any answer has: refused before it costs the stack.
constexpr int MAX_JSON_DEPTH = 16;
// More members than any answer's object has: each name is looked for among
// those before it, so their number is bounded.
constexpr std::size_t MAX_JSON_MEMBERS = 64;

struct Json {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  // A number with neither fraction nor exponent, within 64 bits, is whole;
  // any other is kept only as a number that is not whole.
  bool whole = false;
  std::int64_t integer = 0;
  std::string text;  // a string's, in UTF-8
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;  // in their order; no name twice

  // The member called `name` of an object, or nullptr.
  const Json *member(const char *name) const;
};

// The one value `bytes` hold (blanks around it allowed), or false with the
// reason.
bool parse_json(const std::string &bytes, Json &value, std::string &why);
