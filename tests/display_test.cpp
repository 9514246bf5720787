// Fullscreen and the sound's controls: where the picture goes on a screen
// of any size, the pointer mapped back to the game's pixels, F11 and M
// latched apart from the game's readings, answered by every screen the
// player sees and by no game played without a window, a switch that takes
// no time of the game, the notice drawn over the copy only, the mute, and
// what the keys save.
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <allegro.h>

#include "app/attract.h"
#include "app/best_games_screen.h"
#include "app/credits.h"
#include "app/menu.h"
#include "app/replays.h"
#include "assets/resources.h"
#include "base/clock.h"
#include "base/hud.h"
#include "base/input.h"
#include "base/random.h"
#include "base/sound.h"
#include "base/window_scale.h"
#include "game_script.h"
#include "harness.h"
#include "play/demo.h"
#include "play/ending.h"
#include "play/game.h"
#include "replay_script.h"
#include "screen/canvas.h"
#include "screen/display.h"
#include "screen/frame.h"
#include "screen/notice.h"
#include "storage/settings.h"
#include "temp_folder.h"

namespace {

TEST(Fullscreen, ThePictureIsCentredAtTheLargestWholeScaleThatFits) {
  struct Case {
    int width, height;
    bool fullscreen;  // false: no room, a window instead
    int scale, left, top;
  };
  const Case cases[] = {
      {1920, 1080, true, 2, 320, 60},  {1366, 768, true, 1, 363, 144},
      {3840, 2160, true, 4, 640, 120}, {2560, 1440, true, 3, 320, 0},
      {640, 480, true, 1, 0, 0},       {1080, 1920, true, 1, 220, 720},  // on its side
      {800, 400, false, 2, 0, 0},      {0, 0, false, 2, 0, 0},           // too short; size unknown
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const DisplayMode mode = plan_display(true, 2, c.width, c.height);
    EXPECT_EQ(mode.fullscreen, c.fullscreen);
    EXPECT_EQ(mode.picture_scale, c.scale);
    EXPECT_EQ(mode.left, c.left);
    EXPECT_EQ(mode.top, c.top);
    if (c.fullscreen) {
      EXPECT_EQ(mode.width, c.width);
      EXPECT_EQ(mode.height, c.height);
    } else {
      EXPECT_EQ(mode.width, 2 * SCREEN_WIDTH);  // the window at its own scale
    }
    EXPECT_EQ(mode.scale, 2) << "the window's scale is kept for the way back";
  }
}

// A click on the black border lands at the picture's nearest edge, where the
// game draws its pointer.
TEST(Fullscreen, AScreenPixelMapsToTheGamePixelUnderItOrTheNearestEdge) {
  struct Case {
    int x, y;
    int game_x, game_y;
  };
  // 1920 x 1080 at scale 2: the picture spans 320..1599 and 60..1019.
  const Case cases[] = {
      {320, 60, 0, 0},       {321, 61, 0, 0},     {322, 62, 1, 1}, {1599, 1019, 639, 479},
      {960, 540, 320, 240},  {0, 0, 0, 0},        {319, 59, 0, 0}, {1919, 1079, 639, 479},
      {1600, 500, 639, 220}, {100, 1020, 0, 479},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const Pointer p = window_to_game(Pointer{c.x, c.y, 1}, 2, 320, 60);
    EXPECT_EQ(p.x, c.game_x);
    EXPECT_EQ(p.y, c.game_y);
    EXPECT_EQ(p.buttons, 1);
  }
  // Back and forth between scales, the pointer stays on its game pixel.
  for (const int scale : {1, 2, 3, 4}) {
    const Pointer there = game_to_window(Pointer{123, 456, 0}, scale, 77, 9);
    const Pointer back = window_to_game(there, scale, 77, 9);
    EXPECT_EQ(back.x, 123);
    EXPECT_EQ(back.y, 456);
  }
}

class Controls : public HeadlessTest {
protected:
  void TearDown() override {
    key_shifts = 0;
    take_controls();
  }
};

TEST_F(Controls, F11AltEnterAndMAreControlsAndNoneOfTheGamesKeys) {
  key_shifts = 0;
  take_controls();
  harness::tap_key(KEY_F11);
  EXPECT_EQ(take_controls(), unsigned{CONTROL_FULLSCREEN});
  EXPECT_EQ(take_controls(), 0u) << "a look takes them";
  harness::tap_key(KEY_M);
  EXPECT_EQ(take_controls(), unsigned{CONTROL_MUTE});

  // Enter is a control only while Alt is down.
  harness::tap_key(KEY_ENTER);
  EXPECT_EQ(take_controls(), 0u);
  key_shifts = KB_ALT_FLAG;
  harness::tap_key(KEY_ENTER);
  EXPECT_EQ(take_controls(), unsigned{CONTROL_FULLSCREEN});
  key_shifts = 0;

  // A key the system repeats while held switches once.
  on_key_event(KEY_F11);
  on_key_event(KEY_F11);
  on_key_event(KEY_F11);
  EXPECT_EQ(take_controls(), unsigned{CONTROL_FULLSCREEN});
  on_key_event(KEY_F11);
  EXPECT_EQ(take_controls(), 0u);
  on_key_event(KEY_F11 | 0x80);

  // Neither a reading of the game nor a sign of the player's return to a demo.
  forget_presses();
  read_hands();
  harness::tap_key(KEY_F11);
  harness::tap_key(KEY_M);
  harness::set_key(KEY_F11, true);
  const Input input = read_input();
  EXPECT_EQ(input.keys_pressed, 0u);
  EXPECT_EQ(input.keys_down, 0u);
  EXPECT_FALSE(read_hands().pressing);
  harness::set_key(KEY_F11, false);
}

// The library's screen switch, played by the test: it takes `SWITCH_MS` of
// the scripted clock and makes the screen the size asked for.
constexpr unsigned SWITCH_MS = 700;
int screens_opened = 0;
BITMAP *opened_screen = nullptr;  // the last screen it made
bool refuse_fullscreen = false;   // as a desktop that will not be covered
bool scripted_opener(int width, int height, bool fullscreen) {
  harness::clock_ms += SWITCH_MS;
  if (fullscreen && refuse_fullscreen) return false;
  destroy_bitmap(screen);
  screen = opened_screen = create_bitmap(width, height);
  clear_bitmap(screen);
  ++screens_opened;
  return true;
}

// A short game of two levels, recorded and kept in `folder` to be watched.
std::string short_replay_in(const script::TempFolder &folder) {
  const std::string replay = folder.file("game.gvr");
  script::write_bytes(replay, replay_script::record({5, 17, 0, 2, {}}).file);
  return replay;
}

class Switching : public HeadlessTest {
protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    take_controls();
    set_screen_opener(scripted_opener, 1920, 1080);
    if (is_fullscreen()) switch_fullscreen();
    screens_opened = 0;
  }
  void TearDown() override {
    clear_notice();
    take_controls();
    refuse_fullscreen = false;
    harness::set_key(KEY_ESC, false);
    set_screen_opener(nullptr);
    destroy_bitmap(screen);
    screen = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    start_scaled_frames(1);
    set_sound_level(MAX_VOLUME, false);
  }
};

// F11 twice and M twice in the middle of a game: the game's readings, its
// score and frames are those of the same game played without them, though
// each switch took 0.7 s. The player's mouse is scripted where a player's
// hand would keep it: on the same game pixel, wherever the picture is.
TEST_F(Switching, ASwitchIsNoReadingAndTakesNoTimeOfTheGame) {
  struct Run {
    std::vector<std::uint8_t> file;
    GameResult result;
    std::uint64_t clock_ms;
  };
  const auto record = [](bool switching) {
    harness::reset();
    game_srand(21);
    set_random_source(nullptr);
    long frames = 0;
    // The hand moves at each frame's first look at the clock, in the
    // window's pixels as they are then.
    harness::on_clock = [&frames] {
      const int x = 100 + static_cast<int>(frames * 7 % 400);
      const int y = 100 + static_cast<int>(frames * 3 % 300);
      const Pointer at = game_to_window(Pointer{x, y, 0}, window_scale, picture_left, picture_top);
      harness::set_mouse(at.x, at.y, 0);
    };
    harness::on_frame = [&frames, switching] {
      ++frames;
      harness::clock_ms += 17;
      if (frames % 45 == 0) harness::tap_button(MOUSE_FLAG_LEFT_DOWN);
      if (frames == 900) harness::set_key(KEY_ESC, true);
      if (!switching) return;
      if (frames == 100 || frames == 400) harness::tap_key(KEY_F11);
      if (frames == 250 || frames == 600) harness::tap_key(KEY_M);
    };
    Run run{};
    ScoreHint hints[SCORE_HINT_COUNT];
    run.result = play_recorded_game(hints);
    run.clock_ms = harness::clock_ms;
    run.file = last_recording();
    harness::set_key(KEY_ESC, false);
    return run;
  };
  const Run plain = record(false);
  const Run switched = record(true);
  EXPECT_EQ(screens_opened, 2);
  EXPECT_FALSE(is_fullscreen()) << "F11 twice: back in the window";
  EXPECT_FALSE(sound_muted()) << "M twice: sound on again";
  ASSERT_FALSE(plain.file.empty());
  EXPECT_GT(plain.result.frames, 700);
  EXPECT_EQ(switched.result.score, plain.result.score);
  EXPECT_EQ(switched.result.frames, plain.result.frames);
  EXPECT_GE(switched.clock_ms, plain.clock_ms + 2 * SWITCH_MS) << "the switches took their time";
  EXPECT_TRUE(switched.file == plain.file) << "the recorded readings differ";
}

// A switch during the game's own pause resumes nothing but itself: the
// pause goes on, and its time is still no time of the game.
TEST_F(Switching, ASwitchInAPauseLeavesThePause) {
  const double before = now_seconds();
  pause_clock();
  harness::tap_key(KEY_F11);
  answer_controls();
  EXPECT_TRUE(is_fullscreen());
  harness::clock_ms += 5000;
  EXPECT_EQ(now_seconds(), before) << "the pause ended with the switch";
  resume_clock();
  harness::clock_ms += 1000;
  EXPECT_EQ(now_seconds(), before + 1.0);
}

// In fullscreen the picture is copied at its scale into the middle of a
// black screen; the notice shows over the copy's foot, never in the back
// buffer, and goes after its time, also on a screen that waits.
TEST_F(Switching, FullscreenShowsThePictureCentredWithTheNoticeOverTheCopyOnly) {
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    hline(back_buffer, 0, y, SCREEN_WIDTH - 1, makecol(0, 0, 200));
  script::Picture game_frame;
  blit(back_buffer, game_frame.bmp, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
  harness::tap_key(KEY_F11);
  answer_controls();
  ASSERT_TRUE(is_fullscreen());
  ASSERT_EQ(screen->w, 1920);
  EXPECT_EQ(window_scale, 2);
  const int blue = makecol(0, 0, 200);
  EXPECT_EQ(getpixel(screen, 319, 500), 0) << "black around the picture";
  EXPECT_EQ(getpixel(screen, 320, 500), blue);
  EXPECT_EQ(getpixel(screen, 1599, 60), blue);
  EXPECT_EQ(getpixel(screen, 1600, 60), 0);
  EXPECT_EQ(getpixel(screen, 900, 59), 0);
  ASSERT_NE(current_notice(), nullptr);
  // The notice's black box at the middle of the foot, over the blue.
  EXPECT_EQ(getpixel(screen, 960, 1019), 0);
  EXPECT_EQ(getpixel(screen, 960, 1019 - 2 * 16), blue);
  EXPECT_EQ(harness::differing_pixels(back_buffer, game_frame.bmp), 0);

  // A waiting screen (no frames) answers at its next step: the notice's end redraws it.
  harness::clock_ms += 2500;
  answer_controls();
  EXPECT_EQ(current_notice(), nullptr);
  EXPECT_EQ(getpixel(screen, 960, 1019), blue);
}

TEST_F(Switching, MuteIsSilenceAtOnceAndVolumeScalesEverySound) {
  set_sound_level(60, false);
  EXPECT_EQ(sample_volume(), 153);
  harness::tap_key(KEY_M);
  answer_controls();
  EXPECT_TRUE(sound_muted());
  EXPECT_EQ(sample_volume(), 0);
  EXPECT_STREQ(current_notice(), "Sound off");
  harness::tap_key(KEY_M);
  answer_controls();
  EXPECT_FALSE(sound_muted());
  EXPECT_STREQ(current_notice(), "Sound on, volume 60");
  for (const auto &[volume, library] : {std::pair{0, 0}, {1, 3}, {50, 128}, {100, 255}}) {
    set_sound_level(volume, false);
    EXPECT_EQ(sample_volume(), library) << volume;
  }
}

// Every screen the player sees answers M at its next step: a frame of the
// menu, of play, of an ending or of the table, a step of the pause, of an
// intro, of the credits or of the wait after an ending, and the demo and a
// replay watched, which are games of their own. M comes at the third step
// and the sound must be off by the fifth, the screen still showing.
TEST_F(Switching, EveryScreenThePlayerSeesAnswersTheKeysAtItsNextStep) {
  const script::TempFolder folder("gyrovel-controls");
  ASSERT_TRUE(folder.ready());
  const std::string replay = short_replay_in(folder);

  enum class Step { frame, rest };
  ScoreHint hints[SCORE_HINT_COUNT];
  const auto a_game = [] {
    static Game game;
    game = Game();
    game.ship.update(now_seconds());
    return &game;
  };
  const struct {
    const char *screen;
    Step step;
    std::function<void()> run;
    std::function<void()> end;  // at the sixth step; none: it ends by itself
  } screens[] = {
      {"the menu", Step::frame, [] { run_menu(); }, [] { harness::tap_key(KEY_ESC); }},
      {"a game's frames", Step::frame, [&hints] { play_game(hints); },
       [] { harness::set_key(KEY_ESC, true); }},
      {"the pause", Step::rest, [&] { pause_play(*a_game()); }, [] { harness::tap_key(KEY_P); }},
      {"a level's intro", Step::rest, [&] { start_level(*a_game()); }, nullptr},
      {"an ending's frames", Step::frame, [&] { end_attempt(*a_game(), Outcome::crash); }, nullptr},
      {"the wait after an ending", Step::rest, [&] { end_attempt(*a_game(), Outcome::crash); },
       nullptr},
      {"the credits", Step::rest, [] { show_credits(); }, nullptr},
      {"the table", Step::frame, [] { show_scores(false); }, [] { harness::tap_key(KEY_ESC); }},
      {"the demo", Step::frame, [] { play_demo(); }, [] { harness::set_mouse(40, 40, 0); }},
      {"a replay watched", Step::frame, [&replay] { watch_replay(replay); },
       [] { harness::set_key(KEY_ESC, true); }},
  };
  for (const auto &s : screens) {
    SCOPED_TRACE(s.screen);
    harness::reset();
    clear_notice();
    long steps = 0;
    bool off_at_fifth = false;
    const auto step = [&] {
      ++steps;
      if (steps == 3) harness::tap_key(KEY_M);
      if (steps == 5) off_at_fifth = sound_muted() && current_notice() != nullptr;
      if (steps == 6 && s.end) s.end();
    };
    harness::on_frame = [&] {
      harness::clock_ms += 17;
      if (s.step == Step::frame) step();
    };
    harness::on_rest = [&](unsigned) {
      if (s.step == Step::rest) step();
    };
    s.run();
    harness::set_key(KEY_ESC, false);
    ASSERT_GE(steps, 6) << "the screen ended too soon to tell";
    EXPECT_TRUE(off_at_fifth) << "M was not answered at the next step";
    EXPECT_TRUE(sound_muted());
    EXPECT_EQ(take_controls(), 0u);
  }
}

// A replay verified without a window, as the table does inside the running
// game and --scores --verify outside it, answers no key: F11 pressed before
// and M in the middle wait, latched, for the player's own screen, which is
// as it was.
TEST_F(Switching, AVerificationAnswersNoKeyAndLeavesThePressesWaiting) {
  const replay_script::Recording rec = replay_script::record({5, 17, 0, 2, {}});
  ASSERT_FALSE(rec.file.empty());
  harness::reset();
  BITMAP *const players_screen = screen;
  harness::tap_key(KEY_F11);
  long frames = 0;
  harness::on_frame = [&frames] {
    if (++frames == 50) harness::tap_key(KEY_M);
  };
  const Verdict v = verify_replay(rec.file.data(), rec.file.size());
  EXPECT_TRUE(v.matches()) << v.why_not();
  EXPECT_GT(frames, 50);
  EXPECT_EQ(screens_opened, 0);
  EXPECT_FALSE(is_fullscreen());
  EXPECT_EQ(screen, players_screen);
  EXPECT_FALSE(sound_muted());
  EXPECT_EQ(current_notice(), nullptr);
  EXPECT_EQ(take_controls(), unsigned{CONTROL_FULLSCREEN | CONTROL_MUTE});
}

// F11 while the demo plays or a replay is watched opens a new screen, and
// that screen is the player's afterwards: the game that is not the player's
// puts back none it borrowed, as it never swapped it.
TEST_F(Switching, AScreenSwitchedToDuringTheDemoOrAReplayStays) {
  const script::TempFolder folder("gyrovel-controls");
  ASSERT_TRUE(folder.ready());
  const std::string replay = short_replay_in(folder);
  const struct {
    const char *what;
    std::function<void()> run;
    std::function<void()> end;
  } games[] = {
      {"the demo", [] { play_demo(); }, [] { harness::set_mouse(40, 40, 0); }},
      {"a replay watched", [&replay] { watch_replay(replay); },
       [] { harness::set_key(KEY_ESC, true); }},
  };
  for (const auto &g : games) {
    SCOPED_TRACE(g.what);
    harness::reset();
    if (is_fullscreen()) switch_fullscreen();
    long frames = 0;
    harness::on_frame = [&] {
      harness::clock_ms += 17;
      if (++frames == 10) harness::tap_key(KEY_F11);
      if (frames == 30) g.end();
    };
    g.run();
    harness::set_key(KEY_ESC, false);
    ASSERT_GE(frames, 30);
    EXPECT_TRUE(is_fullscreen());
    EXPECT_EQ(screen, opened_screen) << "the screen the switch opened is gone";
    EXPECT_EQ(screen->w, 1920);
  }
}

// Fullscreen asked for but refused at start-up: the game runs in a window,
// says so, and the file keeps the player's ask until a switch, which saves
// what the screen then is. M saves the sound's own state the same way.
TEST_F(Switching, TheKeysSaveWhatTheScreenAndTheSoundAreNow) {
  const script::TempFolder folder("gyrovel-controls");
  ASSERT_TRUE(folder.ready());
  const std::string path = folder.file("gyrovel.cfg");
  const std::string asked = "[Gyrovel]\nfullscreen = 1\nmute = 1\n";
  std::ofstream(path, std::ios::binary) << asked;
  const auto bytes = [&path] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  reset_settings();
  settings.fps = 0;
  settings.fullscreen = 1;
  settings.mute = 1;
  set_sound_level(settings.volume, settings.mute != 0);
  refuse_fullscreen = true;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(open_display());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot cover the screen"),
            std::string::npos);
  EXPECT_FALSE(is_fullscreen());
  std::string why;
  ASSERT_TRUE(save_remembered_settings(path, why)) << why;
  EXPECT_EQ(bytes(), asked) << "no switch yet: the ask stays";

  refuse_fullscreen = false;
  harness::tap_key(KEY_F11);
  answer_controls();
  ASSERT_TRUE(is_fullscreen());
  harness::set_key(KEY_F11, false);
  on_key_event(KEY_F11 | 0x80);
  harness::tap_key(KEY_F11);
  answer_controls();
  EXPECT_FALSE(is_fullscreen());
  harness::tap_key(KEY_M);
  answer_controls();
  EXPECT_FALSE(sound_muted());
  ASSERT_TRUE(save_remembered_settings(path, why)) << why;
  EXPECT_EQ(bytes(), "[Gyrovel]\nfullscreen = 0\nmute = 0\n");
  EXPECT_EQ(settings.fullscreen, 1) << "the setting is what was asked at the start";
  reset_settings();
}

}  // namespace

namespace {

// The demo's and a replay's label at the foot and a notice read at once: the
// notice takes the last rows of the copy, the label sits on the line above.
class FootLine : public HeadlessTest {
protected:
  void TearDown() override { clear_notice(); }
};

TEST_F(FootLine, TheLabelAndANoticeBothShow) {
  ASSERT_TRUE(start_scaled_frames(1));
  const Demo demo{nullptr, nullptr};
  const struct {
    bool demo;
    const char *label;
    const char *notice;
  } cases[] = {
      {true, "Demo", "Sound off"},
      {false, "Replay", "Fullscreen: F11 for a window"},
      {false, "Replay", "Sound on, volume 100"},
  };
  const int notice_y = NOTICE_TOP + (NOTICE_ROWS - text_height(game_font)) / 2;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.notice);
    Game game;
    game.demo = c.demo ? &demo : nullptr;
    game.replay = !c.demo;
    replay_label = c.label;
    clear_to_color(back_buffer, makecol(0, 0, 0));
    draw_demo_label(game, back_buffer);
    show_notice(c.notice);
    copy_to_screen();
    EXPECT_TRUE(
        script::shows_text_centred(screen, DEMO_LABEL_X, DEMO_LABEL_Y, c.label, text_colour));
    EXPECT_TRUE(script::shows_text_centred(screen, CENTRE_X, notice_y, c.notice, text_colour));
  }
  replay_label = "Replay";
}

}  // namespace
