#include "play/game.h"

#include <algorithm>

#include <allegro.h>

#include "assets/resources.h"
#include "base/clock.h"
#include "base/hud.h"
#include "base/input.h"
#include "base/sound.h"
#include "fx/particles.h"
#include "objects/score_hint.h"
#include "play/demo.h"
#include "play/ending.h"
#include "play/levels.h"
#include "screen/canvas.h"
#include "screen/frame.h"
#include "screen/text.h"
#include "storage/paths.h"
#include "storage/record.h"

const Game *current_game = nullptr;
std::string screenshot_path = SCREENSHOT_NAME;

namespace {

constexpr double INTRO_SECONDS = 5.0;

// A chain of pickups without a click in between scores 10, 20, 30, ...
constexpr int CHAIN_START = 10;  // points
constexpr int CHAIN_STEP = 10;   // points

constexpr unsigned PAUSE_STEP_MS = 20;  // how often the pause looks at the keys and buttons

void lay_out(const Ship &ship, Item &item, bool live) {
  place_off_orbit(ship, item.x, item.y);
  item.active = live;
}

void fresh_click(Game &game, const Pointer &pointer) {
  // With the allowance used up the click is refused, and the attempt is lost.
  if (game.level->click_limit > 0 && game.clicks_left <= 0) {
    game.outcome = Outcome::out_of_pins;
    return;
  }
  const int x = pointer.x;
  const int y = pointer.y;
  if (score > 0) --score;
  game.ship.set_pivot(x, y);
  // The rock lands on the new pivot even when the pivot itself stays put.
  if (game.level->add_rocks && game.rocks_placed < ITEM_COUNT) {
    Item &rock = game.rocks[game.rocks_placed++];
    rock.x = x;
    rock.y = y;
    rock.active = true;
  }
  --game.clicks_left;
  game.chain_value = CHAIN_START;
}

void collect(Game &game, Item &pickup, ScoreHint *score_hints) {
  play_sound(pickup_sample);
  score += game.chain_value;
  // With every hint still on show the points count all the same, unseen.
  for (int i = 0; i < SCORE_HINT_COUNT; ++i) {
    if (!score_hints[i].active) {
      score_hints[i].start(pickup.x, pickup.y, game.chain_value);
      break;
    }
  }
  game.chain_value += CHAIN_STEP;
  pickup.active = false;
  if (--game.pickups_left == 0) game.outcome = Outcome::cleared;
}

void hit_rock(Game &game, Item &rock) {
  play_sound(crash_sample);
  game.outcome = Outcome::crash;
  rock.active = false;
}

void draw_hud(const Game &game, double now) {
  const LevelSpec &level = *game.level;
  if (level.click_limit > 0) draw_hud_text(back_buffer, HUD_PINS, game.clicks_left);
  if (level.time_limit > 0) {
    const int seconds_left = static_cast<int>(game.deadline - now);
    draw_hud_text(back_buffer, HUD_TIME, seconds_left);
  }
  draw_hud_text(back_buffer, HUD_LIVES, game.lives);
}

// Draws the field and meets what the ship flies into, in one pass: every
// live item is drawn in the frame that collects or hits it, and the ones
// after it are still tested.
void draw_and_meet(Game &game, ScoreHint *score_hints, double now) {
  clear_bitmap(back_buffer);
  particles->draw(back_buffer);
  game.ship.draw(back_buffer);
  for (Item &pickup : game.pickups) {
    if (!pickup.active) continue;
    pickup.draw(back_buffer);
    if (collides(game.ship, pickup)) collect(game, pickup, score_hints);
  }
  for (Item &rock : game.rocks) {
    if (!rock.active) continue;
    rock.draw(back_buffer);
    if (collides(game.ship, rock)) hit_rock(game, rock);
  }
  // A hint shows once more in the frame that finishes it.
  for (int i = 0; i < SCORE_HINT_COUNT; ++i) {
    ScoreHint &hint = score_hints[i];
    if (!hint.active) continue;
    hint.update(now);
    hint.draw(back_buffer);
  }
}

// Whether this frame pauses the game: P went down, or the window lost the focus.
bool pause_asked(Game &game, const Input &input) {
  const bool pause_key = input.down(GAME_KEY_P);
  const bool pause_pressed = input.pressed(GAME_KEY_P) || (pause_key && !game.pause_key_held);
  game.pause_key_held = pause_key;
  // The focus is taken down even when the attempt is over: a loss seen in
  // the frame that ended it pauses no later attempt.
  const bool lost_focus = take_focus_loss();
  // A demo is not paused: the key, like any other, ends it at its next look.
  return !game.demo && game.outcome == Outcome::none && (pause_pressed || lost_focus);
}
}  // namespace

Game::Game()
    : ship(SHIP_START_X, SHIP_START_Y, ship_bitmap),
      pickups{Item(pickup_bitmap), Item(pickup_bitmap), Item(pickup_bitmap), Item(pickup_bitmap),
              Item(pickup_bitmap), Item(pickup_bitmap), Item(pickup_bitmap), Item(pickup_bitmap),
              Item(pickup_bitmap), Item(pickup_bitmap)},
      rocks{Item(rock_bitmap), Item(rock_bitmap), Item(rock_bitmap), Item(rock_bitmap),
            Item(rock_bitmap), Item(rock_bitmap), Item(rock_bitmap), Item(rock_bitmap),
            Item(rock_bitmap), Item(rock_bitmap)},
      lives(START_LIVES),
      level(level_table),
      demo(nullptr),
      replay(false),
      unseen(false),
      frames(0),
      peak(0),
      pickups_left(0),
      rocks_placed(0),
      clicks_left(0),
      button_held(false),
      pause_key_held(true),
      outcome(Outcome::none),
      deadline(0.0),
      chain_value(CHAIN_START) {
  static_assert(ITEM_COUNT == 10, "the item lists above hold ten of each");
  ship.set_pivot(CENTRE_X, CENTRE_Y);
  // Never updated: the first update only takes the time, and lays a trail at once.
  ship.last_time = -1.0;
}

void start_level(Game &game) {
  const LevelSpec &level = *game.level;
  game.pickups_left = level.pickups_to_collect;
  game.rocks_placed = level.rocks_at_start;
  game.clicks_left = level.click_limit;
  game.button_held = false;

  const double intro_end = now_seconds() + INTRO_SECONDS;
  clear_bitmap(back_buffer);
  print_text_centre(back_buffer, CENTRE_X, CENTRE_Y, text_colour, "Level %d. %s",
                    level_number(game.level), level.caption ? level.caption : "");
  draw_score_line(back_buffer);
  draw_demo_label(game, back_buffer);
  copy_to_screen();
  // Items the level leaves out move too, so a layout depends only on the
  // random numbers and the ship, never on the level.
  for (int i = 0; i < ITEM_COUNT; ++i) {
    lay_out(game.ship, game.pickups[i], i < level.pickups_to_collect);
    lay_out(game.ship, game.rocks[i], i < level.rocks_at_start);
  }
  wait_intro(game, intro_end);
}

void start_attempt(Game &game) {
  // A P held since the intro, which cannot be paused, must be let go first.
  game.pause_key_held = true;
  game.outcome = Outcome::none;
  game.deadline = now_seconds() + game.level->time_limit;
  game.chain_value = CHAIN_START;
}

void play_frame(Game &game, ScoreHint *score_hints) {
  const double now = now_seconds();
  // A demo gives way at once: the ending sees it is over and plays no motion.
  if (demo_over(game, now)) {
    game.outcome = Outcome::escape;
    return;
  }
  const Input input = read_input();
  const Pointer &pointer = input.pointer;
  const bool button_down = pointer.buttons != 0;
  // Any button; a button held down counts once, and one pressed and let go
  // since the last frame counts too.
  if (input.clicked || (button_down && !game.button_held)) fresh_click(game, pointer);
  game.button_held = button_down;
  game.ship.update(now);
  particles->update(now);

  draw_and_meet(game, score_hints, now);

  // The later test wins: a time-out beats Escape, Escape beats a crash or a clear.
  if (escape_down(input)) game.outcome = Outcome::escape;
  if (game.level->time_limit > 0 && now > game.deadline) game.outcome = Outcome::time_out;

  draw_sprite(back_buffer, pointer_sprite, pointer.x - pointer_sprite->w / 2,
              pointer.y - pointer_sprite->h / 2);
  draw_score_line(back_buffer);
  draw_hud(game, now);
  draw_demo_label(game, back_buffer);
  const bool f1 = input.down(GAME_KEY_F1) || input.pressed(GAME_KEY_F1);
  if (f1 && !game.demo && !game.replay) save_bitmap(screenshot_path.c_str(), back_buffer, nullptr);

  const bool pausing = pause_asked(game, input);
  // A pause shows at once, with no wait for the next frame's time.
  if (pausing) {
    show_frame();
  } else {
    present_frame();
  }
  answer_controls_of(game);
  // After the copy: the shown high score catches up one frame later.
  if (score > hiscore) hiscore = score;
  if (score > game.peak) game.peak = score;
  if (pausing) pause_play(game);
}

void pause_play(Game &game) {
  pause_clock();
  textout_centre(back_buffer, game_font, "Paused", CENTRE_X, CENTRE_Y, text_colour);
  copy_to_screen();
  // Whatever is down when the pause begins must be let go before it counts;
  // a press since the frame's read counts at once.
  bool key_held = game.pause_key_held;
  bool button_held = game.button_held;
  for (;;) {
    answer_controls_of(game);
    rest_ms(PAUSE_STEP_MS);
    const Input input = read_input();
    if (escape_down(input)) {
      game.outcome = Outcome::escape;
      break;
    }
    const bool key_down = input.down(GAME_KEY_P);
    const bool button_down = input.pointer.buttons != 0;
    if (input.pressed(GAME_KEY_P) || input.clicked) break;
    if ((key_down && !key_held) || (button_down && !button_held)) break;
    key_held = key_down;
    button_held = button_down;
  }
  resume_clock();
  // The click that ends the pause is no click of play, and the P that ends
  // it starts no new pause.
  game.button_held = true;
  game.pause_key_held = true;
  focus_lost = false;
}

int players_record(const Game *game) {
  if (!game) return hiscore;
  if (game->demo || game->replay) return -1;
  return std::max(hiscore, score);
}

GameResult play_game(ScoreHint *score_hints, const Demo *demo, bool replay, bool unseen) {
  Game game;
  if (demo) {
    game.demo = demo;
    game.level = demo->first;
  }
  game.replay = replay;
  game.unseen = unseen;
  score = 0;
  // The particles draw random numbers, as many as the pool has room for:
  // every game starts from the pool as it was made, so that a game depends
  // on its own readings alone.
  particles->reset();
  current_game = &game;
  GameResult result{0, level_number(game.level), 0, 0};
  bool goes_on = game.level->pickups_to_collect > 0;
  while (goes_on) {
    start_level(game);
    start_attempt(game);
    result.level = level_number(game.level);
    while (game.outcome == Outcome::none) {
      play_frame(game, score_hints);
      result.frames = ++game.frames;
    }
    goes_on = end_attempt(game, game.outcome);
  }
  current_game = nullptr;
  result.score = score;
  result.peak = game.peak;
  // Saved now, not only at quit: a lost display or a hard kill later costs
  // no finished game. A demo's scores, and a replay's, are not the player's.
  if (!game.demo && !game.replay) store_hiscore();
  return result;
}
