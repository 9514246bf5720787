// The world table's client without a network: its JSON reader and the
// answers it takes, what it makes of each status, and the outbox, over a
// transport the test answers for the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/rules_math.h"
#include "base/version.h"
#include "temp_folder.h"
#include "world/answers.h"
#include "world/json.h"
#include "world/outbox.h"
#include "world/world_api.h"
#include "world/world_client.h"

namespace {

TEST(WorldJson, ReadsStrictJsonAndRefusesTheRest) {
  const struct {
    const char *text;
    bool good;
  } cases[] = {
      {"{}", true},
      {" [1, -2, 3.5e2, true, false, null, \"x\"] ", true},
      {"{\"a\": {\"b\": [{}]}}", true},
      {"\"\\u00e9\\ud83d\\ude00\\n\\\"\"", true},
      {"\"caf\xc3\xa9\"", true},
      {"", false},
      {"{", false},
      {"{\"a\" 1}", false},
      {"{\"a\": 1,}", false},
      {"[1,]", false},
      {"{\"a\": 1, \"a\": 2}", false},
      {"01", false},
      {"1.", false},
      {"-", false},
      {"+1", false},
      {"1e", false},
      {"tru", false},
      {"\"a\x01\"", false},
      {"\"\\x\"", false},
      {"\"\\ud800\"", false},
      {"\"\\udc00\"", false},
      {"\"\\ud800\\u0041\"", false},
      {"\"\xc0\xaf\"", false},
      {"\"\xed\xa0\x80\"", false},
      {"\"\xf4\x90\x80\x80\"", false},
      {"\"\xc3\"", false},
      {"{} {}", false},
      {"{\"a\\u0000\": 1}", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Json value;
    std::string why;
    EXPECT_EQ(parse_json(c.text, value, why), c.good) << why;
    if (!c.good) {
      EXPECT_NE(why, "");
    }
  }
  Json value;
  std::string why;
  ASSERT_TRUE(parse_json("\"\\u00e9\\ud83d\\ude00\"", value, why));
  EXPECT_EQ(value.text, "\xc3\xa9\xf0\x9f\x98\x80");
  ASSERT_TRUE(parse_json("[9223372036854775807, -9223372036854775808, 9223372036854775808, 1.0]",
                         value, why));
  EXPECT_TRUE(value.items[0].whole);
  EXPECT_EQ(value.items[0].integer, INT64_MAX);
  EXPECT_TRUE(value.items[1].whole);
  EXPECT_EQ(value.items[1].integer, INT64_MIN);
  EXPECT_FALSE(value.items[2].whole);
  EXPECT_FALSE(value.items[3].whole);
}

TEST(WorldJson, DepthAndMembersAreBounded) {
  std::string deep(MAX_JSON_DEPTH + 1, '[');
  deep += std::string(MAX_JSON_DEPTH + 1, ']');
  Json value;
  std::string why;
  EXPECT_FALSE(parse_json(deep, value, why));
  EXPECT_TRUE(parse_json(deep.substr(1, deep.size() - 2), value, why)) << why;
  // A million brackets cost no stack.
  EXPECT_FALSE(parse_json(std::string(1000000, '['), value, why));
  std::string wide = "{";
  for (std::size_t i = 0; i <= MAX_JSON_MEMBERS; ++i)
    wide += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
  EXPECT_FALSE(parse_json(wide + "}", value, why));
}

const char *const TOKEN = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(WorldAnswers, EachAnswerIsCheckedFieldByField) {
  WorldPlayer player;
  std::string why;
  EXPECT_TRUE(read_world_player(
      std::string("{\"id\": 1, \"name\": \"Ace\", \"token\": \"") + TOKEN + "\"}", player, why));
  EXPECT_EQ(player.token, TOKEN);
  for (const std::string &bad : {
           std::string("{\"id\": 1, \"name\": \"Ace\", \"token\": \"") + TOKEN + "0\"}",
           std::string("{\"id\": 1, \"name\": \"A\", \"token\": \"") + TOKEN + "\"}",
           std::string("{\"id\": 1, \"name\": \"Ace\\n\", \"token\": \"") + TOKEN + "\"}",
           std::string("{\"id\": 0, \"name\": \"Ace\", \"token\": \"") + TOKEN + "\"}",
           std::string("{\"name\": \"Ace\", \"token\": \"") + TOKEN + "\"}",
           std::string("[]"),
       }) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(read_world_player(bad, player, why));
  }

  WorldSubmission s;
  const char *verified =
      "{\"id\": 7, \"state\": \"verified\", \"sha256\": \"x\", \"player\": \"Ace\", \"score\": "
      "755, \"level\": 13, \"frames\": 3260, \"length_ms\": 211889, \"url\": "
      "\"/api/v1/replays/7\"}";
  ASSERT_TRUE(read_world_submission(verified, s, why)) << why;
  EXPECT_EQ(s.state, ReplayState::verified);
  EXPECT_EQ(s.score, 755);
  EXPECT_EQ(s.level, 13);
  EXPECT_EQ(s.frames, 3260);
  EXPECT_EQ(s.length_ms, 211889);
  // A reason is a line: no control character reaches the terminal, and a
  // long one is cut, never inside a character.
  const std::string long_reason = "\\u001b[2J" + std::string(300, 'x') + "\xc3\xa9";
  ASSERT_TRUE(
      read_world_submission("{\"id\": 7, \"state\": \"rejected\", \"player\": \"Ace\", "
                            "\"reason\": \"" +
                                long_reason + "\"}",
                            s, why))
      << why;
  EXPECT_EQ(s.state, ReplayState::rejected);
  EXPECT_EQ(s.reason.size(), MAX_REASON_BYTES);
  EXPECT_EQ(s.reason.find('\x1b'), std::string::npos);
  for (const char *bad : {
           "{\"id\": 7, \"state\": \"won\", \"player\": \"Ace\"}",
           "{\"id\": 7, \"state\": \"verified\", \"player\": \"Ace\"}",
           "{\"id\": 7, \"state\": \"verified\", \"player\": \"Ace\", \"score\": -1, \"level\": "
           "1, \"frames\": 1, \"length_ms\": 1}",
           "{\"id\": 7, \"state\": \"verified\", \"player\": \"Ace\", \"score\": 1, \"level\": "
           "99, \"frames\": 1, \"length_ms\": 1}",
           "{\"id\": 7, \"state\": \"verified\", \"player\": \"Ace\", \"score\": 1.5, \"level\": "
           "1, \"frames\": 1, \"length_ms\": 1}",
           "{\"id\": \"7\", \"state\": \"queued\", \"player\": \"Ace\"}",
           "{\"id\": 7, \"state\": \"rejected\", \"player\": \"Ace\"}",
       }) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(read_world_submission(bad, s, why));
  }

  WorldTable table;
  const std::string row1 =
      "{\"rank\": 1, \"name\": \"Ace\", \"score\": 755, \"level\": 13, \"date\": "
      "\"2027-01-03T07:23:13Z\", \"length_ms\": 211889, \"frames\": 3260, \"replay\": 7}";
  const std::string row2 =
      "{\"rank\": 2, \"name\": \"Bo_b\", \"score\": 80, \"level\": 2, \"date\": "
      "\"2027-01-02T00:00:00Z\", \"length_ms\": 1000, \"frames\": 60, \"replay\": 3}";
  ASSERT_TRUE(read_world_table(
      "{\"page\": 1, \"page_size\": 50, \"rows\": [" + row1 + ", " + row2 + "]}", table, why))
      << why;
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[1].name, "Bo_b");
  EXPECT_EQ(table.rows[0].date, "2027-01-03T07:23:13Z");
  EXPECT_EQ(utc_seconds("1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(utc_seconds("2000-03-01T00:00:01Z"), 951868801);
  EXPECT_EQ(utc_seconds("2027-01-03T07:23:13Z"), 1798960993);
  std::string many;
  for (int i = 0; i <= TABLE_PAGE_SIZE; ++i) many += (i ? ", " : "") + row1;
  for (const std::string &bad : {
           "{\"page\": 1, \"rows\": [" + row2 + ", " + row1 + "]}",
           std::string("{\"page\": 1, \"rows\": {}}"),
           std::string("{\"page\": 1}"),
           "{\"page\": 1, \"rows\": [" + many + "]}",
           "{\"page\": 1, \"rows\": [" + std::string(row1).replace(row1.find("07:23"), 5, "7:23:") +
               "]}",
           "{\"page\": 1, \"rows\": [" + std::string(row1).replace(row1.find("Ace"), 3, "<b>") +
               "]}",
       }) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(read_world_table(bad, table, why));
  }
  EXPECT_EQ(refusal_reason("{\"error\": \"a name has at least 3 characters\"}"),
            "a name has at least 3 characters");
  EXPECT_EQ(refusal_reason("<html>Bad Gateway</html>"), "");
}

// The server, as the test answers for it: each request is kept, and
// answered with the next answer given.
std::vector<HttpRequest> asked;
std::vector<HttpAnswer> answers;

HttpAnswer scripted(const HttpRequest &request) {
  asked.push_back(request);
  if (answers.empty()) return HttpAnswer{0, "", "no answer scripted"};
  HttpAnswer answer = answers.front();
  answers.erase(answers.begin());
  return answer;
}

HttpAnswer status(int code, const std::string &body = "") { return HttpAnswer{code, body, ""}; }

const char *const QUEUED = "{\"id\": 3, \"state\": \"queued\", \"player\": \"Ace\"}";

TEST(WorldClientTest, EachStatusIsDoneRefusedOrForLater) {
  const struct {
    HttpAnswer answer;
    Reply reply;
    bool for_good;
  } cases[] = {
      {status(202, QUEUED), Reply::done, false},
      {status(200, QUEUED), Reply::done, false},
      {status(202, "<html>a portal's page</html>"), Reply::unavailable, false},
      {status(422, "{\"error\": \"not a replay\"}"), Reply::refused, true},
      {status(413), Reply::refused, true},
      {status(401), Reply::refused, false},
      {status(404), Reply::refused, false},
      {status(429), Reply::refused, false},
      {status(503, "{\"error\": \"the database is not answering\"}"), Reply::unavailable, false},
      {status(500), Reply::unavailable, false},
      {HttpAnswer{0, "", "Connection refused"}, Reply::unavailable, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer.status);
    asked.clear();
    answers = {c.answer};
    WorldClient client("http://127.0.0.1:9/", scripted);
    WorldSubmission s;
    const WorldCall call = client.submit(TOKEN, "bytes", s);
    EXPECT_EQ(call.reply, c.reply) << call.why;
    EXPECT_EQ(refused_for_good(call), c.for_good);
    if (c.reply != Reply::done) {
      EXPECT_NE(call.why, "");
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].url, "http://127.0.0.1:9/api/v1/replays");
    EXPECT_EQ(asked[0].method, "POST");
    EXPECT_EQ(asked[0].body, "bytes");
    EXPECT_EQ(asked[0].user_agent, std::string("gyrovel/") + GAME_VERSION + " (rules " +
                                       std::to_string(RULES_VERSION) + ")");
    bool authorised = false;
    for (const std::string &h : asked[0].headers)
      authorised = authorised || h == std::string("Authorization: Bearer ") + TOKEN;
    EXPECT_TRUE(authorised);
  }
  // A name that breaks the rules is not sent; one taken is said so.
  asked.clear();
  answers = {status(409, "{\"error\": \"that name is taken\"}")};
  WorldClient client("http://127.0.0.1:9", scripted);
  WorldPlayer player;
  EXPECT_EQ(client.register_name("a b", player).reply, Reply::refused);
  EXPECT_TRUE(asked.empty());
  const WorldCall taken = client.register_name("Ace", player);
  EXPECT_EQ(taken.reply, Reply::refused);
  EXPECT_EQ(taken.why, "the name Ace is taken");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].body, "{\"name\": \"Ace\"}");
}

std::vector<std::string> names_in(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto &entry :
       std::filesystem::directory_iterator(std::filesystem::u8path(folder), error))
    names.push_back(entry.path().filename().u8string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WorldOutbox, OldestFirstUntilOneMustWaitAndRefusedGamesSetAside) {
  script::TempFolder data;
  ASSERT_TRUE(data.ready());
  std::string error;
  for (const char *game : {"first", "second", "first", "third", "fourth"})
    ASSERT_TRUE(put_in_outbox(data.u8(), game, error)) << error;
  // The same bytes wait once.
  ASSERT_EQ(outbox_games(data.u8()).size(), 4u);
  // The first is taken, the second refused for good, the third must wait:
  // it and the fourth stay, in their order.
  answers = {status(202, QUEUED), status(422, "{\"error\": \"not a replay\"}"), status(503)};
  asked.clear();
  WorldClient client("http://127.0.0.1:9", scripted);
  OutboxSending sending = send_outbox(client, TOKEN, data.u8());
  EXPECT_EQ(sending.sent, 1);
  EXPECT_EQ(sending.refused, 1);
  EXPECT_EQ(sending.left, 2);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].body, "first");
  EXPECT_EQ(asked[1].body, "second");
  EXPECT_EQ(asked[2].body, "third");
  std::vector<std::string> waiting;
  for (const std::string &path : outbox_games(data.u8()))
    waiting.push_back(script::read_text(path));
  EXPECT_EQ(waiting, (std::vector<std::string>{"third", "fourth"}));
  // The refused game, its reason, and its mark until the player sees it.
  const std::vector<std::string> refused = names_in(refused_folder(data.u8()));
  ASSERT_EQ(refused.size(), 3u);
  const std::string stem = refused[0].substr(0, refused[0].size() - 4);
  EXPECT_EQ(refused, (std::vector<std::string>{stem + ".gvr", stem + ".txt", stem + ".unseen"}));
  EXPECT_EQ(script::read_text(refused_folder(data.u8()) + "/" + refused[0]), "second");
  EXPECT_NE(script::read_text(refused_folder(data.u8()) + "/" + refused[1]).find("not a replay"),
            std::string::npos);
  // The game the server has waits for its verdict.
  EXPECT_EQ(names_in(sent_folder(data.u8())).size(), 2u);
  // A later start sends the rest; a game put there since goes after them.
  ASSERT_TRUE(put_in_outbox(data.u8(), "fifth", error)) << error;
  answers = {status(202, QUEUED), status(202, QUEUED), status(202, QUEUED)};
  asked.clear();
  sending = send_outbox(client, TOKEN, data.u8());
  EXPECT_EQ(sending.sent, 3);
  EXPECT_EQ(sending.left, 0);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[2].body, "fifth");
  EXPECT_TRUE(outbox_games(data.u8()).empty());
}

std::string submission_answer(const std::string &state) {
  return "{\"id\": 3, \"player\": \"Ace\", \"state\": " + state + "}";
}
const std::string VERIFIED =
    "\"verified\", \"score\": 10, \"level\": 1, \"frames\": 60, "
    "\"length_ms\": 1000, \"date\": \"2027-01-03T07:23:13Z\"";
const std::string REJECTED = "\"rejected\", \"reason\": \"played again, it ends at score 0\"";

// A game the server has, through its verdict: what becomes of it, what the
// player is to be shown, and what is asked again later.
TEST(WorldOutbox, AGameSentWaitsForItsVerdictAndARejectionIsShownOnce) {
  const struct {
    const char *what;
    std::vector<HttpAnswer> answers;  // to the submission, then to the verdicts asked
    std::size_t asked;                // requests made in all
    bool sent_left;                   // still waiting for its verdict
    bool refused;                     // in refused/, for the player to be shown
    const char *line;                 // a line that says so, "" for none
  } cases[] = {
      {"verified",
       {status(202, submission_answer("\"queued\"")), status(200, submission_answer(VERIFIED))},
       2,
       false,
       false,
       ""},
      {"undecided",
       {status(202, submission_answer("\"queued\"")), status(200, submission_answer("\"queued\""))},
       2,
       true,
       false,
       ""},
      {"rejected",
       {status(202, submission_answer("\"queued\"")), status(200, submission_answer(REJECTED))},
       2,
       false,
       true,
       "it ends at score 0"},
      {"server down",
       {status(202, submission_answer("\"queued\"")), status(503)},
       2,
       true,
       false,
       ""},
      {"forgotten",
       {status(202, submission_answer("\"queued\"")),
        status(404, "{\"error\": \"no such replay\"}")},
       2,
       false,
       false,
       "no longer knows"},
      // The same bytes sent before: the answer is their verdict already.
      {"verified before", {status(200, submission_answer(VERIFIED))}, 1, false, false, ""},
      {"rejected before",
       {status(200, submission_answer(REJECTED))},
       1,
       false,
       true,
       "it ends at score 0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    script::TempFolder data;
    ASSERT_TRUE(data.ready());
    std::string error;
    ASSERT_TRUE(put_in_outbox(data.u8(), "game", error)) << error;
    answers = c.answers;
    asked.clear();
    WorldClient client("http://127.0.0.1:9", scripted);
    const OutboxSending sending = send_outbox(client, TOKEN, data.u8());
    const VerdictsHeard heard = hear_verdicts(client, data.u8());
    EXPECT_EQ(asked.size(), c.asked);
    if (asked.size() == 2) {
      EXPECT_EQ(asked[1].method, "GET");
      EXPECT_EQ(asked[1].url, "http://127.0.0.1:9/api/v1/replays/3");
    }
    EXPECT_TRUE(outbox_games(data.u8()).empty());
    EXPECT_EQ(names_in(sent_folder(data.u8())).size(), c.sent_left ? 2u : 0u);
    EXPECT_EQ(heard.waiting, c.sent_left ? 1 : 0);
    std::string said;
    for (const auto &lines : {sending.lines, heard.lines})
      for (const std::string &line : lines) said += line + "\n";
    if (*c.line) {
      EXPECT_NE(said.find(c.line), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
    const std::vector<Refusal> unseen = unseen_refusals(data.u8());
    ASSERT_EQ(unseen.size(), c.refused ? 1u : 0u);
    if (!c.refused) continue;
    EXPECT_EQ(unseen[0].reason, "played again, it ends at score 0");
    EXPECT_EQ(unseen[0].when.size(), std::string("2027-01-03 07:23 UTC").size()) << unseen[0].when;
    EXPECT_EQ(script::read_text(refused_folder(data.u8()) + "/" + unseen[0].game), "game");
    // Seen once, never again; the game and its reason stay for the player.
    mark_seen(data.u8(), unseen[0]);
    EXPECT_TRUE(unseen_refusals(data.u8()).empty());
    EXPECT_EQ(names_in(refused_folder(data.u8())).size(), 2u);
  }
}

// Verdicts are asked of the server the game went to, and a file of ids
// damaged by hand is no id: its game is let go, never sent as another's.
TEST(WorldOutbox, VerdictsAreAskedOfTheirOwnServerAndADamagedIdIsLetGo) {
  script::TempFolder data;
  ASSERT_TRUE(data.ready());
  std::string error;
  ASSERT_TRUE(put_in_outbox(data.u8(), "game", error)) << error;
  answers = {status(202, submission_answer("\"queued\""))};
  WorldClient first("http://127.0.0.1:9", scripted);
  send_outbox(first, TOKEN, data.u8());
  asked.clear();
  WorldClient other("http://127.0.0.1:10", scripted);
  VerdictsHeard heard = hear_verdicts(other, data.u8());
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(heard.waiting, 0);
  const std::vector<std::string> sent = names_in(sent_folder(data.u8()));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(script::read_text(sent_folder(data.u8()) + "/" + sent[1]), "3\nhttp://127.0.0.1:9\n");
  for (const char *damaged : {"", "3", "x3\nhttp://127.0.0.1:9\n", "0\nhttp://127.0.0.1:9\n",
                              "99999999999999999999\nhttp://127.0.0.1:9\n"}) {
    SCOPED_TRACE(damaged);
    script::write_text(sent_folder(data.u8()) + "/" + sent[0], "game");
    script::write_text(sent_folder(data.u8()) + "/" + sent[1], damaged);
    asked.clear();
    heard = hear_verdicts(first, data.u8());
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(heard.lines.size(), 1u);
    EXPECT_TRUE(names_in(sent_folder(data.u8())).empty());
  }
  // A run that ended between keeping a game's id and moving the game left
  // both: the game is sent again and kept for its verdict all the same.
  ASSERT_TRUE(put_in_outbox(data.u8(), "sent twice", error)) << error;
  const std::string waiting = outbox_games(data.u8()).at(0);
  const std::string name = waiting.substr(waiting.size() - 23);
  script::write_text(sent_folder(data.u8()) + "/" + name.substr(0, 19) + ".id",
                     "2\nhttp://127.0.0.1:9\n");
  answers = {status(202, submission_answer("\"queued\""))};
  EXPECT_EQ(send_outbox(first, TOKEN, data.u8()).sent, 1);
  EXPECT_EQ(names_in(sent_folder(data.u8())),
            (std::vector<std::string>{name, name.substr(0, 19) + ".id"}));
  EXPECT_EQ(script::read_text(sent_folder(data.u8()) + "/" + name.substr(0, 19) + ".id"),
            "3\nhttp://127.0.0.1:9\n");
  // A reason edited by hand reaches the screen as one printable line.
  EXPECT_EQ(reason_line("bad\x01 \xc3\xa9t\r\nsecond line"), "bad? ??t");
  EXPECT_EQ(reason_line(std::string(MAX_REASON_BYTES + 10, 'x')).size(), MAX_REASON_BYTES);
  EXPECT_EQ(reason_line("\n"), "no reason kept");
}

}  // namespace
