// The title menu's demo on the scripted clock: when it starts, what ends
// it, which levels it shows, and that it leaves the player's things alone.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <allegro.h>

#include "app/attract.h"
#include "app/best_games_layout.h"
#include "app/hot_spots.h"
#include "app/menu.h"
#include "base/geometry.h"
#include "base/input.h"
#include "base/random.h"
#include "game_script.h"
#include "harness.h"
#include "play/demo.h"
#include "play/game.h"
#include "play/levels.h"
#include "players_things.h"
#include "screen/canvas.h"
#include "storage/record.h"
#include "storage/settings.h"

namespace {

constexpr unsigned FRAME_MS = 10;  // virtual time per clock read
constexpr double FRAME = FRAME_MS / 1000.0;
// The real mouse rests on the Play hot spot, where a click that ended a
// demo would choose if the menu let it.
const HotSpot &PLAY_SPOT = HOT_SPOTS[0];

double clock_s() { return harness::clock_ms / 1000.0; }

// The player's hand on the library's devices.
// The taps are pressed and let go between two reads: only the library's
// callbacks see them.
enum class Hand { move, left_button, right_button, key, escape, f1, wheel, button_tap, key_tap };

const char *name_of(Hand hand) {
  switch (hand) {
    case Hand::move: return "move";
    case Hand::left_button: return "left button";
    case Hand::right_button: return "right button";
    case Hand::key: return "space";
    case Hand::escape: return "escape";
    case Hand::f1: return "F1";
    case Hand::wheel: return "wheel";
    case Hand::button_tap: return "tap of the button";
    case Hand::key_tap: return "tap of space";
  }
  return "?";
}

// `down`: the hand acts; otherwise it lets go (a move and a wheel turn need no letting go).
void use(Hand hand, bool down) {
  switch (hand) {
    case Hand::move:
      if (down) harness::set_mouse(mouse_x + 7, mouse_y, mouse_b);
      break;
    case Hand::left_button: mouse_b = down ? 1 : 0; break;
    case Hand::right_button: mouse_b = down ? 2 : 0; break;
    case Hand::key: harness::set_key(KEY_SPACE, down); break;
    case Hand::escape: harness::set_key(KEY_ESC, down); break;
    case Hand::f1: harness::set_key(KEY_F1, down); break;
    case Hand::wheel:
      if (down) ++mouse_z;
      break;
    case Hand::button_tap:
      if (down) harness::tap_button(MOUSE_FLAG_LEFT_DOWN);
      break;
    case Hand::key_tap:
      if (down) harness::tap_key(KEY_SPACE);
      break;
  }
}

// The demos as the menu's clock reads see them.
struct DemoLog {
  struct Run {
    double start;  // s, the demo's first clock read
    double end;    // s, the menu's first clock read after it; 0 while it runs
    int level;
    Outcome outcome;   // the attempt's; escape: given way to the player or the clock
    bool label_shown;  // "Demo" at its place in some frame of play
    bool hud_shown;    // and the top line's "Lives: 3"
    bool scored;       // the demo's own score went up
    bool table_after;  // the table of best games showed after it
  };
  std::vector<Run> runs;
  bool in_demo = false;
  bool table_showing = false;

  void look() {
    const Game *game = current_game;
    if (game && !in_demo)
      runs.push_back(
          {clock_s(), 0.0, level_number(game->level), Outcome::none, false, false, false, false});
    if (!game && in_demo) runs.back().end = clock_s();
    in_demo = game != nullptr;
    table_showing = !game && script::shows_text_centred(screen, CENTRE_X, SCORES_TITLE_Y,
                                                        SCORES_TITLE, score_colour);
    if (table_showing && !runs.empty()) runs.back().table_after = true;
    if (!game) return;
    Run &run = runs.back();
    if (game->outcome != Outcome::none) run.outcome = game->outcome;
    if (score > 0) run.scored = true;
    // The screen holds the frame of play before this read.
    if (game->ship.last_time >= 0.0 && game->outcome == Outcome::none) {
      run.label_shown =
          run.label_shown ||
          script::shows_text_centred(screen, DEMO_LABEL_X, DEMO_LABEL_Y, "Demo", text_colour);
      run.hud_shown = run.hud_shown || script::shows_text(screen, 300, 0, "Lives: 3", text_colour);
    }
  }
};

struct DemoTest : HeadlessTest {
  void SetUp() override {
    HeadlessTest::SetUp();
    harness::clock_step_ms = FRAME_MS;
    mouse_z = 0;
    settings.demo = 1;
  }
  void TearDown() override {
    settings.demo = 1;
    mouse_z = 0;
  }

  // Runs the title menu with `script` at every clock read. A menu still
  // running after `limit` s of virtual time is closed, and the test fails.
  int run(const std::function<void()> &script, double limit) {
    const double give_up = clock_s() + limit;
    harness::on_clock = [&] {
      log.look();
      if (clock_s() > give_up) {
        timed_out = true;
        close_requested = true;
      }
      script();
    };
    const int choice = run_menu();
    harness::on_clock = nullptr;
    EXPECT_FALSE(timed_out) << "the menu was still running after " << limit << " s";
    return choice;
  }

  // The menu left alone until `demos` demos, each with the table after it,
  // have played; then Escape, once the menu has had a frame to see it up.
  void idle_through(size_t demos) {
    const double limit = demos * (DEMO_IDLE_SECONDS + DEMO_SECONDS + ATTRACT_SCORES_SECONDS + 5.0);
    long menu_reads = 0;
    run(
        [&] {
          if (log.runs.size() == demos && !log.in_demo && !log.table_showing &&
              log.runs.back().table_after)
            ++menu_reads;
          harness::set_key(KEY_ESC, menu_reads > 1);
        },
        limit);
  }

  DemoLog log;
  bool timed_out = false;
};

TEST_F(DemoTest, TwentySecondsOfStillnessStartADemoAndNothingShorterDoes) {
  struct Case {
    const char *name;
    bool acts;
    Hand hand;
  };
  const Case cases[] = {
      {"no input since the menu opened", false, Hand::move},
      {"a move", true, Hand::move},
      {"a click", true, Hand::left_button},
      {"a key", true, Hand::key},
      {"a turn of the wheel", true, Hand::wheel},
      {"a tap of the button", true, Hand::button_tap},
      {"a tap of a key", true, Hand::key_tap},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    harness::reset();
    harness::clock_step_ms = FRAME_MS;
    log = DemoLog();
    harness::set_mouse(600, 200, 0);  // clear of the hot spots
    double opened = -1.0, acted_at = -1.0;
    const int choice = run(
        [&] {
          if (opened < 0.0) opened = clock_s();
          // Seen starting, the demo has made its point: the window closes.
          if (log.in_demo) close_requested = true;
          if (!c.acts) return;
          if (acted_at >= 0.0) {
            use(c.hand, false);
          } else if (clock_s() - opened >= 7.0) {
            use(c.hand, true);
            acted_at = clock_s();
          }
        },
        60.0);
    EXPECT_EQ(choice, MENU_QUIT);
    ASSERT_EQ(log.runs.size(), 1u);
    // The demo's first read comes two reads after the menu frame that starts it.
    const double waited = log.runs[0].start - (c.acts ? acted_at : opened);
    EXPECT_GE(waited, DEMO_IDLE_SECONDS);
    EXPECT_LE(waited, DEMO_IDLE_SECONDS + 3 * FRAME + 1e-9);
  }
}

TEST_F(DemoTest, AnyInputEndsTheDemoInItsFrameAndChoosesNothingOnTheMenu) {
  const Hand hands[] = {Hand::move,  Hand::left_button, Hand::right_button,
                        Hand::key,   Hand::escape,      Hand::f1,
                        Hand::wheel, Hand::button_tap,  Hand::key_tap};
  for (const bool in_intro : {true, false}) {
    for (const Hand hand : hands) {
      SCOPED_TRACE(testing::Message()
                   << name_of(hand) << (in_intro ? " in the intro" : " in play"));
      harness::reset();
      harness::clock_step_ms = FRAME_MS;
      log = DemoLog();
      script::ScratchFolder folder;
      ASSERT_TRUE(folder.ready());
      harness::set_mouse(PLAY_SPOT.x, PLAY_SPOT.y, 0);
      script::Picture last_demo_frame;
      double phase_from = -1.0, acted_at = -1.0, back_at = -1.0, escape_at = -1.0;
      long drawn_after = 0;
      bool menu_drew_nothing_first = false;
      const int choice = run(
          [&] {
            const Game *game = current_game;
            if (acted_at < 0.0) {
              if (!game) return;
              const bool intro = game->ship.last_time < 0.0;
              const bool playing = !intro && game->outcome == Outcome::none;
              if (!(in_intro ? intro : playing)) return;
              if (phase_from < 0.0) phase_from = clock_s();
              if (clock_s() - phase_from < 1.0) return;
              use(hand, true);
              acted_at = clock_s();
              blit(screen, last_demo_frame.bmp, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
              return;
            }
            if (game) {
              if (harness::differing_pixels(screen, last_demo_frame.bmp) != 0) ++drawn_after;
              return;
            }
            if (back_at < 0.0) {
              back_at = clock_s();
              menu_drew_nothing_first = harness::differing_pixels(screen, last_demo_frame.bmp) == 0;
            }
            // The hand stays down on the menu for half a second, then lets
            // go; half a second later Escape quits.
            const double since = clock_s() - back_at;
            if (since >= 0.5) use(hand, false);
            if (since >= 1.0 && escape_at < 0.0) {
              escape_at = clock_s();
              harness::set_key(KEY_ESC, true);
            }
          },
          90.0);
      ASSERT_GE(acted_at, 0.0) << "no demo reached that point";
      EXPECT_EQ(drawn_after, 0) << "the demo drew frames after the input";
      EXPECT_TRUE(menu_drew_nothing_first);
      EXPECT_LE(back_at - acted_at, 5 * FRAME + 1e-9) << "the menu came back late";
      EXPECT_EQ(choice, MENU_QUIT);
      EXPECT_GE(escape_at, 0.0) << "the input that ended the demo chose on the menu";
      EXPECT_EQ(log.runs.size(), 1u);
      EXPECT_FALSE(script::ScratchFolder::has("shot.bmp"));
    }
  }
}

TEST_F(DemoTest, ClosingTheWindowDuringADemoQuits) {
  double closed_at = -1.0;
  const int choice = run(
      [&] {
        if (log.in_demo && current_game->ship.last_time >= 0.0 && closed_at < 0.0) {
          close_requested = true;
          closed_at = clock_s();
        }
      },
      60.0);
  EXPECT_EQ(choice, MENU_QUIT);
  EXPECT_GE(closed_at, 0.0);
  EXPECT_LE(clock_s() - closed_at, 5 * FRAME + 1e-9);
}

TEST_F(DemoTest, ADemoLeavesTheScoresTheRandomNumbersAndTheConfigurationAsTheyWere) {
  const std::string path = script::scratch_path("gyrovel-demo-cfg").string();
  ASSERT_FALSE(path.empty());
  const std::string config = "[Gyrovel]\nhiscore = 15\n";
  {
    std::ofstream file(path, std::ios::binary);
    ASSERT_TRUE(file << config);
  }
  push_config_state();
  set_config_file(path.c_str());

  score = 5;
  hiscore = 15;
  harness::set_mouse(600, 200, 0);
  // The demo plays until it has beaten the player's high score (or ended by
  // itself); a move then brings the menu back. The player's next random
  // numbers, queued as it starts, are still the next ones after it.
  bool queued = false, moved = false, shown = false, beaten = false;
  std::vector<int> after_demo;
  const int choice = run(
      [&] {
        if (log.in_demo && !queued) {
          harness::queue_random({11, 22, 33});
          queued = true;
        }
        if (queued && !log.in_demo && after_demo.empty()) {
          for (int i = 0; i < 3; ++i) after_demo.push_back(game_rand());
        }
        if (log.in_demo && hiscore > 15) beaten = true;
        if (!moved && (beaten || (!log.in_demo && !log.runs.empty()))) {
          use(Hand::move, true);
          moved = true;
        }
        if (!moved || log.in_demo) return;
        // The first menu frame after the demo is on the screen one read later.
        if (!shown) {
          shown = true;
          return;
        }
        EXPECT_TRUE(script::shows_text(screen, 0, 0, "Score: 5", score_colour));
        EXPECT_TRUE(script::shows_text(screen, 530, 0, "Hi: 15", score_colour));
        harness::set_key(KEY_ESC, true);
      },
      90.0);

  EXPECT_EQ(choice, MENU_QUIT);
  ASSERT_EQ(log.runs.size(), 1u);
  EXPECT_TRUE(beaten) << "the demo never beat the high score: nothing was put back";
  EXPECT_EQ(score, 5);
  EXPECT_EQ(hiscore, 15);
  EXPECT_EQ(after_demo, (std::vector<int>{11, 22, 33}));
  EXPECT_EQ(get_config_int("Gyrovel", "hiscore", -1), 15);
  std::FILE *file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char bytes[256] = {};
  const size_t read = std::fread(bytes, 1, sizeof bytes - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(bytes, read), config);
  pop_config_state();
  std::remove(path.c_str());
}

// What a demo borrows besides the scores (its pace, the hooks it steers and
// draws through) is given back too, demo after demo: the menu after it runs
// on the player's own.
TEST_F(DemoTest, EachDemoGivesBackTheHooksAndTheFpsSetting) {
  score = 5;
  hiscore = 15;
  settings.fps = 30;
  set_random_source(nullptr);
  game_srand(4242);
  set_pointer_source([] { return Pointer{1, 2, 0}; });
  const PlayersThings before = PlayersThings::now();
  for (const char *demo : {"the first demo", "the next at once"}) {
    SCOPED_TRACE(demo);
    EXPECT_TRUE(play_demo()) << "it ran its course";
    before.expect_as_now();
  }
  set_pointer_source(nullptr);
}

TEST_F(DemoTest, DemosTakeTheirLevelsInTurnShowDemoAndEndByThemselves) {
  score = 70;
  hiscore = 90;
  idle_through(5);
  ASSERT_EQ(log.runs.size(), 5u);
  constexpr int count = sizeof DEMO_LEVELS / sizeof DEMO_LEVELS[0];
  int first = 0;
  while (first < count && DEMO_LEVELS[first] != log.runs[0].level) ++first;
  ASSERT_LT(first, count) << "the first demo opened on level " << log.runs[0].level;
  for (size_t i = 0; i < log.runs.size(); ++i) {
    const DemoLog::Run &run = log.runs[i];
    SCOPED_TRACE(testing::Message() << "demo " << i << ", level " << run.level);
    EXPECT_EQ(run.level, DEMO_LEVELS[(first + i) % count]);
    EXPECT_TRUE(run.label_shown);
    EXPECT_TRUE(run.hud_shown);
    EXPECT_GT(run.end, run.start);
    EXPECT_LE(run.end - run.start, DEMO_SECONDS + 3 * FRAME);
    // Menu, demo, the table, menu: the table for its while, then the menu
    // still for the next demo's wait.
    EXPECT_TRUE(run.table_after);
    if (i > 0) {
      EXPECT_GE(run.start - log.runs[i - 1].end, ATTRACT_SCORES_SECONDS + DEMO_IDLE_SECONDS);
      EXPECT_LE(run.start - log.runs[i - 1].end,
                ATTRACT_SCORES_SECONDS + DEMO_IDLE_SECONDS + 10 * FRAME);
    }
  }
  EXPECT_EQ(score, 70);
  EXPECT_EQ(hiscore, 90);
}

TEST_F(DemoTest, WithDemosOffTheMenuWaitsForEver) {
  settings.demo = 0;
  harness::clock_step_ms = 1000;
  const double opened = clock_s();
  const int choice = run([&] { harness::set_key(KEY_ESC, clock_s() - opened > 3600.0); }, 4000.0);
  EXPECT_EQ(choice, MENU_QUIT);
  EXPECT_TRUE(log.runs.empty());
}

// How the demos end, over twenty of them at each of a fast machine's frame,
// a paced 60 Hz frame and a slow machine's; slow, so run only on request
// with --gtest_also_run_disabled_tests.
TEST_F(DemoTest, DISABLED_TwentyDemosTally) {
  for (const unsigned frame_ms : {10u, 17u, 33u}) {
    harness::reset();
    harness::clock_step_ms = frame_ms;
    log = DemoLog();
    idle_through(20);
    int ended[6] = {};
    int cut_off = 0;
    double longest = 0.0;
    for (const DemoLog::Run &run : log.runs) {
      if (run.outcome == Outcome::escape) {
        ++cut_off;
      } else {
        ++ended[static_cast<int>(run.outcome)];
      }
      if (run.end - run.start > longest) longest = run.end - run.start;
    }
    std::printf(
        "%u ms frames, %zu demos: %d cleared, %d crashed, %d timed out, %d out of pins, "
        "%d cut off at %.0f s; the longest %.1f s\n",
        frame_ms, log.runs.size(), ended[static_cast<int>(Outcome::cleared)],
        ended[static_cast<int>(Outcome::crash)], ended[static_cast<int>(Outcome::time_out)],
        ended[static_cast<int>(Outcome::out_of_pins)], cut_off, DEMO_SECONDS, longest);
  }
}

}  // namespace
