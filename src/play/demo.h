#pragma once
// A game the title menu plays by itself while nobody plays: the same game
// loop, marked so that nobody takes it for the player's.
#include "base/hud.h"
#include "play/game_state.h"

struct BITMAP;
struct LevelSpec;

// It opens on `first` and shows "Demo"; it saves no screenshot, and after its
// first attempt's ending it ends without a pause. `over` is asked in every
// frame of play and of the ending, and through the intro: once it says true,
// the game ends at once, drawing nothing more.
struct Demo {
  const LevelSpec *first;
  bool (*over)(double now);
};

// "Demo" is centred at the foot of the screen, clear of the top line's texts
// and of the notices below it.
constexpr int DEMO_LABEL_X = SCREEN_WIDTH / 2;  // px
constexpr int DEMO_LABEL_Y = FOOT_LABEL_Y;

// For the player's game: never over, and no label; a replay shows
// replay_label: "Replay", or what whoever plays it says of it (where a cut
// one ends).
bool demo_over(const Game &game, double now);
extern const char *replay_label;
void draw_demo_label(const Game &game, BITMAP *dest);
// The intro's wait: a click or Escape cuts the player's short, the end of the demo a demo's.
void wait_intro(const Game &game, double until);
