// The level table, the level intro and how it lays the items out.
#include <cstring>
#include <iterator>

#include <allegro.h>

#include "assets/resources.h"
#include "base/clock.h"
#include "game_script.h"
#include "harness.h"
#include "play/game.h"
#include "play/levels.h"
#include "screen/canvas.h"
#include "screen/text.h"
#include "storage/record.h"

namespace {

// The table is built from one pattern: four blocks of nine levels (no rocks,
// two, five, rocks dropped by clicks), each three triples (no limit, a time
// limit, a click limit), each triple asking for 1, 5 and 9 pickups.
TEST(LevelTable, RowsFollowTheBlocksTriplesAndPickupCounts) {
  const int pickups[3] = {1, 5, 9};
  const int rocks[4] = {0, 2, 5, 0};
  const int seconds[4][3] = {{10, 15, 20}, {10, 20, 30}, {10, 20, 30}, {10, 15, 20}};
  const int clicks[3] = {3, 9, 11};
  // Index 22, which is level 23, gives block 2, triple 1 and step 1: five pickups, five rocks, 20
  // seconds and no click limit.
  for (int i = 0; i < LEVEL_COUNT; ++i) {
    SCOPED_TRACE(i + 1);
    const LevelSpec &row = level_table[i];
    const int block = i / 9;
    const int triple = i % 9 / 3;
    const int step = i % 3;
    EXPECT_EQ(row.pickups_to_collect, pickups[step]);
    EXPECT_EQ(row.rocks_at_start, rocks[block]);
    EXPECT_EQ(row.add_rocks, block == 3);
    EXPECT_EQ(row.time_limit, triple == 1 ? seconds[block][step] : 0);
    EXPECT_EQ(row.click_limit, triple == 2 ? clicks[step] : 0);
  }
}

TEST(LevelTable, CaptionsIntroduceEachNewIdea) {
  struct Caption {
    int level;
    const char *text;
  };
  const Caption captions[] = {
      {1, "Collect one"}, {2, "Collect five"},  {3, "Collect nine"}, {4, "Time limit"},
      {7, "Pin limit"},   {10, "Beware rocks"}, {13, "Time limit"},  {16, "Pin limit"},
      {19, "More rocks"}, {22, "Time limit"},   {25, "Pin limit"},   {28, "Add rocks"},
  };
  // A single cursor walks the captions, so they must stay sorted by level. A level that is not the
  // cursor's next entry is expected to have a null caption, which also catches a caption added to
  // the table but not here.
  int next = 0;
  for (int level = 1; level <= LEVEL_COUNT; ++level) {
    SCOPED_TRACE(level);
    const char *caption = level_table[level - 1].caption;
    if (next < static_cast<int>(std::size(captions)) && captions[next].level == level) {
      ASSERT_NE(caption, nullptr);
      EXPECT_STREQ(caption, captions[next].text);
      ++next;
    } else {
      EXPECT_EQ(caption, nullptr);
    }
  }
}

// The table holds one row more than LEVEL_COUNT, so reading index LEVEL_COUNT is valid.
// level_number() works from a row's address and gives its index plus one.
TEST(LevelTable, EndsWithAnEmptyRowAndNumbersRowsFromOne) {
  const LevelSpec &end = level_table[LEVEL_COUNT];
  EXPECT_EQ(end.pickups_to_collect, 0);
  EXPECT_EQ(end.rocks_at_start, 0);
  EXPECT_EQ(end.click_limit, 0);
  EXPECT_EQ(end.time_limit, 0);
  EXPECT_FALSE(end.add_rocks);
  EXPECT_EQ(end.caption, nullptr);
  EXPECT_EQ(level_number(&level_table[0]), 1);
  EXPECT_EQ(level_number(&level_table[LEVEL_COUNT - 1]), LEVEL_COUNT);
}

// ------------------------------------------------------------------ intros

struct IntroTest : GameTest {};

TEST_F(IntroTest, IntroShowsLevelNumberCaptionAndScoreLineForFiveSeconds) {
  struct Case {
    int level;
    const char *text;
  };
  const Case cases[] = {
      {1, "Level 1. Collect one"},
      {5, "Level 5. "},  // no caption: a trailing blank, which moves the centred text
      {28, "Level 28. Add rocks"},
      {36, "Level 36. "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Drops the previous case's hook, which refers to that case's local variables, and zeroes the
    // scores, so the scores have to be set after it.
    harness::reset();
    score = 120;
    hiscore = 450;
    game().level = &level_table[c.level - 1];
    script::Picture expected;
    textout_centre(expected.bmp, game_font, c.text, CENTRE_X, CENTRE_Y, text_colour);
    draw_score_line(expected.bmp);
    long matching_rests = 0;
    // Comparing at each rest shows that the intro stays on the screen for the whole wait, not just
    // at its end. The clock step is 0 here, so time passes through rests alone; fifty of them
    // covering 5000 ms average at least 100 ms.
    harness::on_rest = [&](unsigned) {
      if (harness::differing_pixels(screen, expected.bmp) == 0) ++matching_rests;
    };
    const std::uint64_t start = harness::clock_ms;
    start_level(game());
    EXPECT_EQ(matching_rests, 50);
    EXPECT_GE(harness::clock_ms - start, 5000u);
  }
}

TEST_F(IntroTest, IntroLaysOutPickupAndRockInTurnAndMakesTheLevelsItemsLive) {
  // Twenty spots near the centre, inside the ship's circle: each is taken at the first try.
  int spots[2 * ITEM_COUNT][2];
  // The spots form two rows of ten: i = 13 gives x = 280 + 8 * 3 = 304 and y = 220 + 30 = 250. No
  // two are equal, so an item that took the wrong spot would show.
  for (int i = 0; i < 2 * ITEM_COUNT; ++i) {
    spots[i][0] = 280 + 8 * (i % 10);
    spots[i][1] = 220 + 30 * (i / 10);
    script::queue_spot(spots[i][0], spots[i][1]);
  }
  game().level = &level_table[19];  // five pickups, five rocks
  start_level(game());
  // Pickup i takes spot 2i and rock i the one after it: for i = 3 these are spots 6 and 7, at
  // (328, 220) and (336, 220). All the items get a position, but just the first five of each kind
  // become active.
  for (int i = 0; i < ITEM_COUNT; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(game().pickups[i].x, spots[2 * i][0]);
    EXPECT_EQ(game().pickups[i].y, spots[2 * i][1]);
    EXPECT_EQ(game().rocks[i].x, spots[2 * i + 1][0]);
    EXPECT_EQ(game().rocks[i].y, spots[2 * i + 1][1]);
    EXPECT_EQ(game().pickups[i].active, i < 5);
    EXPECT_EQ(game().rocks[i].active, i < 5);
  }
  EXPECT_EQ(game().pickups_left, 5);
  EXPECT_EQ(game().rocks_placed, 5);
  EXPECT_EQ(game().clicks_left, 0);
}

TEST_F(IntroTest, ClickCutsTheIntroShortAndEveryAttemptStartsAfresh) {
  game().level = &level_table[34];  // nine pins, rocks dropped by clicks
  // These leftovers of an earlier attempt all differ from the values expected below, so a field
  // that start_attempt() failed to set would be noticed.
  game().rocks_placed = 7;
  game().clicks_left = -3;
  game().button_held = true;
  game().chain_value = 40;
  game().outcome = Outcome::crash;
  // The harness counts a rest before calling this hook, so the button is up during the first rest
  // and down from the second, and the intro has to end right there.
  harness::on_rest = [](unsigned) { harness::set_mouse(10, 10, harness::rest_count >= 2); };
  start_level(game());
  EXPECT_EQ(harness::rest_count, 2);
  start_attempt(game());
  EXPECT_EQ(game().rocks_placed, 0);
  EXPECT_EQ(game().clicks_left, 9);
  EXPECT_FALSE(game().button_held);
  EXPECT_EQ(game().chain_value, 10);
  EXPECT_EQ(game().outcome, Outcome::none);
  // Index 34 has no time limit, so the deadline is the starting time itself. The comparison can be
  // exact because the clock stands still between the two reads.
  EXPECT_EQ(game().deadline, now_seconds());
}

}  // namespace
