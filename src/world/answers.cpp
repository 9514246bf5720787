#include "world/answers.h"

#include <cstdio>

#include "play/levels.h"
#include "world/json.h"
#include "world/world_api.h"

namespace {

// Far beyond any game's score or length, within what the game's numbers hold.
constexpr std::int64_t MOST_SCORE = 1'000'000'000;
constexpr std::int64_t MOST_FRAMES = 1'000'000'000;
constexpr std::int64_t MOST_MS = 1'000'000'000'000;
constexpr std::int64_t MOST_ID = std::int64_t{1} << 53;
// A game that clears every level ends on the table's end, one past the last.
constexpr int MOST_LEVEL = LEVEL_COUNT + 1;

// Reads the members of one object, keeping the first fault.
class Fields {
public:
  Fields(const Json &object, std::string &why) : object_(object), why_(why) {
    if (object.kind != Json::Kind::object) fault("an answer that is not an object");
  }
  bool good() const { return why_.empty(); }

  void integer(const char *name, std::int64_t lo, std::int64_t hi, std::int64_t &to) {
    const Json *v = find(name);
    if (!v) return;
    if (v->kind != Json::Kind::number || !v->whole || v->integer < lo || v->integer > hi)
      return fault(std::string(name) + " is no whole number from " + std::to_string(lo) + " to " +
                   std::to_string(hi));
    to = v->integer;
  }
  void integer(const char *name, std::int64_t lo, std::int64_t hi, int &to) {
    std::int64_t wide = 0;
    integer(name, lo, hi, wide);
    if (good()) to = static_cast<int>(wide);
  }
  void text(const char *name, std::string &to) {
    const Json *v = find(name);
    if (!v) return;
    if (v->kind != Json::Kind::string) return fault(std::string(name) + " is no string");
    to = v->text;
  }
  void name(const char *field, std::string &to) {
    text(field, to);
    if (good() && name_refusal(to)) fault(std::string(field) + " is no player's name");
  }
  void fault(const std::string &what) {
    if (why_.empty()) why_ = what;
  }

private:
  const Json *find(const char *name) {
    if (!good()) return nullptr;
    const Json *v = object_.member(name);
    if (!v) fault(std::string("no ") + name);
    return v;
  }
  const Json &object_;
  std::string &why_;
};

// `why` stays empty for as long as the answer is good.
bool parsed(const std::string &body, Json &value, std::string &why) {
  why.clear();
  if (parse_json(body, value, why)) return true;
  why = "not JSON: " + why;
  return false;
}

bool lower_hex(const std::string &s, std::size_t digits) {
  if (s.size() != digits) return false;
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool two_digits(const std::string &s, std::size_t at, int lo, int hi) {
  if (s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return false;
  const int n = (s[at] - '0') * 10 + (s[at + 1] - '0');
  return n >= lo && n <= hi;
}

// "2027-01-03T07:23:13Z": the one form the server writes.
bool utc_date(const std::string &s) {
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
      s[16] != ':' || s[19] != 'Z')
    return false;
  return two_digits(s, 0, 19, 99) && two_digits(s, 2, 0, 99) && two_digits(s, 5, 1, 12) &&
         two_digits(s, 8, 1, 31) && two_digits(s, 11, 0, 23) && two_digits(s, 14, 0, 59) &&
         two_digits(s, 17, 0, 60);
}

// Printable: a control character becomes a blank, and the text is cut at a
// character's start.
std::string printable(const std::string &text) {
  std::string out;
  for (const char c : text) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  if (out.size() > MAX_REASON_BYTES) {
    std::size_t cut = MAX_REASON_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

void read_submission_fields(Fields &f, WorldSubmission &s) {
  std::string state;
  f.integer("id", 1, MOST_ID, s.id);
  f.text("state", state);
  f.name("player", s.player);
  if (!f.good()) return;
  if (state == "queued") {
    s.state = ReplayState::queued;
  } else if (state == "verified") {
    s.state = ReplayState::verified;
    f.integer("score", 0, MOST_SCORE, s.score);
    f.integer("level", 1, MOST_LEVEL, s.level);
    f.integer("frames", 0, MOST_FRAMES, s.frames);
    f.integer("length_ms", 0, MOST_MS, s.length_ms);
  } else if (state == "rejected") {
    s.state = ReplayState::rejected;
    f.text("reason", s.reason);
    s.reason = printable(s.reason);
  } else {
    f.fault("an unknown state");
  }
}

}  // namespace

std::int64_t utc_seconds(const std::string &date) {
  const auto number = [&date](std::size_t at, std::size_t digits) {
    std::int64_t n = 0;
    for (std::size_t i = at; i < at + digits; ++i) n = n * 10 + (date[i] - '0');
    return n;
  };
  if (!utc_date(date)) return 0;
  // Days from the civil date, counting years from March so that a leap
  // day ends its year.
  std::int64_t y = number(0, 4);
  const std::int64_t m = number(5, 2);
  const std::int64_t d = number(8, 2);
  y -= m <= 2;
  const std::int64_t era = y / 400;
  const std::int64_t of_era = y - era * 400;
  const std::int64_t day_of_year = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t day_of_era = of_era * 365 + of_era / 4 - of_era / 100 + day_of_year;
  const std::int64_t days = era * 146097 + day_of_era - 719468;
  return days * 86400 + number(11, 2) * 3600 + number(14, 2) * 60 + number(17, 2);
}

bool read_world_player(const std::string &body, WorldPlayer &player, std::string &why) {
  Json value;
  if (!parsed(body, value, why)) return false;
  WorldPlayer p;
  Fields f(value, why);
  f.integer("id", 1, MOST_ID, p.id);
  f.name("name", p.name);
  f.text("token", p.token);
  if (f.good() && !lower_hex(p.token, TOKEN_HEX_DIGITS)) f.fault("the token is not 64 hex digits");
  if (!f.good()) return false;
  player = p;
  return true;
}

bool read_world_submission(const std::string &body, WorldSubmission &submission, std::string &why) {
  Json value;
  if (!parsed(body, value, why)) return false;
  WorldSubmission s;
  Fields f(value, why);
  read_submission_fields(f, s);
  if (!f.good()) return false;
  submission = s;
  return true;
}

bool read_world_table(const std::string &body, WorldTable &table, std::string &why) {
  Json value;
  if (!parsed(body, value, why)) return false;
  WorldTable t;
  Fields f(value, why);
  f.integer("page", 1, MOST_ID, t.page);
  const Json *rows = f.good() ? value.member("rows") : nullptr;
  if (f.good() && (!rows || rows->kind != Json::Kind::array)) f.fault("no rows");
  if (f.good() && rows->items.size() > static_cast<std::size_t>(TABLE_PAGE_SIZE))
    f.fault("more rows than a page has");
  if (!f.good()) return false;
  for (const Json &item : rows->items) {
    WorldRow r;
    Fields g(item, why);
    g.integer("rank", 1, MOST_ID, r.rank);
    g.name("name", r.name);
    g.integer("score", 0, MOST_SCORE, r.score);
    g.integer("level", 1, MOST_LEVEL, r.level);
    g.text("date", r.date);
    if (g.good() && !utc_date(r.date)) g.fault("a date not in the form YYYY-MM-DDTHH:MM:SSZ");
    g.integer("length_ms", 0, MOST_MS, r.length_ms);
    g.integer("frames", 0, MOST_FRAMES, r.frames);
    g.integer("replay", 1, MOST_ID, r.replay);
    // Best first: a rank never goes back, a score never up.
    if (g.good() && !t.rows.empty() &&
        (r.rank < t.rows.back().rank || r.score > t.rows.back().score))
      g.fault("rows out of order");
    if (!g.good()) {
      why = "row " + std::to_string(t.rows.size() + 1) + ": " + why;
      return false;
    }
    t.rows.push_back(r);
  }
  table = t;
  return true;
}

std::string refusal_reason(const std::string &body) {
  Json value;
  std::string why;
  if (!parse_json(body, value, why)) return "";
  const Json *error = value.member("error");
  if (!error || error->kind != Json::Kind::string) return "";
  return printable(error->text);
}
