// Frames of play on a scripted clock, and whole games through play_game.
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <allegro.h>

#include "assets/resources.h"
#include "base/clock.h"
#include "base/hud.h"
#include "base/input.h"
#include "fx/particles.h"
#include "game_script.h"
#include "harness.h"
#include "objects/score_hint.h"
#include "play/demo.h"
#include "play/ending.h"
#include "play/game.h"
#include "play/levels.h"
#include "screen/canvas.h"
#include "storage/record.h"
#include "storage/settings.h"

namespace {

// Where the ship stands while the clock stands still: the start of its first orbit.
constexpr int SHIP_X = SHIP_START_X;
constexpr int SHIP_Y = SHIP_START_Y;
// Spots well clear of the ship for clicks and items that must not touch it.
constexpr int FAR_X = 100;
constexpr int FAR_Y = 400;

// The game driven a frame at a time.
struct PlayTest : GameTest {
  long attempt_start_ms = 0;

  // A new game's first attempt at level `number`, started on a whole second
  // of the clock, with every item taken off the field for the test to lay out.
  void begin(int number) {
    new_game();
    game().level = &level_table[number - 1];
    start_level(game());
    harness::clock_ms = (harness::clock_ms / 1000 + 1) * 1000;
    attempt_start_ms = static_cast<long>(harness::clock_ms);
    start_attempt(game());
    clear_field();
  }
  static void put(Item &item, int x, int y) {
    item.x = x;
    item.y = y;
    item.active = true;
  }
  void frame() { play_frame(game(), hints); }
  // A press in one frame and the release in the next.
  void click(int x, int y) {
    harness::set_mouse(x, y, 1);
    frame();
    harness::set_mouse(x, y, 0);
    frame();
  }
  // The top line's text in its slot and colour, or nothing in the slot.
  bool shows(int slot, const char *text) {
    const int ink = HUD_TEXTS[slot].score_ink ? score_colour : text_colour;
    return script::shows_text(screen, HUD_TEXTS[slot].x, HUD_Y, text, ink);
  }
  bool slot_blank(int slot) {
    const int x = HUD_TEXTS[slot].x;
    return script::box_free_of(screen, x, HUD_Y, hud_slot_end(slot) - x, text_height(game_font),
                               text_colour);
  }
};

// ------------------------------------------------------------------ clicks

TEST_F(PlayTest, HeldButtonCountsOnceAndAnyButtonCounts) {
  for (int buttons : {1, 2, 4, 3}) {
    SCOPED_TRACE(buttons);
    begin(1);
    score = 5;
    harness::set_mouse(FAR_X, FAR_Y, buttons);
    frame();
    frame();
    frame();
    EXPECT_EQ(game().clicks_left, -1);
    EXPECT_EQ(score, 4);
    harness::set_mouse(FAR_X, FAR_Y, 0);
    frame();
    harness::set_mouse(FAR_X, FAR_Y, buttons);
    frame();
    EXPECT_EQ(game().clicks_left, -2);
    EXPECT_EQ(score, 3);
    harness::set_mouse(FAR_X, FAR_Y, 0);
  }
}

// Presses that come and go between two frames, as the library's callbacks
// report them: mouse_b never shows them down when a frame reads it.
struct TapCase {
  const char *name;
  int held;   // buttons down from before the taps (already counted)
  int taps;   // presses and releases of the left button between two frames
  bool down;  // the last tap is still down at the next frame, and stays down
  int clicks;
};

TEST_F(PlayTest, PressesBetweenTwoFramesCountOnce) {
  const TapCase cases[] = {
      {"a tap", 0, 1, false, 1},
      {"three taps", 0, 3, false, 1},
      {"a tap while the right button is held", 2, 1, false, 1},
      {"a press still down at the next frame", 0, 1, true, 1},
  };
  for (const TapCase &c : cases) {
    SCOPED_TRACE(c.name);
    begin(1);
    score = 5;
    harness::set_mouse(FAR_X, FAR_Y, c.held);
    frame();
    const int score_before = score;
    const int clicks_before = game().clicks_left;
    harness::set_mouse(FAR_X + 60, FAR_Y, c.held);
    for (int i = 0; i < c.taps; ++i) harness::tap_button(MOUSE_FLAG_LEFT_DOWN);
    if (c.down) harness::set_mouse(FAR_X + 60, FAR_Y, c.held | 1);
    // The frame that reads the press already shows the ship on its new orbit.
    frame();
    EXPECT_EQ(game().ship.pivot_x, FAR_X + 60);
    const double to_pivot = std::hypot(game().ship.x - (FAR_X + 60), game().ship.y - FAR_Y);
    EXPECT_NEAR(to_pivot, game().ship.radius, 1.5);
    frame();
    frame();
    EXPECT_EQ(clicks_before - game().clicks_left, c.clicks);
    EXPECT_EQ(score_before - score, c.clicks);
    harness::set_mouse(FAR_X, FAR_Y, 0);
  }
  // Each button's tap counts as the left one's.
  for (const int flag : {MOUSE_FLAG_RIGHT_DOWN, MOUSE_FLAG_MIDDLE_DOWN}) {
    SCOPED_TRACE(flag);
    begin(1);
    frame();
    harness::tap_button(flag);
    frame();
    EXPECT_EQ(game().clicks_left, -1);
  }
}

// A key pressed and let go between two frames, key[] never showing it down.
TEST_F(PlayTest, KeyTapsBetweenTwoFramesAct) {
  script::ScratchFolder folder;
  ASSERT_TRUE(folder.ready());
  begin(2);
  frame();
  harness::tap_key(KEY_F1);
  frame();
  EXPECT_TRUE(folder.has("shot.bmp"));
  std::remove("shot.bmp");
  frame();
  EXPECT_FALSE(folder.has("shot.bmp")) << "one tap, one screenshot";
  // Held down, a key repeats; it still counts once.
  on_key_event(KEY_F1);
  frame();
  std::remove("shot.bmp");
  on_key_event(KEY_F1);
  frame();
  EXPECT_FALSE(folder.has("shot.bmp")) << "a repeat of a held key counted as a press";
  on_key_event(KEY_F1 | 0x80);

  long rests = 0;
  harness::on_rest = [&](unsigned) {
    harness::tap_key(KEY_P);
    if (++rests > 10) harness::set_key(KEY_ESC, true);  // a lost tap fails, never hangs
  };
  harness::tap_key(KEY_P);
  frame();
  EXPECT_EQ(rests, 1);
  EXPECT_EQ(game().outcome, Outcome::none);

  harness::on_rest = nullptr;
  harness::tap_key(KEY_ESC);
  frame();
  EXPECT_EQ(game().outcome, Outcome::escape);
}

TEST_F(PlayTest, ClickCostsAPointButNeverTakesTheScoreBelowZero) {
  begin(1);
  score = 1;
  click(FAR_X, FAR_Y);
  EXPECT_EQ(score, 0);
  click(FAR_X + 50, FAR_Y);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(game().clicks_left, -2);
  EXPECT_EQ(game().ship.pivot_x, FAR_X + 50);
  EXPECT_EQ(game().ship.pivot_y, FAR_Y);
}

TEST_F(PlayTest, ClickOnAnAddRocksLevelMovesThePivotAndDropsARockOnIt) {
  begin(28);
  frame();
  click(320, 200);
  EXPECT_EQ(game().ship.pivot_x, 320);
  EXPECT_EQ(game().ship.pivot_y, 200);
  EXPECT_EQ(game().rocks_placed, 1);
  EXPECT_TRUE(game().rocks[0].active);
  EXPECT_EQ(game().rocks[0].x, 320);
  EXPECT_EQ(game().rocks[0].y, 200);
  EXPECT_EQ(game().outcome, Outcome::none);
}

TEST_F(PlayTest, DeadZoneClickCostsCountsAndDropsARockThatCrashesTheShip) {
  begin(28);
  frame();
  score = 5;
  game().chain_value = 30;
  harness::set_mouse(SHIP_X + 10, SHIP_Y, 1);
  frame();

  EXPECT_EQ(game().ship.pivot_x, CENTRE_X);
  EXPECT_EQ(game().ship.pivot_y, CENTRE_Y);
  EXPECT_EQ(score, 4);
  EXPECT_EQ(game().clicks_left, -1);
  EXPECT_EQ(game().chain_value, 10);
  EXPECT_EQ(game().rocks_placed, 1);
  EXPECT_EQ(game().rocks[0].x, SHIP_X + 10);
  EXPECT_EQ(game().rocks[0].y, SHIP_Y);
  // Dropped on the ship, the rock is hit in the frame that dropped it.
  EXPECT_FALSE(game().rocks[0].active);
  EXPECT_EQ(game().outcome, Outcome::crash);
  EXPECT_EQ(harness::sounds, std::vector<const SAMPLE *>{crash_sample});
}

TEST_F(PlayTest, EleventhClickOfAnAttemptDropsNoRock) {
  begin(29);
  frame();
  for (int i = 0; i < ITEM_COUNT; ++i) click(40 + 60 * i, 420);
  ASSERT_EQ(game().rocks_placed, ITEM_COUNT);
  for (int i = 0; i < ITEM_COUNT; ++i) {
    EXPECT_TRUE(game().rocks[i].active) << i;
    EXPECT_EQ(game().rocks[i].x, 40 + 60 * i) << i;
  }

  click(600, 300);
  EXPECT_EQ(game().rocks_placed, ITEM_COUNT);
  for (const Item &rock : game().rocks) EXPECT_FALSE(rock.x == 600 && rock.y == 300);
  EXPECT_EQ(game().clicks_left, -11);
  EXPECT_EQ(game().ship.pivot_x, 600);
  EXPECT_EQ(game().outcome, Outcome::none);
}

// ------------------------------------------------------------ click allowance

TEST_F(PlayTest, ClickWithTheAllowanceSpentDoesNothingAndEndsTheAttempt) {
  begin(35);  // nine pins, rocks dropped by clicks
  frame();
  for (int i = 0; i < 9; ++i) click(40 + 60 * i, 420);
  ASSERT_EQ(game().clicks_left, 0);
  ASSERT_EQ(game().outcome, Outcome::none);
  EXPECT_TRUE(shows(HUD_PINS, "Pins: 0"));

  put(game().pickups[0], SHIP_X, SHIP_Y);
  frame();
  ASSERT_EQ(score, 10);
  const int pivot_x = game().ship.pivot_x;
  const int pivot_y = game().ship.pivot_y;

  harness::set_mouse(500, 300, 1);
  frame();
  EXPECT_EQ(game().outcome, Outcome::out_of_pins);
  EXPECT_EQ(score, 10);
  EXPECT_EQ(game().ship.pivot_x, pivot_x);
  EXPECT_EQ(game().ship.pivot_y, pivot_y);
  EXPECT_EQ(game().rocks_placed, 9);
  EXPECT_FALSE(game().rocks[9].active);
  EXPECT_EQ(game().chain_value, 20);
  EXPECT_EQ(game().clicks_left, 0);
  EXPECT_TRUE(shows(HUD_PINS, "Pins: 0"));
}

TEST_F(PlayTest, WithoutAClickLimitTheCountFallsUnseen) {
  begin(1);
  for (int i = 0; i < 4; ++i) click(40 + 60 * i, 420);
  EXPECT_EQ(game().clicks_left, -4);
  EXPECT_EQ(game().outcome, Outcome::none);
  EXPECT_TRUE(slot_blank(HUD_PINS));
}

// --------------------------------------------------------- pickups and rocks

TEST_F(PlayTest, ChainScoresTenTwentyThirtyUntilAClickOrANewAttempt) {
  begin(3);
  frame();
  put(game().pickups[0], SHIP_X, SHIP_Y);
  frame();
  EXPECT_EQ(score, 10);
  put(game().pickups[1], SHIP_X + 8, SHIP_Y);
  put(game().pickups[2], SHIP_X + 8, SHIP_Y);
  frame();
  EXPECT_EQ(score, 60);
  EXPECT_EQ(game().pickups_left, 6);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(hints[i].active) << i;
    EXPECT_EQ(hints[i].value, 10 * (i + 1)) << i;
    EXPECT_EQ(hints[i].x, i == 0 ? SHIP_X : SHIP_X + 8) << i;
  }
  EXPECT_EQ(harness::sounds,
            (std::vector<const SAMPLE *>{pickup_sample, pickup_sample, pickup_sample}));

  // The click comes first in its frame: the pickup after it starts a new chain.
  put(game().pickups[3], SHIP_X, SHIP_Y);
  harness::set_mouse(FAR_X, FAR_Y, 1);
  frame();
  EXPECT_EQ(score, 60 - 1 + 10);

  start_attempt(game());
  put(game().pickups[4], game().ship.x, game().ship.y);
  frame();
  EXPECT_EQ(score, 69 + 10);
}

TEST_F(PlayTest, PickupWhileAllTenHintsShowStillScores) {
  begin(2);
  for (ScoreHint &hint : hints) hint.start(50, 300, 999);
  put(game().pickups[0], SHIP_X, SHIP_Y);
  frame();
  EXPECT_EQ(score, 10);
  EXPECT_EQ(game().pickups_left, 4);
  for (const ScoreHint &hint : hints) EXPECT_EQ(hint.value, 999);
}

TEST_F(PlayTest, HintShowsOnceMoreInTheFrameThatEndsIt) {
  begin(2);
  hints[4].start(500, 300, 30);
  frame();
  EXPECT_TRUE(script::shows_text_centred(screen, 500, 300, "30", text_colour));
  harness::clock_ms += 1000;
  frame();
  EXPECT_FALSE(hints[4].active);
  EXPECT_TRUE(script::shows_text_centred(screen, 500, 299, "30", text_colour));
  frame();
  EXPECT_TRUE(script::box_free_of(screen, 480, 280, 40, 40, text_colour));
}

TEST_F(PlayTest, PickupAndRockInOneFrameScoreAndCrash) {
  begin(10);  // one pickup: this one clears the level
  put(game().pickups[0], SHIP_X, SHIP_Y);
  put(game().rocks[0], SHIP_X, SHIP_Y);
  frame();
  EXPECT_EQ(score, 10);
  EXPECT_EQ(game().pickups_left, 0);
  EXPECT_EQ(game().outcome, Outcome::crash);
  EXPECT_EQ(harness::sounds, (std::vector<const SAMPLE *>{pickup_sample, crash_sample}));
}

TEST_F(PlayTest, EveryRockTouchedInAFrameSoundsAndVanishes) {
  begin(19);
  put(game().rocks[0], SHIP_X, SHIP_Y);
  put(game().rocks[1], FAR_X, FAR_Y);
  put(game().rocks[2], SHIP_X + 5, SHIP_Y);
  frame();
  EXPECT_EQ(game().outcome, Outcome::crash);
  EXPECT_FALSE(game().rocks[0].active);
  EXPECT_TRUE(game().rocks[1].active);
  EXPECT_FALSE(game().rocks[2].active);
  EXPECT_EQ(harness::sounds, (std::vector<const SAMPLE *>{crash_sample, crash_sample}));
}

struct PrecedenceCase {
  const char *name;
  int level;
  bool pickup, rock, escape, late, spent_click;
  Outcome expected;
};

TEST_F(PlayTest, OutcomePrecedenceFollowsTheOrderOfTheFrame) {
  const PrecedenceCase cases[] = {
      {"time-out beats all", 13, true, true, true, true, false, Outcome::time_out},
      {"time-out beats a clear", 13, true, false, false, true, false, Outcome::time_out},
      {"Escape beats a crash", 13, true, true, true, false, false, Outcome::escape},
      {"Escape beats a clear", 13, true, false, true, false, false, Outcome::escape},
      {"crash beats a clear", 13, true, true, false, false, false, Outcome::crash},
      {"clear beats out of pins", 16, true, false, false, false, true, Outcome::cleared},
      {"crash beats out of pins", 16, false, true, false, false, true, Outcome::crash},
      {"Escape beats out of pins", 16, false, false, true, false, true, Outcome::escape},
      {"out of pins alone", 16, false, false, false, false, true, Outcome::out_of_pins},
  };
  for (const PrecedenceCase &c : cases) {
    SCOPED_TRACE(c.name);
    begin(c.level);
    if (c.pickup) put(game().pickups[0], SHIP_X, SHIP_Y);
    if (c.rock) put(game().rocks[0], SHIP_X, SHIP_Y);
    harness::set_key(KEY_ESC, c.escape);
    if (c.late) harness::clock_ms += 10001;
    if (c.spent_click) {
      game().clicks_left = 0;
      harness::set_mouse(FAR_X, FAR_Y, 1);
    }
    frame();
    EXPECT_EQ(game().outcome, c.expected);
    harness::set_key(KEY_ESC, false);
    harness::set_mouse(FAR_X, FAR_Y, 0);
  }
}

// ----------------------------------------------------------------- the HUD

struct TimeCase {
  long after_ms;
  const char *shown;
  Outcome outcome;
};

TEST_F(PlayTest, TimeShowsWholeSecondsLeftAndRunsOutOnlyPastTheDeadline) {
  const TimeCase cases[] = {
      {0, "Time: 10", Outcome::none},        {1, "Time: 9", Outcome::none},
      {1000, "Time: 9", Outcome::none},      {9999, "Time: 0", Outcome::none},
      {10000, "Time: 0", Outcome::none},     {10001, "Time: 0", Outcome::time_out},
      {10999, "Time: 0", Outcome::time_out},
  };
  for (const TimeCase &c : cases) {
    SCOPED_TRACE(c.after_ms);
    begin(4);
    harness::clock_ms = static_cast<std::uint64_t>(attempt_start_ms + c.after_ms);
    frame();
    EXPECT_TRUE(shows(HUD_TIME, c.shown));
    EXPECT_EQ(game().outcome, c.outcome);
  }
}

TEST_F(PlayTest, HudShowsPinsTimeAndLivesOnlyWhereTheLevelHasThem) {
  begin(7);
  game().lives = 2;
  click(FAR_X, FAR_Y);
  EXPECT_TRUE(shows(HUD_PINS, "Pins: 2"));
  EXPECT_TRUE(shows(HUD_LIVES, "Lives: 2"));
  EXPECT_TRUE(shows(HUD_SCORE, "Score: 0"));
  EXPECT_TRUE(slot_blank(HUD_TIME));

  begin(4);
  frame();
  EXPECT_TRUE(shows(HUD_TIME, "Time: 10"));
  EXPECT_TRUE(slot_blank(HUD_PINS));

  begin(1);
  game().lives = 0;
  frame();
  EXPECT_TRUE(slot_blank(HUD_TIME));
  EXPECT_TRUE(shows(HUD_LIVES, "Lives: 0"));
}

TEST_F(PlayTest, HighScoreOnScreenCatchesUpOneFrameLate) {
  begin(2);
  put(game().pickups[0], SHIP_X, SHIP_Y);
  frame();
  EXPECT_TRUE(shows(HUD_SCORE, "Score: 10"));
  EXPECT_TRUE(shows(HUD_HI, "Hi: 0"));
  EXPECT_EQ(hiscore, 10);
  frame();
  EXPECT_TRUE(shows(HUD_HI, "Hi: 10"));
}

// A save that cannot wait for the frame's end (the display's loss) takes the
// score the frame showed, not the high score that takes it after the wait;
// in a demo or a replay it keeps nothing, the player's record being put aside.
TEST_F(PlayTest, ThePlayersRecordInTheMiddleOfAFrameIsTheScoreItShowed) {
  const Demo demo{&level_table[1], [](double) { return false; }};
  struct Case {
    const char *kind;
    const Demo *demo;
    bool replay;
    int record;
  };
  for (const Case &c : {Case{"the player's game", nullptr, false, 10},
                        Case{"a replay", nullptr, true, -1}, Case{"a demo", &demo, false, -1}}) {
    SCOPED_TRACE(c.kind);
    harness::reset();
    begin(2);
    game().demo = c.demo;
    game().replay = c.replay;
    put(game().pickups[0], SHIP_X, SHIP_Y);
    int in_the_wait = -2;
    int hiscore_in_the_wait = -2;
    harness::on_frame = [&] {
      in_the_wait = players_record(&game());
      hiscore_in_the_wait = hiscore;
    };
    frame();
    harness::on_frame = nullptr;
    EXPECT_EQ(hiscore_in_the_wait, 0);
    EXPECT_EQ(in_the_wait, c.record);
  }
  // Between games, the record as it stands.
  hiscore = 25;
  EXPECT_EQ(players_record(nullptr), 25);
}

// ------------------------------------------------------------- screenshots

TEST_F(PlayTest, F1RewritesShotBmpWithTheWholeFrameEveryFrame) {
  script::ScratchFolder folder;
  ASSERT_TRUE(folder.ready());
  begin(10);
  put(game().pickups[0], 500, 400);
  put(game().rocks[0], FAR_X, FAR_Y);
  harness::set_mouse(200, 300, 0);
  frame();
  EXPECT_FALSE(folder.has("shot.bmp"));

  harness::set_key(KEY_F1, true);
  for (int x : {200, 260}) {
    SCOPED_TRACE(x);
    harness::set_mouse(x, 300, 0);
    frame();
    BITMAP *shot = load_bitmap("shot.bmp", nullptr);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(harness::differing_pixels(shot, screen), 0);
    destroy_bitmap(shot);
    std::remove("shot.bmp");
  }
}

TEST_F(PlayTest, F1SavesNothingInIntrosEndingsOrPauses) {
  script::ScratchFolder folder;
  ASSERT_TRUE(folder.ready());
  harness::set_key(KEY_F1, true);
  harness::clock_step_ms = 10;
  begin(10);
  EXPECT_FALSE(folder.has("shot.bmp"));
  game().ship.update(now_seconds());
  EXPECT_TRUE(end_attempt(game(), Outcome::crash));
  EXPECT_FALSE(folder.has("shot.bmp"));
}

// ------------------------------------------------------------------- pause

// Everything a player sees move, kept to compare two runs of one attempt.
struct Snapshot {
  explicit Snapshot(const Game &game, const ScoreHint *hints)
      : ship_x(game.ship.x),
        ship_y(game.ship.y),
        angle(game.ship.angle),
        seconds_left(game.deadline - now_seconds()),
        score(::score),
        pool(particles->pool, particles->pool + particles->size),
        picture(create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT)) {
    for (int i = 0; i < SCORE_HINT_COUNT; ++i) hint_y.push_back(hints[i].y);
    for (int i = 0; i < SCORE_HINT_COUNT; ++i) hint_expiry.push_back(hints[i].expiry);
    blit(screen, picture, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
  }
  ~Snapshot() { destroy_bitmap(picture); }
  Snapshot(const Snapshot &) = delete;
  Snapshot &operator=(const Snapshot &) = delete;

  int ship_x, ship_y;
  double angle;
  double seconds_left;
  int score;
  std::vector<Particle> pool;
  std::vector<int> hint_y;
  std::vector<double> hint_expiry;
  BITMAP *picture;
};

// Unpaced, so that every rest is the pause's own.
struct PauseTest : PlayTest {
  // Pauses with P after the frame now running and lets `paused_ms` of the
  // scripted clock pass in the pause, then P again.
  void pause_with_p_for(unsigned paused_ms) {
    harness::set_key(KEY_P, true);
    const std::uint64_t until = harness::clock_ms + paused_ms;
    harness::on_rest = [until](unsigned) { harness::set_key(KEY_P, harness::clock_ms >= until); };
  }
  void stop_scripting() {
    harness::on_rest = nullptr;
    harness::set_key(KEY_P, false);
  }
};

TEST_F(PauseTest, TenSecondsPausedLeaveTheAttemptWhereAnUnpausedOneWouldBe) {
  constexpr int FRAMES = 40;
  constexpr int PAUSE_AFTER = 15;
  // Level 5: five pickups against a 15 s clock. The first pickup lies on the
  // ship, so a hint rises and the trail burns through the pause.
  auto play = [&](bool pause) {
    particles->cursor = 0;
    begin(5);
    put(game().pickups[0], SHIP_X, SHIP_Y);
    put(game().pickups[1], FAR_X, FAR_Y);
    for (int i = 1; i <= FRAMES; ++i) {
      harness::clock_ms += 17;
      if (pause && i == PAUSE_AFTER) pause_with_p_for(10000);
      frame();
      if (pause && i == PAUSE_AFTER) stop_scripting();
    }
    return std::make_unique<Snapshot>(game(), hints);
  };
  const auto unpaused = play(false);
  const std::uint64_t unpaused_ms = harness::clock_ms - attempt_start_ms;
  harness::reset();
  for (ScoreHint &hint : hints) hint = ScoreHint();
  const auto paused = play(true);
  ASSERT_GE(harness::clock_ms - attempt_start_ms, unpaused_ms + 10000) << "no pause";

  EXPECT_EQ(paused->ship_x, unpaused->ship_x);
  EXPECT_EQ(paused->ship_y, unpaused->ship_y);
  EXPECT_EQ(paused->angle, unpaused->angle);
  EXPECT_EQ(paused->seconds_left, unpaused->seconds_left);
  EXPECT_EQ(paused->score, 10);
  EXPECT_EQ(paused->hint_y, unpaused->hint_y);
  EXPECT_EQ(paused->hint_expiry, unpaused->hint_expiry);
  ASSERT_EQ(paused->pool.size(), unpaused->pool.size());
  int live = 0;
  for (std::size_t i = 0; i < paused->pool.size(); ++i) {
    const Particle &a = paused->pool[i];
    const Particle &b = unpaused->pool[i];
    EXPECT_EQ(a.active, b.active) << i;
    if (!a.active) continue;
    ++live;
    EXPECT_EQ(a.x, b.x) << i;
    EXPECT_EQ(a.y, b.y) << i;
    EXPECT_EQ(a.life, b.life) << i;
  }
  EXPECT_GT(live, 0);
  EXPECT_TRUE(shows(HUD_TIME, "Time: 14"));
  EXPECT_EQ(harness::differing_pixels(paused->picture, unpaused->picture), 0);
}

TEST_F(PauseTest, PauseShowsTheLastFrameWithPausedAndSleeps) {
  begin(2);
  put(game().pickups[0], FAR_X, FAR_Y);
  harness::set_mouse(200, 300, 0);
  frame();
  script::Picture expected;
  blit(screen, expected.bmp, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
  textout_centre(expected.bmp, game_font, "Paused", CENTRE_X, CENTRE_Y, text_colour);

  int differing = -1;
  long rests = 0;
  long reads_before = 0, reads_in_pause = -1;
  harness::set_key(KEY_P, true);
  harness::on_rest = [&](unsigned) {
    if (++rests == 1) {
      differing = harness::differing_pixels(screen, expected.bmp);
      reads_before = harness::clock_reads;
    }
    if (rests == 200) reads_in_pause = harness::clock_reads - reads_before;
    harness::set_key(KEY_P, rests >= 200);  // let go, then press again
  };
  frame();
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(reads_in_pause, 0) << "the pause watched the clock instead of sleeping";
  EXPECT_EQ(rests, 200);
  EXPECT_EQ(game().outcome, Outcome::none);
}

// What starts a pause at the end of a frame of play, and what does not.
struct PauseCause {
  const char *name;
  bool p_down_before;  // P held down through the previous frame
  bool p_down;
  bool focus_lost;
  bool pauses;
};

TEST_F(PauseTest, PAndFocusLossPauseOnceAndAHeldPDoesNot) {
  const PauseCause cases[] = {
      {"a fresh press of P", false, true, false, true},
      {"the window lost the focus", false, false, true, true},
      {"P held since the frame before", true, true, false, false},
      {"nothing", false, false, false, false},
  };
  for (const PauseCause &c : cases) {
    SCOPED_TRACE(c.name);
    harness::reset();
    begin(2);
    harness::set_key(KEY_P, c.p_down_before);
    frame();
    harness::set_key(KEY_P, c.p_down);
    focus_lost = c.focus_lost;
    bool paused = false;
    harness::on_rest = [&](unsigned) {
      paused = true;
      harness::set_key(KEY_ESC, true);  // leaves the pause at once
    };
    frame();
    EXPECT_EQ(paused, c.pauses);
    EXPECT_FALSE(focus_lost);
  }
  // P held from the intro into the attempt's first frame pauses nothing.
  harness::reset();
  harness::set_key(KEY_P, true);
  begin(2);
  bool paused = false;
  harness::on_rest = [&](unsigned) { paused = true; };
  frame();
  EXPECT_FALSE(paused);
}

TEST_F(PauseTest, ResumingClickIsNoClickOfPlay) {
  begin(8);  // nine pins
  score = 20;
  harness::set_mouse(FAR_X, FAR_Y, 0);
  frame();
  const int pivot_x = game().ship.pivot_x;
  const int pivot_y = game().ship.pivot_y;
  harness::set_key(KEY_P, true);
  long rests = 0;
  harness::on_rest = [&](unsigned) {
    harness::set_key(KEY_P, false);
    if (++rests == 3) harness::set_mouse(FAR_X, FAR_Y, 1);
  };
  frame();
  EXPECT_EQ(rests, 3);
  stop_scripting();
  frame();  // the resuming click is still down
  harness::set_mouse(FAR_X, FAR_Y, 0);
  frame();
  EXPECT_EQ(game().ship.pivot_x, pivot_x);
  EXPECT_EQ(game().ship.pivot_y, pivot_y);
  EXPECT_EQ(score, 20);
  EXPECT_EQ(game().clicks_left, 9);
  EXPECT_TRUE(shows(HUD_PINS, "Pins: 9"));
  click(FAR_X, FAR_Y);  // the next one counts
  EXPECT_EQ(score, 19);
  EXPECT_EQ(game().ship.pivot_x, FAR_X);
}

TEST_F(PauseTest, TapsEndThePauseAndTheResumingTapIsNoClickOfPlay) {
  const int tap_flags[] = {0, MOUSE_FLAG_LEFT_DOWN, MOUSE_FLAG_RIGHT_DOWN};  // 0: P
  for (const int flag : tap_flags) {
    SCOPED_TRACE(flag);
    harness::reset();
    begin(8);  // nine pins
    score = 20;
    harness::set_mouse(FAR_X, FAR_Y, 0);
    frame();
    const int pivot_x = game().ship.pivot_x;
    long rests = 0;
    harness::on_rest = [&](unsigned) {
      if (++rests > 10) harness::set_key(KEY_ESC, true);  // a lost tap fails, never hangs
      if (rests != 3) return;
      if (flag) {
        harness::tap_button(flag);
      } else {
        harness::tap_key(KEY_P);
      }
    };
    harness::tap_key(KEY_P);
    frame();
    EXPECT_EQ(rests, 3);
    harness::on_rest = [&](unsigned) { ++rests; };
    frame();
    frame();
    EXPECT_EQ(rests, 3) << "paused again";
    EXPECT_EQ(game().ship.pivot_x, pivot_x);
    EXPECT_EQ(score, 20);
    EXPECT_EQ(game().clicks_left, 9);
  }
}

struct LeavePauseCase {
  const char *name;
  bool close_button;
  bool spin_down;  // the ship spins down before the game ends
};

TEST_F(PauseTest, EscapeOrTheCloseButtonInAPauseEndTheGame) {
  const LeavePauseCase cases[] = {
      {"Escape", false, true},
      {"close button", true, false},
  };
  for (const LeavePauseCase &c : cases) {
    SCOPED_TRACE(c.name);
    harness::reset();
    begin(2);
    frame();
    harness::set_key(KEY_P, true);
    long rests = 0;
    harness::on_rest = [&](unsigned) {
      harness::set_key(KEY_P, false);
      if (++rests < 5) return;
      if (c.close_button) {
        close_requested = true;
      } else {
        harness::set_key(KEY_ESC, true);
      }
    };
    frame();
    EXPECT_EQ(rests, 5);
    EXPECT_EQ(game().outcome, Outcome::escape);
    harness::on_rest = nullptr;
    harness::clock_step_ms = 10;
    long ending_frames = 0;
    harness::on_frame = [&] { ++ending_frames; };
    EXPECT_FALSE(end_attempt(game(), game().outcome));
    EXPECT_EQ(ending_frames > 0, c.spin_down);
    EXPECT_EQ(game().lives, START_LIVES);
  }
}

// ------------------------------------------------------------- whole games

// Whole games through play_game, which makes a game of its own: the
// fixture's game lends only its score hints.
struct WholeGameTest : GameTest {};

TEST_F(WholeGameTest, ClickThatCutsTheIntroShortIsTheAttemptsFirstClick) {
  harness::clock_step_ms = 1;
  harness::clock_read_limit = 100000;  // a game that fails to end fails the test
  harness::on_rest = [](unsigned) {
    if (harness::rest_count == 2) harness::set_mouse(200, 300, 1);
  };
  bool seen = false;
  long rests_in_intro = -1;
  int pivot_x = 0, pivot_y = 0, clicks_left = 0;
  harness::on_clock = [&] {
    const Game *g = current_game;
    // The ship has taken its first update: one frame has run.
    if (!g || seen || g->ship.last_time < 0) return;
    seen = true;
    rests_in_intro = harness::rest_count;
    pivot_x = g->ship.pivot_x;
    pivot_y = g->ship.pivot_y;
    clicks_left = g->clicks_left;
    harness::set_key(KEY_ESC, true);
  };
  play_game(hints);
  ASSERT_TRUE(seen);
  EXPECT_EQ(rests_in_intro, 2);
  EXPECT_EQ(pivot_x, 200);
  EXPECT_EQ(pivot_y, 300);
  EXPECT_EQ(clicks_left, -1);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(current_game, nullptr);
}

// Escape and the window's close button both end the game with no banner, no
// pause and no life lost; Escape lets the ship spin down first, closing the
// window ends it at once.
struct LeaveCase {
  const char *name;
  bool close_button;
  bool in_intro;
  long intro_rests;  // in the intro: where the wait notices
};

TEST_F(WholeGameTest, EscapeOrCloseEndsTheGameWithNoPauseAndNoLifeLost) {
  const LeaveCase cases[] = {
      {"Escape in the intro", false, true, 2},  // Escape waits for the button seen up
      {"close in the intro", true, true, 1},
      {"Escape in play", false, false, 0},
      {"close in play", true, false, 0},
  };
  for (const LeaveCase &c : cases) {
    SCOPED_TRACE(c.name);
    harness::reset();
    harness::clock_step_ms = 1;
    harness::clock_read_limit = 100000;
    auto leave = [&] {
      if (c.close_button) {
        close_requested = true;
      } else {
        harness::set_key(KEY_ESC, true);
      }
    };
    if (c.in_intro) {
      harness::on_rest = [&](unsigned) {
        if (harness::rest_count == 1) leave();
      };
    }
    long play_frames = 0;
    long ending_frames = 0;
    long rests_at_first_frame = -1;
    Outcome ended = Outcome::none;
    int lives = -1;
    harness::on_frame = [&] {
      const Game *g = current_game;
      if (!g) return;
      if (rests_at_first_frame < 0) rests_at_first_frame = harness::rest_count;
      if (g->outcome == Outcome::none) {
        if (++play_frames == 5 && !c.in_intro) leave();
      } else if (ended == Outcome::none) {
        ended = g->outcome;  // the frame that saw it
        lives = g->lives;
      } else {
        ++ending_frames;
      }
    };
    play_game(hints);
    EXPECT_EQ(ended, Outcome::escape);
    EXPECT_EQ(lives, START_LIVES);
    EXPECT_EQ(play_frames, c.in_intro ? 0 : 5);
    if (c.in_intro) {
      EXPECT_EQ(rests_at_first_frame, c.intro_rests);
    }
    if (c.close_button) {
      EXPECT_EQ(ending_frames, 0) << "the ship spun down before the game closed";
    } else {
      EXPECT_GT(ending_frames, 0) << "no spin-down after Escape";
    }
    EXPECT_EQ(harness::rest_count, rests_at_first_frame);
    EXPECT_TRUE(
        script::box_free_of(screen, 200, CENTRE_Y, 240, text_height(game_font), text_colour));
    EXPECT_EQ(current_game, nullptr);
  }
}

// A player who steers through each pickup in turn: it clicks halfway between
// the ship and the pickup, so the new circle runs through both. From level
// `idle_from` on it stops playing and lets the clock run.
struct MidpointPlayer {
  explicit MidpointPlayer(int idle_from) : idle_from(idle_from) {}

  int idle_from;
  Outcome last = Outcome::none;
  long reads_in_attempt = 0;
  int target = -1;
  long since_click = 0;
  std::vector<Outcome> endings;
  std::vector<int> lives_at_ending;
  std::vector<int> levels_at_ending;
  bool ending_started = false;  // until the first rest after an attempt ended

  void on_clock() {
    const Game *g = current_game;
    if (!g) return;
    if (g->outcome != last) {
      if (g->outcome != Outcome::none) {
        ending_started = true;
        endings.push_back(g->outcome);
        lives_at_ending.push_back(g->lives);
        levels_at_ending.push_back(level_number(g->level));
      }
      reads_in_attempt = 0;
      last = g->outcome;
    }
    const bool idle = level_number(g->level) >= idle_from;
    if (idle) harness::clock_ms += 40;
    if (mouse_b) {
      harness::set_mouse(mouse_x, mouse_y, 0);
      return;
    }
    // Steer only once the attempt's first update has put the ship back on its circle.
    if (g->outcome != Outcome::none || idle || g->ship.last_time < 0 || ++reads_in_attempt < 3)
      return;
    int next = -1;
    for (int i = 0; i < ITEM_COUNT && next < 0; ++i)
      if (g->pickups[i].active) next = i;
    if (next < 0) return;
    if (next == target && ++since_click < 800) return;
    target = next;
    since_click = 0;
    harness::set_mouse((g->ship.x + g->pickups[next].x) / 2, (g->ship.y + g->pickups[next].y) / 2,
                       1);
  }
};

TEST_F(WholeGameTest, GameFromLevelOneEndsAtTheFourthLoss) {
  harness::clock_step_ms = 1;
  harness::clock_read_limit = 200000;
  MidpointPlayer pilot(4);
  harness::on_clock = [&] { pilot.on_clock(); };
  int banners = 0;
  harness::on_rest = [&](unsigned) {
    // The first rest after an ending is in its pause, under the last ending frame.
    if (!pilot.ending_started) return;
    pilot.ending_started = false;
    const char *banner = pilot.last == Outcome::time_out ? "Time Out!" : "Well Done!";
    if (script::shows_text_centred(screen, CENTRE_X, CENTRE_Y, banner, text_colour)) ++banners;
  };
  play_game(hints);

  const std::vector<Outcome> endings{Outcome::cleared,  Outcome::cleared,  Outcome::cleared,
                                     Outcome::time_out, Outcome::time_out, Outcome::time_out,
                                     Outcome::time_out};
  EXPECT_EQ(pilot.endings, endings);
  EXPECT_EQ(pilot.levels_at_ending, (std::vector<int>{1, 2, 3, 4, 4, 4, 4}));
  EXPECT_EQ(pilot.lives_at_ending, (std::vector<int>{3, 3, 3, 3, 2, 1, 0}));
  EXPECT_EQ(banners, 7);
  EXPECT_GT(score, 0);
  EXPECT_EQ(hiscore, score);
  EXPECT_EQ(current_game, nullptr);
}

}  // namespace
