#pragma once
// A careless player for long headless runs: clicks anywhere, now and then a
// click that sends the ship through a pickup, Escape and F1 from time to
// time, and a pick of Play, Credits or Quit on the title menu. Every choice
// comes from one fixed seed, and the player decides once per clock read: each
// frame of the menu or of play, each step of a pause. It allocates nothing,
// so the allocation test can drive it as well.
#include <allegro.h>

#include "app/menu.h"
#include "play/game.h"
#include "play/levels.h"

namespace soak {

class RandomPlayer {
public:
  // Out of 100000, per clock read: at 20 ms a read, a menu choice in about
  // 1.3 s, a click in 3 s or so, an Escape in some 10 minutes of play.
  static constexpr int DIE = 100000;
  static constexpr int MENU_CHOICE = 1500;
  static constexpr int CLICK = 600;
  static constexpr int AIMED_CLICK = 3000;
  static constexpr int ESCAPE = 3;
  static constexpr int SCREENSHOT = 80;
  // Reads after an aimed click with no other click: time for half a turn.
  static constexpr int PATIENCE = 90;
  // Of the menu choices, in percent; the rest is Play.
  static constexpr int QUIT_SHARE = 10;
  static constexpr int CREDITS_SHARE = 15;

  RandomPlayer(unsigned seed, bool screenshots) : state_(seed), screenshots_(screenshots) {}

  // From here on, Escape stays down: the game in play ends, and the menu quits.
  void wind_down() { winding_down_ = true; }
  void carry_on() {
    winding_down_ = false;
    key[KEY_ESC] = 0;
    escape_reads_ = 0;
  }

  void step() {
    ++reads;
    if (button_reads_ > 0 && --button_reads_ == 0) mouse_b = 0;
    if (escape_reads_ > 0 && --escape_reads_ == 0) key[KEY_ESC] = 0;
    if (f1_reads_ > 0 && --f1_reads_ == 0) key[KEY_F1] = 0;
    if (key[KEY_F1]) ++screenshot_reads;

    const Game *game = current_game;
    if (game && game != last_game_) ++games;
    last_game_ = game;
    if (game) {
      const int level = level_number(game->level);
      if (level > highest_level) highest_level = level;
      if (game->outcome != last_outcome_ && game->outcome != Outcome::none)
        ++endings[static_cast<int>(game->outcome)];
      last_outcome_ = game->outcome;
    }

    if (winding_down_) {
      key[KEY_ESC] = 1;
      mouse_b = 0;
      return;
    }
    // One thing at a time, and a release between two clicks.
    if (patience_ > 0) --patience_;
    if (mouse_b || key[KEY_ESC]) return;
    if (!game) {
      if (roll(DIE) < MENU_CHOICE) choose_on_menu();
      return;
    }
    int r = roll(DIE);
    if ((r -= ESCAPE) < 0) {
      key[KEY_ESC] = 1;
      escape_reads_ = 3;
      ++escapes;
    } else if ((r -= SCREENSHOT) < 0) {
      if (screenshots_ && !key[KEY_F1]) {
        key[KEY_F1] = 1;
        f1_reads_ = 1 + roll(4);
      }
    } else if (patience_ > 0) {
      return;
    } else if ((r -= CLICK) < 0) {
      press(roll(SCREEN_WIDTH), roll(SCREEN_HEIGHT), 1 + roll(6));
    } else if ((r -= AIMED_CLICK) < 0) {
      aim(*game);
    }
  }

  long reads = 0;
  long clicks = 0;
  long escapes = 0;
  long screenshot_reads = 0;
  long games = 0;
  long credits = 0;
  long quits = 0;
  int highest_level = 0;
  long endings[6] = {};  // attempts ended, by Outcome

private:
  int roll(int n) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>((state_ >> 33) % static_cast<unsigned long long>(n));
  }

  void press(int x, int y, int reads_held) {
    // The pointer never leaves the window.
    mouse_x = x < 0 ? 0 : x >= SCREEN_WIDTH ? SCREEN_WIDTH - 1 : x;
    mouse_y = y < 0 ? 0 : y >= SCREEN_HEIGHT ? SCREEN_HEIGHT - 1 : y;
    mouse_b = 1;
    button_reads_ = reads_held;
    ++clicks;
  }

  void choose_on_menu() {
    const int r = roll(100);
    int wanted = MENU_PLAY;
    if (r < QUIT_SHARE) {
      wanted = MENU_QUIT;
      ++quits;
    } else if (r < QUIT_SHARE + CREDITS_SHARE) {
      wanted = MENU_CREDITS;
      ++credits;
    }
    for (const HotSpot &spot : HOT_SPOTS)
      if (spot.choice == wanted) press(spot.x, spot.y, 3);
  }

  // The pivot halfway to a live pickup: the ship's new circle runs through it.
  void aim(const Game &game) {
    for (const Item &pickup : game.pickups) {
      if (!pickup.active) continue;
      press((game.ship.x + pickup.x) / 2, (game.ship.y + pickup.y) / 2, 2);
      patience_ = PATIENCE;
      return;
    }
  }

  unsigned long long state_;
  bool screenshots_;
  bool winding_down_ = false;
  int button_reads_ = 0;
  int escape_reads_ = 0;
  int f1_reads_ = 0;
  int patience_ = 0;
  const Game *last_game_ = nullptr;
  Outcome last_outcome_ = Outcome::none;
};

}  // namespace soak
