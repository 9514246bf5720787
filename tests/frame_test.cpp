// Paced frames: the menu, play and an ending at a set rate on the scripted
// clock, where every rest moves the clock by what it asked for.
#include <functional>
#include <optional>
#include <vector>

#include <allegro.h>

#include "app/menu.h"
#include "base/clock.h"
#include "harness.h"
#include "objects/score_hint.h"
#include "play/ending.h"
#include "play/game.h"
#include "screen/frame.h"
#include "storage/settings.h"

namespace {

constexpr std::uint64_t SECOND_MS = 1000;
constexpr unsigned WORK_MS = 2;  // what each clock read costs: frames take time

struct FrameTest : HeadlessTest {
  std::vector<std::uint64_t> shown;  // the clock at each copy to the screen
  ScoreHint hints[SCORE_HINT_COUNT];
  std::optional<Game> slot;

  void SetUp() override {
    HeadlessTest::SetUp();
    start(60);
  }
  // A clean slate at `fps` frames a second.
  void start(int fps) {
    harness::reset();
    settings.fps = fps;
    harness::clock_step_ms = WORK_MS;
    shown.clear();
    harness::on_frame = [this] { shown.push_back(harness::clock_ms); };
  }

  // A game on an empty field, its attempt running.
  Game &fresh_game() {
    slot.emplace();
    for (Item &item : slot->pickups) item.active = false;
    for (Item &item : slot->rocks) item.active = false;
    start_attempt(*slot);
    return *slot;
  }

  long frames_before(std::uint64_t until) const {
    long n = 0;
    for (std::uint64_t t : shown) n += t < until;
    return n;
  }
};

// Runs a screen's frames for at least a second of the clock.
struct Screen {
  const char *name;
  std::function<void(FrameTest &)> run;
};

const Screen screens[] = {
    {"menu",
     [](FrameTest &) {
       const std::uint64_t end = harness::clock_ms + SECOND_MS;
       harness::on_clock = [end] {
         if (harness::clock_ms >= end) harness::set_key(KEY_ESC, true);
       };
       run_menu();
     }},
    {"play",
     [](FrameTest &t) {
       Game &game = t.fresh_game();
       const std::uint64_t end = harness::clock_ms + SECOND_MS;
       while (harness::clock_ms < end) play_frame(game, t.hints);
     }},
    {"ending",
     [](FrameTest &t) {
       // An Escape's spin-down lasts over three seconds, with no pause after.
       Game &game = t.fresh_game();
       game.ship.update(now_seconds());
       end_attempt(game, Outcome::escape);
     }},
};

TEST_F(FrameTest, AtSixtyASecondOfEveryScreenHoldsSixtyEvenFrames) {
  for (const Screen &screen : screens) {
    SCOPED_TRACE(screen.name);
    start(60);
    screen.run(*this);
    ASSERT_GE(shown.size(), 2u);
    const long frames = frames_before(shown.front() + SECOND_MS);
    EXPECT_GE(frames, 59);
    EXPECT_LE(frames, 61);
    // The first frame starts the schedule: the second is due a whole frame
    // after its wait began, and shows once its own work is done.
    for (std::size_t i = 2; i < shown.size(); ++i) {
      const std::uint64_t gap = shown[i] - shown[i - 1];
      ASSERT_GE(gap, 16u) << "frame " << i;
      ASSERT_LE(gap, 17u) << "frame " << i;
    }
  }
}

TEST_F(FrameTest, UnpacedFramesNeverRest) {
  for (const Screen &screen : screens) {
    SCOPED_TRACE(screen.name);
    start(0);
    screen.run(*this);
    EXPECT_GT(shown.size(), 100u);
    EXPECT_EQ(harness::rest_count, 0);
  }
}

TEST_F(FrameTest, LateFrameIsFollowedByEvenFramesNotABurst) {
  constexpr std::size_t LATE = 10;
  harness::on_frame = [this] {
    shown.push_back(harness::clock_ms);
    if (shown.size() == LATE) harness::clock_ms += 50;  // this frame took 50 ms more
  };
  Game &game = fresh_game();
  while (shown.size() < LATE + 30) play_frame(game, hints);
  // The frame after the late one waits a whole frame, as after the first
  // frame of all; then the spacing is even again.
  EXPECT_GE(shown[LATE] - shown[LATE - 1], 16u);
  for (std::size_t i = LATE + 1; i < shown.size(); ++i) {
    const std::uint64_t gap = shown[i] - shown[i - 1];
    ASSERT_GE(gap, 16u) << "frame " << i;
    ASSERT_LE(gap, 17u) << "frame " << i;
  }
}

TEST_F(FrameTest, AtSixtyAScoreHintRisesSixtyPixelsInItsSecond) {
  Game &game = fresh_game();
  game.pickups_left = 2;
  game.ship.update(now_seconds());
  Item &pickup = game.pickups[0];
  pickup.x = game.ship.x;
  pickup.y = game.ship.y;
  pickup.active = true;
  play_frame(game, hints);
  ASSERT_TRUE(hints[0].active);
  const int start_y = pickup.y;
  while (hints[0].active) play_frame(game, hints);
  const int rise = start_y - hints[0].y;
  EXPECT_GE(rise, 59);
  EXPECT_LE(rise, 61);
}

}  // namespace
