// The world table's two screens on the scripted clock: the name screen typed
// into, with each of the server's answers, and the world table's page
// beside the table of best games, loading, offline and fetched, with a
// row's replay downloaded and watched. The server is the test's own
// transport, which answers from the test's tables and, when told, holds
// its answer until the test lets it go: the screens draw their frames
// meanwhile.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <allegro.h>

#include "app/best_games.h"
#include "app/best_games_screen.h"
#include "app/hot_spots.h"
#include "app/menu.h"
#include "app/name_screen.h"
#include "app/refusal_screen.h"
#include "app/world_layout.h"
#include "app/world_page.h"
#include "app/world_sending.h"
#include "base/geometry.h"
#include "base/input.h"
#include "base/sound.h"
#include "game_script.h"
#include "harness.h"
#include "play/demo.h"
#include "screen/canvas.h"
#include "screen/text.h"
#include "storage/replay.h"
#include "storage/replay_files.h"
#include "storage/settings.h"
#include "temp_folder.h"
#include "world/errand.h"
#include "world/outbox.h"
#include "world/tokens.h"
#include "world/world_api.h"

namespace {

const char *const SERVER = "http://world.test";
const char *const TOKEN = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr int SETTLE_MS = 60000;  // real time, for a request on another thread: generous

// The test's server: every request noted, each answered by `answer`, and
// held first while `hold` is set.
struct Server {
  std::mutex mutex;
  std::condition_variable changed;
  bool hold = false;
  int held = 0;
  std::vector<HttpRequest> requests;
  std::function<HttpAnswer(const HttpRequest &)> answer;

  void let_go() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
    changed.notify_all();
  }
  // Until a request is held.
  bool wait_held() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(SETTLE_MS), [&] { return held > 0; });
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return requests.size();
  }
};
Server *server = nullptr;

HttpAnswer served(const HttpRequest &request) {
  std::unique_lock<std::mutex> lock(server->mutex);
  server->requests.push_back(request);
  ++server->held;
  server->changed.notify_all();
  server->changed.wait(lock, [] { return !server->hold; });
  --server->held;
  return server->answer(request);
}

// $XDG_DATA_HOME in a folder of the test's own, for the names kept.
struct WorldScreens : HeadlessTest {
  void SetUp() override {
    HeadlessTest::SetUp();
    if (const char *kept = std::getenv("XDG_DATA_HOME")) old_home = kept;
    setenv("XDG_DATA_HOME", home.u8().c_str(), 1);
    server = &fake;
    set_world_transport(served);
    settings.server = SERVER;
  }
  void TearDown() override {
    fake.let_go();
    EXPECT_TRUE(errands_settled(SETTLE_MS));
    set_world_transport(nullptr);
    server = nullptr;
    if (old_home.empty())
      unsetenv("XDG_DATA_HOME");
    else
      setenv("XDG_DATA_HOME", old_home.c_str(), 1);
  }

  // Runs `screen` with `script(frame)` after each frame, numbered from 1;
  // unless a request is held, every answer is in before the next frame.
  void run(const std::function<void()> &screen, const std::function<void(long)> &script) {
    long frame = 0;
    harness::on_frame = [&] {
      if (!fake.hold) {
        ASSERT_TRUE(errands_settled(SETTLE_MS));
      }
      script(++frame);
    };
    screen();
    harness::on_frame = nullptr;
  }

  bool shows(int y, const std::string &text, int colour) {
    return script::shows_text_centred(screen, CENTRE_X, y, text.c_str(), colour);
  }

  Server fake;
  script::TempFolder home;
  std::string old_home;
};

// Each character as the keyboard buffer gives it; '<' is Backspace.
void type(const char *text) {
  for (const char *c = text; *c; ++c) {
    int code = KEY_SPACE;
    if (*c >= 'a' && *c <= 'z') code = KEY_A + (*c - 'a');
    if (*c >= 'A' && *c <= 'Z') code = KEY_A + (*c - 'A');
    if (*c >= '0' && *c <= '9') code = KEY_0 + (*c - '0');
    if (*c == '-' || *c == '_') code = KEY_MINUS;
    if (*c == '.') code = KEY_STOP;
    if (*c == 'm' || *c == 'M') on_key_event(KEY_M);
    if (*c == '<')
      on_typed(8, KEY_BACKSPACE);
    else
      on_typed(*c, code);
    if (*c == 'm' || *c == 'M') on_key_event(KEY_M | 0x80);
  }
}

void press(int scancode, int character) { on_typed(character, scancode); }

HttpAnswer json(int status, const std::string &body) { return HttpAnswer{status, body, ""}; }

HttpAnswer registered(const HttpRequest &request) {
  const std::size_t at = request.body.find("\"name\": \"") + 9;
  const std::string name = request.body.substr(at, request.body.find('"', at) - at);
  return json(201, "{\"id\": 1, \"name\": \"" + name + "\", \"token\": \"" + TOKEN + "\"}");
}

TEST_F(WorldScreens, TheNameIsTypedWithLettersDigitsMinusAndUnderscoreOnly) {
  struct Case {
    const char *keys;  // '<' is Backspace
    const char *shown;
  } cases[] = {
      {"Ace", "Ace"}, {"x-_9", "x-_9"}, {"abc<<d", "ad"},
      {"<<a", "a"},   {" .a b.", "ab"}, {"abcdefghijklmnopqrstu", "abcdefghijklmnop"},
      {"Mm", "Mm"},  // M is a letter here, not the sound's switch
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    const bool muted = sound_muted();
    KeptName kept;
    NameAnswer answer = NameAnswer::registered;
    run([&] { answer = ask_name(SERVER, served, kept); },
        [&](long frame) {
          if (frame == 1) type(c.keys);
          if (frame == 4) {
            EXPECT_TRUE(shows(NAME_TEXT_Y, c.shown, score_colour));
            EXPECT_TRUE(shows(NAME_TITLE_Y, NAME_TITLE, score_colour));
            press(KEY_ESC, 27);
          }
        });
    EXPECT_EQ(answer, NameAnswer::declined);
    EXPECT_EQ(sound_muted(), muted);
  }
  EXPECT_EQ(fake.count(), 0u);
}

TEST_F(WorldScreens, ANameTakenIsSaidAndAnotherMayBeTypedAndEachRefusalIsOneLine) {
  fake.answer = [](const HttpRequest &r) {
    if (r.body.find("\"Ace\"") != std::string::npos)
      return json(409, "{\"error\": \"that name is taken\"}");
    if (r.body.find("\"Bad\"") != std::string::npos)
      return json(400, "{\"error\": \"no such name here\"}");
    if (r.body.find("\"Down\"") != std::string::npos) return HttpAnswer{0, "", "refused"};
    return registered(r);
  };
  // Each step's keys, and the status line they lead to.
  struct Step {
    const char *keys;
    std::string status;
  } steps[] = {
      {"Ace", "Ace is taken: type another"},
      {"<<<Bad", "Refused: no such name here"},
      {"<<<Down", "Cannot register now: no answer from http://world.test: refused"},
      {"<<<<Cy", name_refusal("Cy")},
      {"_1", ""},
  };
  constexpr long STEP_FRAMES = 6;
  KeptName kept;
  NameAnswer answer = NameAnswer::declined;
  std::size_t asked = 0;
  run([&] { answer = ask_name(SERVER, served, kept); },
      [&](long frame) {
        const long step = (frame - 1) / STEP_FRAMES;
        if (step >= 5 || frame > 5 * STEP_FRAMES) return press(KEY_ESC, 27);
        const long at = (frame - 1) % STEP_FRAMES;
        if (at == 0) {
          type(steps[step].keys);
          press(KEY_ENTER, 13);
        }
        if (at == STEP_FRAMES - 1) {
          SCOPED_TRACE(steps[step].keys);
          EXPECT_TRUE(shows(NAME_STATUS_Y, steps[step].status, score_colour));
          // A name that breaks the rules is not sent.
          EXPECT_EQ(fake.count(), asked + (step == 3 ? 0 : 1));
          asked = fake.count();
        }
      });
  ASSERT_EQ(answer, NameAnswer::registered);
  EXPECT_EQ(kept.name, "Cy_1");
  EXPECT_EQ(kept.token, TOKEN);
  KeptName on_file;
  std::string error;
  ASSERT_TRUE(kept_name(SERVER, on_file, error)) << error;
  EXPECT_EQ(on_file.name, "Cy_1");
  EXPECT_EQ(fake.requests.back().url, std::string(SERVER) + API_PLAYERS);
}

TEST_F(WorldScreens, WhileTheNameIsRegisteredTheFramesGoOnAndEscapeStillSendsNothing) {
  fake.answer = registered;
  fake.hold = true;
  KeptName kept;
  NameAnswer answer = NameAnswer::registered;
  long frames_held = 0;
  run([&] { answer = ask_name(SERVER, served, kept); },
      [&](long frame) {
        if (frame == 1) {
          type("Ace");
          press(KEY_ENTER, 13);
        }
        if (frame == 3) {
          ASSERT_TRUE(fake.wait_held());
        }
        if (frame >= 4) {
          EXPECT_TRUE(shows(NAME_STATUS_Y, "Registering Ace...", text_colour));
          ++frames_held;
        }
        // Typing waits while the name is being registered.
        if (frame == 10) type("<<x");
        if (frame == 12) {
          EXPECT_TRUE(shows(NAME_TEXT_Y, "Ace", score_colour));
        }
        if (frame == 30) press(KEY_ESC, 27);
      });
  EXPECT_EQ(answer, NameAnswer::declined);
  EXPECT_GE(frames_held, 27);
}

// A table of `players` rows, "P-1" first, a page of it for each request.
HttpAnswer table_of(const HttpRequest &r, int players) {
  int page = 1;
  const std::size_t at = r.url.find("?page=");
  if (at != std::string::npos) page = std::atoi(r.url.c_str() + at + 6);
  std::string rows;
  for (int rank = (page - 1) * TABLE_PAGE_SIZE + 1;
       rank <= players && rank <= page * TABLE_PAGE_SIZE; ++rank) {
    char row[256];
    std::snprintf(row, sizeof row,
                  "%s{\"rank\": %d, \"name\": \"P-%d\", \"score\": %d, \"level\": %d, \"date\": "
                  "\"2027-01-03T07:23:13Z\", \"length_ms\": %d, \"frames\": %d, \"replay\": %d}",
                  rows.empty() ? "" : ", ", rank, rank, 100000 - rank, 1 + rank % 36,
                  61000 + rank * 1000, 3000 + rank, 100 + rank);
    rows += row;
  }
  return json(
      200, "{\"page\": " + std::to_string(page) + ", \"page_size\": 50, \"rows\": [" + rows + "]}");
}

TEST(WorldStanding, TheOwnRankIsLookedForPageByPageToTheTablesEndOrItsLimit) {
  struct Case {
    const char *name;
    int players;
    int rank;  // 0: not found
    bool beyond;
    int pages;  // asked for
  } cases[] = {
      {"", 120, 0, false, 1},                      // nobody's: the first page is enough
      {"P-7", 120, 7, false, 1},                   // among the best ten
      {"p-57", 120, 57, false, 2},                 // a later page, whatever the case
      {"P-999", 120, 0, false, 3},                 // not there: to the table's end
      {"P-1001", 2000, 0, true, MOST_RANK_PAGES},  // beyond the pages looked through
      {"P-12", 0, 0, false, 1},                    // an empty table
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    static int players;
    static int pages;
    players = c.players;
    pages = 0;
    WorldClient client(SERVER, [](const HttpRequest &r) {
      ++pages;
      return table_of(r, players);
    });
    const WorldFetch f = fetch_standing(client, c.name);
    EXPECT_EQ(f.call.reply, Reply::done) << f.call.why;
    EXPECT_EQ(f.standing.best.size(), static_cast<std::size_t>(std::min(c.players, WORLD_ROWS)));
    EXPECT_EQ(f.standing.rank, c.rank);
    EXPECT_EQ(f.standing.best_score, c.rank ? 100000 - c.rank : 0);
    EXPECT_EQ(f.standing.beyond, c.beyond);
    EXPECT_EQ(pages, c.pages);
  }
}

std::int64_t fixed_date() { return 1798960000; }

std::string fetched_line() {
  const std::time_t at = static_cast<std::time_t>(fixed_date());
  char when[16];
  std::strftime(when, sizeof when, "%H:%M:%S", std::localtime(&at));
  return std::string("Fetched at ") + when;
}

bool row_shown(int row, int score, const std::string &name, int colour) {
  const int y = SCORES_FIRST_ROW_Y + row * SCORES_ROW_STEP;
  const std::string text = std::to_string(score);
  return script::shows_text(screen,
                            WORLD_COLUMNS[SCORES_SCORE].x - text_length(game_font, text.c_str()), y,
                            text.c_str(), colour) &&
         script::shows_text(screen, WORLD_COLUMNS[SCORES_PLAYED].x, y, name.c_str(), colour);
}

TEST_F(WorldScreens, TheWorldPageLoadsInTheBackgroundThenShowsTheBestTenAndTheOwnRank) {
  set_wall_clock(fixed_date);
  std::string error;
  ASSERT_TRUE(keep_name(SERVER, KeptName{"P-11", TOKEN}, error)) << error;
  fake.answer = [](const HttpRequest &r) { return table_of(r, 30); };
  fake.hold = true;
  run([] { show_scores(false); },
      [&](long frame) {
        if (frame == 1) {
          // The table of best games offers the world's page.
          EXPECT_TRUE(script::shows_text(screen, TURN_X - text_length(game_font, TO_WORLD), TURN_Y,
                                         TO_WORLD, score_colour));
          harness::tap_key(KEY_W);
        }
        if (frame == 3) {
          ASSERT_TRUE(fake.wait_held());
        }
        if (frame >= 3 && frame < 20) {
          EXPECT_TRUE(shows(SCORES_TITLE_Y, WORLD_TITLE, score_colour));
          EXPECT_TRUE(shows(WORLD_STATUS_Y, WORLD_LOADING, text_colour));
        }
        if (frame == 20) fake.let_go();
        if (frame == 23) {
          EXPECT_TRUE(shows(WORLD_STATUS_Y, fetched_line(), text_colour));
          for (int row = 0; row < WORLD_ROWS; ++row)
            EXPECT_TRUE(
                row_shown(row, 100000 - (row + 1), "P-" + std::to_string(row + 1), text_colour))
                << row;
          EXPECT_TRUE(shows(WORLD_OWN_Y, "You, P-11: rank 11, best 99989", score_colour));
          // Tab turns back to the table of best games, which is empty here.
          harness::tap_key(KEY_TAB);
        }
        if (frame == 25) {
          EXPECT_TRUE(shows(SCORES_TITLE_Y, SCORES_TITLE, score_colour));
          // And a click on the text at the top right turns again: fetched afresh.
          harness::set_mouse(TURN_X - 4, TURN_Y + 4, 0);
          harness::tap_button(MOUSE_FLAG_LEFT_DOWN);
        }
        if (frame == 27) {
          EXPECT_TRUE(shows(SCORES_TITLE_Y, WORLD_TITLE, score_colour));
        }
        if (frame == 28) harness::tap_key(KEY_ESC);
      });
  EXPECT_EQ(fake.count(), 2u);
  set_wall_clock(nullptr);
}

TEST_F(WorldScreens, AWorldTableThatCannotBeReachedIsOfflineWithWhy) {
  fake.answer = [](const HttpRequest &) { return HttpAnswer{0, "", "Connection refused"}; };
  run([] { show_scores(false); },
      [&](long frame) {
        if (frame == 1) harness::tap_key(KEY_W);
        if (frame == 4) {
          EXPECT_TRUE(shows(WORLD_STATUS_Y,
                            "Offline: no answer from http://world.test: Connection refused",
                            text_colour));
          EXPECT_TRUE(shows(WORLD_OWN_Y, WORLD_NO_NAME, score_colour) == false);
          harness::tap_key(KEY_ESC);
        }
      });
}

TEST_F(WorldScreens, WithoutAWorldTableWIsAnyKeyAndThePageIsNotOffered) {
  settings.server.clear();
  long frames = 0;
  run([] { show_scores(false); },
      [&](long frame) {
        frames = frame;
        if (frame == 1) {
          EXPECT_TRUE(script::box_free_of(screen, TURN_X - 100, TURN_Y, 100, 16, score_colour));
          harness::tap_key(KEY_W);
        }
      });
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(fake.count(), 0u);
}

std::vector<std::uint8_t> golden() {
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(load_replay_file(
      std::string(GYROVEL_TESTS_DIR) + "/replays/pilot-unpaced-levels-1-4.gvr", bytes, error))
      << error;
  return bytes;
}

TEST_F(WorldScreens, ARowsReplayIsDownloadedCheckedAndWatched) {
  static std::vector<std::uint8_t> game;
  game = golden();
  ReplayHeader header{};
  const std::uint8_t *tape = nullptr;
  std::size_t size = 0;
  ASSERT_EQ(read_replay(game.data(), game.size(), datafile_hash, header, tape, size), nullptr);
  static std::string rows;
  char row[512];
  // Row 1 the game; row 2 garbage; row 3 the game, but the table says
  // another score than its replay.
  std::snprintf(row, sizeof row,
                "{\"rank\": 1, \"name\": \"Ace\", \"score\": %d, \"level\": %d, \"date\": "
                "\"2027-01-03T07:23:13Z\", \"length_ms\": 5000, \"frames\": %u, \"replay\": 7}, "
                "{\"rank\": 2, \"name\": \"Bob\", \"score\": %d, \"level\": 1, \"date\": "
                "\"2027-01-03T07:23:13Z\", \"length_ms\": 5000, \"frames\": 10, \"replay\": 8}, "
                "{\"rank\": 3, \"name\": \"Cy_\", \"score\": %d, \"level\": %d, \"date\": "
                "\"2027-01-03T07:23:13Z\", \"length_ms\": 5000, \"frames\": %u, \"replay\": 9}",
                header.score, header.level, header.frames, header.score, header.score - 1,
                header.level, header.frames);
  rows = row;
  fake.answer = [](const HttpRequest &r) {
    const std::string game_bytes(game.begin(), game.end());
    if (r.url.find("/replays/7/bytes") != std::string::npos) return HttpAnswer{200, game_bytes, ""};
    if (r.url.find("/replays/8/bytes") != std::string::npos)
      return HttpAnswer{200, "no game at all", ""};
    if (r.url.find("/replays/9/bytes") != std::string::npos) return HttpAnswer{200, game_bytes, ""};
    return json(200, "{\"page\": 1, \"page_size\": 50, \"rows\": [" + rows + "]}");
  };
  const std::string garbage = "no game at all";
  const char *garbage_why = read_replay(reinterpret_cast<const std::uint8_t *>(garbage.data()),
                                        garbage.size(), datafile_hash, header, tape, size);
  ASSERT_NE(garbage_why, nullptr);
  bool watched = false;
  long back_at = 0;
  run([] { show_scores(false); },
      [&](long frame) {
        if (frame == 1) harness::tap_key(KEY_W);
        if (frame == 4) harness::tap_key(KEY_2);
        if (frame == 8) {
          EXPECT_TRUE(shows(WORLD_STATUS_Y, std::string("Cannot play replay 8: ") + garbage_why,
                            text_colour));
          // A click on the third row.
          harness::set_mouse(CENTRE_X, SCORES_FIRST_ROW_Y + 2 * SCORES_ROW_STEP + 4, 0);
          harness::tap_button(MOUSE_FLAG_LEFT_DOWN);
        }
        if (frame == 12) {
          EXPECT_TRUE(shows(WORLD_STATUS_Y,
                            "Cannot play replay 9: it is not the game the table shows",
                            text_colour));
          harness::tap_key(KEY_1);
        }
        // The replay plays, with its label at the foot, until Escape.
        if (frame > 12 && !watched &&
            script::shows_text_centred(screen, DEMO_LABEL_X, DEMO_LABEL_Y, "Replay", text_colour)) {
          watched = true;
          harness::set_key(KEY_ESC, true);
        }
        if (watched && !back_at && shows(SCORES_TITLE_Y, WORLD_TITLE, score_colour)) {
          back_at = frame;
          harness::set_key(KEY_ESC, false);
        }
        if (back_at && frame == back_at + 3) harness::tap_key(KEY_ESC);
      });
  EXPECT_TRUE(watched);
  EXPECT_NE(back_at, 0);
  EXPECT_EQ(fake.count(), 4u);
}

}  // namespace

// A game the world table refused for good, in the outbox's refused/ as the
// sending leaves it: sent to the test's server, which refuses it with `why`.
void refuse_a_game(const std::string &games, const std::string &bytes, const std::string &why) {
  std::string error;
  ASSERT_TRUE(put_in_outbox(games, bytes, error)) << error;
  WorldClient client(SERVER, served);
  server->answer = [why](const HttpRequest &) { return json(422, "{\"error\": \"" + why + "\"}"); };
  send_outbox(client, TOKEN, games);
}

TEST_F(WorldScreens, ARejectionHeardBesideTheMenuIsShownOnceOnAScreenOfItsOwn) {
  const std::string games = home.file("games");
  std::string error;
  ASSERT_TRUE(keep_name(SERVER, {"Ace", TOKEN}, error)) << error;
  ASSERT_TRUE(put_in_outbox(games, "a forged game", error)) << error;
  // Longer than a line: the reason is broken at its spaces.
  const std::string reason =
      "played again, it ends with score 120, level 2 after 3260 frames, not as recorded, "
      "which claims 990";
  fake.answer = [reason](const HttpRequest &r) {
    if (r.method == "POST")
      return json(202, "{\"id\": 7, \"state\": \"queued\", \"player\": \"Ace\"}");
    return json(200, "{\"id\": 7, \"state\": \"rejected\", \"player\": \"Ace\", \"reason\": \"" +
                         reason + "\"}");
  };
  start_world_sending(games);
  // The sending is beside the screens, on real time: until it has heard.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SETTLE_MS);
  while (unseen_refusals(games).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(fake.count(), 2u);

  int choice = 0;
  run([&] { choice = run_menu(); }, [](long) {});
  ASSERT_EQ(choice, MENU_REFUSALS);
  const std::vector<Refusal> refusals = refusals_to_show();
  ASSERT_EQ(refusals.size(), 1u);
  const std::vector<std::string> lines = wrap_lines(reason, REFUSAL_REASON_LINES);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0] + " " + lines[1], reason);
  char game[64];
  std::snprintf(game, sizeof game, REFUSAL_GAME, refusals[0].when.c_str());
  run([&] { show_refusals(refusals, refused_games_folder()); },
      [&](long frame) {
        if (frame != 2) return;
        EXPECT_TRUE(shows(REFUSED_TITLE_Y, REFUSED_TITLE, score_colour));
        EXPECT_TRUE(shows(REFUSAL_FIRST_Y, game, score_colour));
        EXPECT_TRUE(shows(REFUSAL_FIRST_Y + REFUSAL_LINE_HEIGHT, lines[0], text_colour));
        EXPECT_TRUE(shows(REFUSAL_FIRST_Y + 2 * REFUSAL_LINE_HEIGHT, lines[1], text_colour));
        harness::tap_key(KEY_SPACE);
      });
  // Shown: the menu goes on as a menu, and no later start shows it again.
  EXPECT_TRUE(refusals_to_show().empty());
  run([&] { choice = run_menu(); },
      [](long frame) {
        if (frame == 3) harness::tap_key(KEY_ESC);
      });
  EXPECT_EQ(choice, MENU_QUIT);
  stop_world_sending();
  start_world_sending(games);
  EXPECT_FALSE(refusals_due());
  stop_world_sending();
  EXPECT_EQ(fake.count(), 2u);
}

TEST_F(WorldScreens, RefusalsFromAnEarlierRunAreShownAtTheStartAFewAPage) {
  const std::string games = home.file("games");
  for (int i = 0; i < REFUSALS_A_PAGE + 1; ++i)
    refuse_a_game(games, "game " + std::to_string(i), "reason " + std::to_string(i));
  // No name kept: nothing is sent, but what was refused is shown.
  fake.answer = [](const HttpRequest &) { return HttpAnswer{0, "", "not expected"}; };
  start_world_sending(games);
  ASSERT_TRUE(refusals_due());
  const std::vector<Refusal> refusals = refusals_to_show();
  ASSERT_EQ(refusals.size(), static_cast<std::size_t>(REFUSALS_A_PAGE + 1));
  int page = 0;
  run([&] { show_refusals(refusals, refused_games_folder()); },
      [&](long frame) {
        if (frame % 3 != 2) return;
        // The first page: the oldest few; the next: the one left.
        const int first = page * REFUSALS_A_PAGE;
        EXPECT_TRUE(shows(REFUSAL_FIRST_Y + REFUSAL_LINE_HEIGHT, "reason " + std::to_string(first),
                          text_colour));
        EXPECT_EQ(shows(REFUSAL_FIRST_Y + REFUSAL_HEIGHT + REFUSAL_LINE_HEIGHT,
                        "reason " + std::to_string(first + 1), text_colour),
                  page == 0);
        ++page;
        harness::tap_key(KEY_ENTER);
      });
  EXPECT_EQ(page, 2);
  EXPECT_TRUE(refusals_to_show().empty());
  stop_world_sending();
}
