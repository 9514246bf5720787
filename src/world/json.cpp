#include "world/json.h"

#include <cstring>

#include "storage/text_encoding.h"

const Json *Json::member(const char *name) const {
  if (kind != Kind::object) return nullptr;
  for (const auto &m : members)
    if (m.first == name) return &m.second;
  return nullptr;
}

namespace {

class Reader {
public:
  explicit Reader(const std::string &bytes) : s_(bytes) {}

  bool document(Json &value) {
    blanks();
    if (!read_value(value, 0)) return false;
    blanks();
    return at_end() || fail("bytes after the value");
  }
  const std::string &why() const { return why_; }

private:
  const std::string &s_;
  std::size_t at_ = 0;
  std::string why_;

  bool at_end() const { return at_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[at_]; }
  bool fail(const char *what) {
    if (why_.empty()) why_ = std::string(what) + " at byte " + std::to_string(at_);
    return false;
  }
  void blanks() {
    while (!at_end() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
      ++at_;
  }
  bool word(const char *w) {
    const std::size_t n = std::strlen(w);
    if (s_.compare(at_, n, w) != 0) return fail("an unknown word");
    at_ += n;
    return true;
  }

  bool read_value(Json &value, int depth) {
    if (depth >= MAX_JSON_DEPTH) return fail("nesting too deep");
    switch (peek()) {
      case '{': return read_object(value, depth);
      case '[': return read_array(value, depth);
      case '"': value.kind = Json::Kind::string; return read_string(value.text);
      case 't':
        value.kind = Json::Kind::boolean;
        value.boolean = true;
        return word("true");
      case 'f': value.kind = Json::Kind::boolean; return word("false");
      case 'n': value.kind = Json::Kind::null; return word("null");
      default: return read_number(value);
    }
  }

  bool read_object(Json &value, int depth) {
    value.kind = Json::Kind::object;
    ++at_;
    blanks();
    if (peek() == '}') return ++at_, true;
    for (;;) {
      blanks();
      if (peek() != '"') return fail("a member without a quoted name");
      if (value.members.size() == MAX_JSON_MEMBERS) return fail("an object with too many members");
      std::string name;
      if (!read_string(name)) return false;
      if (name.find('\0') != std::string::npos) return fail("a member's name holding a NUL");
      if (value.member(name.c_str())) return fail("a member named twice");
      blanks();
      if (peek() != ':') return fail("a member without ':'");
      ++at_;
      blanks();
      value.members.emplace_back(std::move(name), Json{});
      if (!read_value(value.members.back().second, depth + 1)) return false;
      blanks();
      if (peek() == '}') return ++at_, true;
      if (peek() != ',') return fail("an object not closed");
      ++at_;
    }
  }

  bool read_array(Json &value, int depth) {
    value.kind = Json::Kind::array;
    ++at_;
    blanks();
    if (peek() == ']') return ++at_, true;
    for (;;) {
      blanks();
      value.items.emplace_back();
      if (!read_value(value.items.back(), depth + 1)) return false;
      blanks();
      if (peek() == ']') return ++at_, true;
      if (peek() != ',') return fail("an array not closed");
      ++at_;
    }
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  bool read_number(Json &value) {
    value.kind = Json::Kind::number;
    const std::size_t start = at_;
    const bool negative = peek() == '-';
    if (negative) ++at_;
    if (!digit(peek())) return fail("no value");
    bool fits = true;
    std::uint64_t magnitude = 0;
    if (peek() == '0') {
      ++at_;
    } else {
      while (digit(peek())) {
        const unsigned d = static_cast<unsigned>(s_[at_++] - '0');
        if (magnitude > (UINT64_MAX - d) / 10) fits = false;
        if (fits) magnitude = magnitude * 10 + d;
      }
    }
    bool whole = true;
    if (peek() == '.') {
      whole = false;
      ++at_;
      if (!digit(peek())) return fail("a number without digits after '.'");
      while (digit(peek())) ++at_;
    }
    if (peek() == 'e' || peek() == 'E') {
      whole = false;
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!digit(peek())) return fail("a number without an exponent's digits");
      while (digit(peek())) ++at_;
    }
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    value.whole = whole && fits && magnitude <= limit;
    if (value.whole)
      value.integer = negative ? static_cast<std::int64_t>(0 - magnitude)
                               : static_cast<std::int64_t>(magnitude);
    return at_ > start;
  }

  bool hex4(std::uint32_t &c) {
    if (s_.size() - at_ < 4) return fail("a \\u escape cut short");
    c = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = s_[at_++];
      c <<= 4;
      if (digit(h))
        c |= static_cast<std::uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f')
        c |= static_cast<std::uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        c |= static_cast<std::uint32_t>(h - 'A' + 10);
      else
        return fail("a \\u escape with a non-hex digit");
    }
    return true;
  }

  bool escape(std::string &out) {
    const char e = peek();
    ++at_;
    switch (e) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return fail("an unknown escape");
    }
    std::uint32_t c = 0;
    if (!hex4(c)) return false;
    if (c >= 0xDC00 && c <= 0xDFFF) return fail("a low surrogate alone");
    if (c >= 0xD800 && c <= 0xDBFF) {
      std::uint32_t low = 0;
      if (s_.compare(at_, 2, "\\u") != 0) return fail("a high surrogate alone");
      at_ += 2;
      if (!hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("a high surrogate alone");
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, static_cast<char32_t>(c));
    return true;
  }

  // One character of UTF-8 beyond ASCII, shortest form, no surrogate.
  bool utf8(std::string &out) {
    const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(s_[i]); };
    const unsigned char lead = byte(at_);
    int extra = 0;
    std::uint32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      c = lead & 0x07;
    } else {
      return fail("a byte that is not UTF-8");
    }
    if (s_.size() - at_ <= static_cast<std::size_t>(extra)) return fail("UTF-8 cut short");
    for (int i = 1; i <= extra; ++i) {
      const unsigned char b = byte(at_ + static_cast<std::size_t>(i));
      if ((b & 0xC0) != 0x80) return fail("a byte that is not UTF-8");
      c = (c << 6) | (b & 0x3F);
    }
    const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      return fail("a byte that is not UTF-8");
    out.append(s_, at_, static_cast<std::size_t>(extra) + 1);
    at_ += static_cast<std::size_t>(extra) + 1;
    return true;
  }

  bool read_string(std::string &out) {
    ++at_;  // the opening quote
    for (;;) {
      if (at_end()) return fail("a string not closed");
      const unsigned char c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') return ++at_, true;
      if (c < 0x20) return fail("a control character in a string");
      if (c == '\\') {
        ++at_;
        if (!escape(out)) return false;
      } else if (c >= 0x80) {
        if (!utf8(out)) return false;
      } else {
        out += static_cast<char>(c);
        ++at_;
      }
    }
  }
};

}  // namespace

bool parse_json(const std::string &bytes, Json &value, std::string &why) {
  value = Json{};
  Reader reader(bytes);
  if (reader.document(value)) return true;
  why = reader.why();
  value = Json{};
  return false;
}
